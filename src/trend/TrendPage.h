#pragma once
#include "common/Language.h"
#include "common/RecentFolders.h"
#include "monitor/PackStatus.h"
#include "trend/QtTrendChart.h"
#include "trend/TrendData.h"
#include "trend/TrendViews.h"

#include <QString>
#include <QWidget>

#include <string_view>

#include <cstddef>
#include <functional>
#include <memory>

QT_BEGIN_NAMESPACE
class QChartView;
class QComboBox;
class QGraphicsLineItem;
class QLabel;
class QPushButton;
class QScrollBar;
QT_END_NAMESPACE

namespace kvtt {

struct PageContext;
class Prompter;

// The trend tab: the pack's values as curves over time. While monitoring runs it keeps
// every refresh (pack voltage and current, highest, lowest and average cell with their
// spread, each cell, each temperature, the state of charge) and draws the chosen view over
// a time window that follows the newest reading unless paused. A recorded data log can be
// opened instead and shown with the same views. A cursor shows the values at a point in
// time; what is on screen can be saved as a PNG picture or as CSV.
class TrendPage : public QWidget {
    Q_OBJECT
public:
    TrendPage(PageContext& context, Prompter& prompter, QWidget* parent = nullptr);
    ~TrendPage() override;

    void applyLanguageTexts(Language language);

    // A monitoring refresh: the pack as it now stands, read at `time` (seconds since the
    // epoch; the current time by default). Cheap while the tab is not shown.
    void addReading(const PackStatus& status);
    void addReading(const PackStatus& status, double time);
    // A monitoring cycle that read nothing: no point, and no curve is drawn across it.
    void addGap();
    void addGap(double time);

    // Shows a recorded log (with its follow-on files) in place of the live curves. A file
    // that is not such a log gets one message naming the line that could not be read, and
    // nothing else changes.
    bool openLog(const QString& path);
    // Back to the live curves (which went on collecting meanwhile).
    void showLive();
    // What is on screen, as a picture or as comma-separated values; false (with a message)
    // when there is nothing to save or the file cannot be written.
    bool exportPng(const QString& path);
    bool exportCsv(const QString& path);

    // How the page asks for a file; the default runs the file dialog. An empty answer cancels.
    // `proposed` is the folder to open a log in, or the proposed path of an export; both in the
    // folder used last for that kind of file.
    enum class FileAction { OpenLog, SavePng, SaveCsv };
    using FileChooser = std::function<QString(QWidget* parent, FileAction action, const QString& proposedName)>;
    void setFileChooser(FileChooser chooser) { chooseFile_ = std::move(chooser); }

    // Puts the cursor on the shown reading nearest to `time`.
    void setCursorTime(double time);
    void clearCursor();

    // Live readings kept: two days at one a second; the oldest tenth goes when full.
    static constexpr std::size_t MaxLiveReadings = 2 * 86400;

    const TrendData& liveData() const { return live_; }
    const TrendData& shownData() const { return showingLog_ ? log_ : live_; }
    bool showingLog() const { return showingLog_; }
    const TrendChart& chart() const { return *chart_; }
    QChartView* chartView() const { return chartView_; }
    QComboBox* viewBox() const { return viewBox_; }
    QComboBox* windowBox() const { return windowBox_; }
    QLabel* viewLabel() const { return viewLabel_; }
    QLabel* windowLabel() const { return windowLabel_; }
    QPushButton* pauseButton() const { return pauseButton_; }
    QPushButton* clearButton() const { return clearButton_; }
    QPushButton* openLogButton() const { return openLogButton_; }
    QPushButton* liveButton() const { return liveButton_; }
    QPushButton* exportPngButton() const { return exportPngButton_; }
    QPushButton* exportCsvButton() const { return exportCsvButton_; }
    QLabel* sourceLabel() const { return sourceLabel_; }
    QLabel* readout() const { return readout_; }
    QScrollBar* scrollBar() const { return scrollBar_; }

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Writes an export whole over `path`; false after showing why not.
    bool writeExport(const QString& path, std::string_view content);
    TrendView currentView() const;
    double windowSeconds() const;
    // The shown time span for the data, the window and the scroll position.
    void shownSpan(double& t0, double& t1) const;
    // Refills the chart (when shown; otherwise at the next showing).
    void redraw();
    void draw();
    // Fills the chart now if it was left for the next showing.
    void ensureDrawn();
    // The readings between the ends of the time axis on screen.
    void visibleReadings(std::size_t& first, std::size_t& last);
    void rebuildPanel();
    void updateScrollBar();
    void updateSource();
    void updateReadout();
    void placeCursorLine();
    void updateButtons();
    void setPaused(bool paused);
    void onScrolled(int value);
    void onOpenLogClicked();
    void onExportClicked(FileAction action);
    void clearLive();
    void moveCursor(int readings);
    QString proposedExportName(const char* suffix) const;
    // The folder used last for `kind` (the working folder at first).
    QString recentFolder(FolderKind kind) const;
    void showError(const QString& text);

    PageContext& context_;
    Prompter& prompter_;
    Language language_;
    FileChooser chooseFile_;

    TrendData live_;
    TrendData log_;
    bool showingLog_ = false;
    QString logName_;
    std::size_t logFiles_ = 0;
    // Following the newest reading, or showing the window from viewStart_ on.
    bool following_ = true;
    double viewStart_ = 0;
    // The cursor's reading time; NaN when there is no cursor.
    double cursorTime_;
    bool stale_ = true;
    // When the live curves were last drawn (reading time): a refresh that would not move
    // them by a pixel column updates the readout only.
    double lastLiveDraw_ = 0;
    bool updatingScrollBar_ = false;

    QComboBox* viewBox_ = nullptr;
    QComboBox* windowBox_ = nullptr;
    QLabel* viewLabel_ = nullptr;
    QLabel* windowLabel_ = nullptr;
    QPushButton* pauseButton_ = nullptr;
    QPushButton* clearButton_ = nullptr;
    QPushButton* openLogButton_ = nullptr;
    QPushButton* liveButton_ = nullptr;
    QPushButton* exportPngButton_ = nullptr;
    QPushButton* exportCsvButton_ = nullptr;
    QLabel* sourceLabel_ = nullptr;
    QLabel* readout_ = nullptr;
    QScrollBar* scrollBar_ = nullptr;
    QChartView* chartView_ = nullptr;
    std::unique_ptr<TrendChart> chart_;
    QGraphicsLineItem* cursorLine_ = nullptr;
};

} // namespace kvtt
