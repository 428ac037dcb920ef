/*
 * Collects live pack readings and an optionally opened data log, and draws whichever one
 * `shownData` selects into a `TrendChart` over a time window. `addReading` and `addGap` append to
 * `live_`. `shownSpan` turns the window choice, `following_` and `viewStart_` into the span on
 * screen, and `updateScrollBar` mirrors that span as seconds after the first reading. `redraw`
 * only marks the chart stale while the page is hidden; `showEvent` or `ensureDrawn` catch up
 * later. The cursor is stored as a reading time, snapped to a visible reading, drawn as a dashed
 * line and spelled out in the readout. Exports ask the replaceable file chooser for a path and
 * write the file in one piece.
 */
#include "trend/TrendPage.h"
#include "widgets/FileFolder.h"

#include "widgets/Mnemonic.h"

#include "widgets/PageContext.h"
#include "common/AtomicFile.h"
#include "monitor/DataLog.h"
#include "trend/DataLogReader.h"
#include "trend/TrendTexts.h"
#include "widgets/KeyGuard.h"
#include "widgets/Prompter.h"

#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsLineItem>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QBuffer>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kvtt {

namespace {

// Qt text from the UTF-8 strings that the language tables and formatters return.
QString utf8(const char* text)
{
    return QString::fromUtf8(text);
}

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Seconds since the epoch with millisecond fraction, the same unit as the `time` arguments and
// `TrendData` times.
double now()
{
    return static_cast<double>(QDateTime::currentMSecsSinceEpoch()) / 1000.0;
}

// The window the live curves start with: 5 minutes.
constexpr int FirstWindowIndex = 0;
// The window list entry that `openLog` selects, so that a log first appears whole.
constexpr int AllWindowIndex = 3;

// Shown once at the head of the readout when every channel of the panel is a cell, in place of
// repeating the label on each value.
const Tri CellsHeading{"单体电压 (V)", "單體電壓 (V)", "Cells (V)"};

} // namespace

// Widgets are created before `applyLanguageTexts` runs at the end, because it already rebuilds the
// panel and redraws. Its `updateScrollBar` and `updateButtons` calls follow it because it does
// neither.
TrendPage::TrendPage(PageContext& context, Prompter& prompter, QWidget* parent)
    : QWidget(parent), context_(context), prompter_(prompter), language_(context.language),
      cursorTime_(std::numeric_limits<double>::quiet_NaN())
{
    // The default chooser. For `OpenLog`, `proposed` is a folder to start in; for the exports, it
    // is a full file path that is preselected.
    chooseFile_ = [this](QWidget* parentWidget, FileAction action, const QString& proposed) {
        QFileDialog dialog(parentWidget);
        if (action == FileAction::OpenLog) {
            dialog.setDirectory(proposed);
            dialog.setWindowTitle(utf8(TrendText::OpenLogTitle.text(language_)));
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setNameFilter(utf8(DataLog::SaveDialogFilter));
        } else {
            const bool png = action == FileAction::SavePng;
            dialog.setWindowTitle(utf8((png ? TrendText::ExportPng : TrendText::ExportCsv).text(language_)));
            dialog.setAcceptMode(QFileDialog::AcceptSave);
            dialog.setFileMode(QFileDialog::AnyFile);
            dialog.setNameFilter(png ? "PNG (*.png)" : "CSV (*.csv)");
            // QFileDialog appends this suffix when the typed name has none.
            dialog.setDefaultSuffix(png ? "png" : "csv");
            dialog.selectFile(proposed);
        }
        // An empty string means cancel, which both callers check before doing anything.
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return QString();
        return dialog.selectedFiles().constFirst();
    };

    viewLabel_ = new QLabel(this);
    viewBox_ = new QComboBox(this);
    viewLabel_->setBuddy(viewBox_);
    windowLabel_ = new QLabel(this);
    windowBox_ = new QComboBox(this);
    windowLabel_->setBuddy(windowBox_);
    // Items start empty and get their texts in `applyLanguageTexts`, so these counts must match
    // the text tables indexed there.
    for (int i = 0; i < TrendViewCount; ++i)
        viewBox_->addItem(QString());
    for (std::size_t i = 0; i < TrendWindows.size(); ++i)
        windowBox_->addItem(QString());
    // Set before the signal connections below, so no slot runs for it.
    windowBox_->setCurrentIndex(FirstWindowIndex);
    pauseButton_ = new QPushButton(this);
    // Checkable, so its `toggled` signal carries the paused state to `setPaused`.
    pauseButton_->setCheckable(true);
    clearButton_ = new QPushButton(this);
    openLogButton_ = new QPushButton(this);
    liveButton_ = new QPushButton(this);
    exportPngButton_ = new QPushButton(this);
    exportCsvButton_ = new QPushButton(this);
    for (QPushButton* b : {pauseButton_, clearButton_, openLogButton_, liveButton_, exportPngButton_, exportCsvButton_})
        b->setAutoDefault(false);
    sourceLabel_ = new QLabel(this);
    // An ignored width lets a long log name be cut off instead of widening the page; the tooltip
    // set in `updateSource` keeps the full text.
    sourceLabel_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);

    // The `QChartView` takes ownership of the chart; `TrendChart` only works on it.
    auto* chart = new QChart;
    chartView_ = new QChartView(chart, this);
    //chartView_->setRenderHint(QPainter::Antialiasing);
    chartView_->setMinimumSize(360, 220);
    // Strong focus lets arrow, page, Home and End keys reach the chart view, where `eventFilter`
    // handles them.
    chartView_->setFocusPolicy(Qt::StrongFocus);
    // With tracking on, MouseMove arrives without a pressed button, so the cursor follows the
    // pointer.
    chartView_->viewport()->setMouseTracking(true);
    // The viewport gets the mouse and wheel events, and the view itself gets resize and key
    // events; `eventFilter` tells them apart.
    chartView_->viewport()->installEventFilter(this);
    chartView_->installEventFilter(this);
    chart_ = std::make_unique<TrendChart>(chart);
    // A child item of the chart, so its coordinates are those of `plotArea()`. The z value keeps
    // it above the series.
    cursorLine_ = new QGraphicsLineItem(chart);
    QPen cursorPen(QColor(60, 60, 60));
    cursorPen.setStyle(Qt::DashLine);
    cursorLine_->setPen(cursorPen);
    cursorLine_->setZValue(100);
    cursorLine_->hide();
    // The plot area moves on resize and when axis labels change width, so the line is placed
    // again.
    connect(chart, &QChart::plotAreaChanged, this, [this] { placeCursorLine(); });

    scrollBar_ = new QScrollBar(Qt::Horizontal, this);
    scrollBar_->setFocusPolicy(Qt::StrongFocus);
    readout_ = new QLabel(this);
    readout_->setWordWrap(true);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // A fixed height of three text lines plus 4 pixels keeps the chart from jumping as the readout
    // wraps to more or fewer lines.
    readout_->setFixedHeight(QFontMetrics(readout_->font()).lineSpacing() * 3 + 4);
    readout_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* choices = new QHBoxLayout;
    choices->addWidget(viewLabel_);
    choices->addWidget(viewBox_);
    choices->addSpacing(12);
    choices->addWidget(windowLabel_);
    choices->addWidget(windowBox_);
    choices->addSpacing(12);
    choices->addWidget(pauseButton_);
    choices->addWidget(clearButton_);
    choices->addStretch(1);
    auto* files = new QHBoxLayout;
    files->addWidget(openLogButton_);
    files->addWidget(liveButton_);
    files->addSpacing(12);
    files->addWidget(exportPngButton_);
    files->addWidget(exportCsvButton_);
    files->addSpacing(12);
    files->addWidget(sourceLabel_, 1);
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->setSpacing(4);
    root->addLayout(choices);
    root->addLayout(files);
    root->addWidget(chartView_, 1);
    root->addWidget(scrollBar_);
    root->addWidget(readout_);

    // A new view can mean other channels, so the panel is rebuilt before the redraw.
    connect(viewBox_, &QComboBox::currentIndexChanged, this, [this] {
        rebuildPanel();
        redraw();
    });
    // The scroll range depends on the window width, so it is recomputed before drawing.
    connect(windowBox_, &QComboBox::currentIndexChanged, this, [this] {
        updateScrollBar();
        redraw();
    });
    connect(pauseButton_, &QPushButton::toggled, this, &TrendPage::setPaused);
    connect(clearButton_, &QPushButton::clicked, this, &TrendPage::clearLive);
    connect(openLogButton_, &QPushButton::clicked, this, &TrendPage::onOpenLogClicked);
    connect(liveButton_, &QPushButton::clicked, this, &TrendPage::showLive);
    connect(exportPngButton_, &QPushButton::clicked, this, [this] { onExportClicked(FileAction::SavePng); });
    connect(exportCsvButton_, &QPushButton::clicked, this, [this] { onExportClicked(FileAction::SaveCsv); });
    // This signal also fires on programmatic changes. `updatingScrollBar_` makes `onScrolled`
    // ignore those.
    connect(scrollBar_, &QScrollBar::valueChanged, this, &TrendPage::onScrolled);

    applyLanguageTexts(language_);
    updateScrollBar();
    updateButtons();
}

TrendPage::~TrendPage() = default;

void TrendPage::applyLanguageTexts(Language language)
{
    // Panel labels depend on the language too, hence the `rebuildPanel` and `redraw` at the end.
    language_ = language;
    // Access keys: the same letter in every language (the main window's row keeps C, S, T,
    // U, H, D and E). The lists are named by their labels.
    setAccessKeyText(viewLabel_, utf8(TrendText::ViewLabel.text(language)), QLatin1Char('R'), language);
    setAccessKeyText(windowLabel_, utf8(TrendText::WindowLabel.text(language)), QLatin1Char('W'), language);
    for (int i = 0; i < TrendViewCount; ++i)
        viewBox_->setItemText(i, utf8(TrendText::Views[static_cast<std::size_t>(i)].text(language)));
    for (int i = 0; i < static_cast<int>(TrendWindows.size()); ++i)
        windowBox_->setItemText(i, utf8(TrendText::Windows[static_cast<std::size_t>(i)].text(language)));
    // Each button with its text and its fixed access key letter.
    const std::pair<QPushButton*, std::pair<const Tri*, char>> buttons[] = {
        {pauseButton_, {&TrendText::Pause, 'P'}},        {clearButton_, {&TrendText::Clear, 'L'}},
        {openLogButton_, {&TrendText::OpenLog, 'O'}},    {liveButton_, {&TrendText::Live, 'I'}},
        {exportPngButton_, {&TrendText::ExportPng, 'N'}}, {exportCsvButton_, {&TrendText::ExportCsv, 'V'}}};
    for (const auto& [button, text] : buttons)
        setAccessKeyText(button, utf8(text.first->text(language)), QLatin1Char(text.second), language);
    chartView_->setAccessibleName(viewBox_->currentText());
    scrollBar_->setAccessibleName(utf8(TrendText::Time.text(language)));
    rebuildPanel();
    updateSource();
    redraw();
}

TrendView TrendPage::currentView() const
{
    // Clamping keeps a -1 index from an empty list inside the enum's range.
    return static_cast<TrendView>(std::clamp(viewBox_->currentIndex(), 0, TrendViewCount - 1));
}

// A result of zero or less stands for the whole data; `shownSpan` and `updateScrollBar` both test
// for it.
double TrendPage::windowSeconds() const
{
    const int index = std::clamp(windowBox_->currentIndex(), 0, static_cast<int>(TrendWindows.size()) - 1);
    return TrendWindows[static_cast<std::size_t>(index)];
}

void TrendPage::addReading(const PackStatus& status)
{
    addReading(status, now());
}

void TrendPage::addGap()
{
    addGap(now());
}

void TrendPage::addGap(double time)
{
    // A reading without any value: every curve breaks there.
    if (live_.empty())
        return;
    // The point is appended only after an existing reading, so live data never starts with a gap.
    // No redraw happens here: `stale_` makes the next reading draw.
    live_.append(time, emptyTrendRow());
    if (!showingLog_ && following_)
        stale_ = true;
}

void TrendPage::addReading(const PackStatus& status, double time)
{
    live_.append(time, trendRowFrom(status));
    // Trimming removes a tenth at once rather than one at a time. When the size reaches 172801,
    // 17280 oldest readings go, leaving 155521.
    if (live_.size() > MaxLiveReadings)
        live_.dropOldest(MaxLiveReadings / 10);
    // While a log is shown, live readings are only collected.
    if (showingLog_)
        return;
    updateSource();
    updateButtons();
    // The span is taken before the scroll bar update, which computes it again for the new data.
    double t0 = 0, t1 = 0;
    shownSpan(t0, t1);
    updateScrollBar();
    // A paused view moves only when the new reading falls inside it.
    if (!following_ && time > t1)
        return;
    // Over a long window one pixel column holds many readings: the curves are drawn again
    // once a column's time has passed; the readout shows every reading.
    const double column = (t1 - t0) / std::max(100.0, chart_->chart()->plotArea().width());
    if (!stale_ && std::abs(time - lastLiveDraw_) < column) {
        // `updateReadout` goes through `ensureDrawn`, which would draw even while hidden, hence
        // the visibility check.
        if (isVisible())
            updateReadout();
        return;
    }
    redraw();
}

void TrendPage::shownSpan(double& t0, double& t1) const
{
    const TrendData& d = shownData();
    const double w = windowSeconds();
    // With no data, the span is a window ending now; a whole-data window falls back to the first
    // window width.
    if (d.empty()) {
        t1 = now();
        t0 = t1 - (w > 0 ? w : TrendWindows.front());
        return;
    }
    const double first = d.time(0), last = d.time(d.size() - 1);
    if (w <= 0) {
        t0 = first;
        // Keeps the axis at least one second wide when there is a single reading.
        t1 = last > first ? last : first + 1;
        return;
    }
    if (last - first <= w) {
        // The curves start at the left, from the whole minute before the first reading.
        t0 = std::max(last - w, std::floor(first / 60) * 60);
        t1 = t0 + w;
        return;
    }
    if (following_ && !showingLog_) {
        t1 = last;
        t0 = last - w;
        return;
    }
    // Here last-first exceeds w, so the clamp range is valid and the window never runs past either
    // end of the data.
    t0 = std::clamp(viewStart_, first, last - w);
    t1 = t0 + w;
}

void TrendPage::updateScrollBar()
{
    const TrendData& d = shownData();
    const double w = windowSeconds();
    // The scroll position is in whole seconds after the first reading.
    const double span = d.empty() ? 0 : d.time(d.size() - 1) - d.time(0);
    // `setRange` and `setValue` both emit `valueChanged`. The flag keeps `onScrolled` from
    // treating these calls as user scrolling.
    updatingScrollBar_ = true;
    if (w <= 0 || span <= w) {
        scrollBar_->setRange(0, 0);
        scrollBar_->setEnabled(false);
    } else {
        // Example: 7200 s of data in a 3600 s window gives range 0..3600, a page step of 3600 and
        // a single step of 72.
        const int maximum = static_cast<int>(std::ceil(span - w));
        scrollBar_->setRange(0, maximum);
        scrollBar_->setPageStep(static_cast<int>(w));
        scrollBar_->setSingleStep(std::max(1, static_cast<int>(w / 50)));
        double t0 = 0, t1 = 0;
        shownSpan(t0, t1);
        // A following live view sits at the right end; otherwise the position is the shown start.
        scrollBar_->setValue(following_ && !showingLog_ ? maximum : static_cast<int>(std::lround(t0 - d.time(0))));
        scrollBar_->setEnabled(true);
    }
    updatingScrollBar_ = false;
}

void TrendPage::onScrolled(int value)
{
    if (updatingScrollBar_ || shownData().empty())
        return;
    // The scroll value is seconds after the first reading, the reverse of `updateScrollBar`.
    viewStart_ = shownData().time(0) + value;
    if (!showingLog_ && value < scrollBar_->maximum() && following_) {
        // Looking back pauses the live curves.
        following_ = false;
        // Signals are blocked so `setPaused` does not run and overwrite the `viewStart_` just set
        // from the scroll bar.
        const QSignalBlocker block(pauseButton_);
        pauseButton_->setChecked(true);
    }
    redraw();
}

void TrendPage::setPaused(bool paused)
{
    if (!paused) {
        following_ = true;
    } else {
        // Pausing keeps the span now on screen as the start, so the curves stop where they are.
        double t0 = 0, t1 = 0;
        shownSpan(t0, t1);
        following_ = false;
        viewStart_ = t0;
    }
    updateScrollBar();
    redraw();
}

void TrendPage::rebuildPanel()
{
    // Channels depend on the data as well as the view, so the same view can give another panel
    // after new readings.
    chart_->setPanel(viewPanel(currentView(), shownData()), language_);
    chartView_->setAccessibleName(viewBox_->currentText());
}

void TrendPage::redraw()
{
    // Drawing is deferred while hidden; `showEvent` and `ensureDrawn` perform it later.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    draw();
}

void TrendPage::ensureDrawn()
{
    if (stale_)
        draw();
}

void TrendPage::visibleReadings(std::size_t& first, std::size_t& last)
{
    // Uses the span the chart actually drew, so the chart is filled first if it was left stale.
    ensureDrawn();
    const TrendData& d = shownData();
    const double t0 = chart_->shownFrom(), t1 = chart_->shownTo();
    first = d.lowerBound(t0);
    // `std::nextafter` moves t1 to the next larger double, so the end bound lies just past t1
    // rather than at it.
    last = d.lowerBound(std::nextafter(t1, t1 + 1));
}

void TrendPage::draw()
{
    // Cleared first, because the calls below can lead back to `ensureDrawn`.
    stale_ = false;
    // Channels come with the readings (the first refresh, a pack with more sensors).
    if (viewPanel(currentView(), shownData()).channels() != chart_->panel().channels())
        rebuildPanel();
    double t0 = 0, t1 = 0;
    shownSpan(t0, t1);
    int columns = static_cast<int>(chart_->chart()->plotArea().width());
    // Before layout the plot area has no width. The view width less 120 px for the axes, with at
    // least 100, stands in.
    if (columns <= 0)
        columns = std::max(100, chartView_->width() - 120);
    chart_->fill(shownData(), t0, t1, columns);
    if (!showingLog_ && !live_.empty())
        lastLiveDraw_ = live_.time(live_.size() - 1);
    placeCursorLine();
    updateReadout();
}

void TrendPage::updateSource()
{
    std::string text;
    // A log shows its name, its number of files and its number of readings; live data shows its
    // number of readings.
    if (showingLog_)
        text = fillText(TrendText::LogSource.text(language_),
                    {logName_.toStdString(), std::to_string(logFiles_), std::to_string(log_.size())});
    else if (live_.empty())
        text = TrendText::LiveSourceEmpty.text(language_);
    else
        text = fillText(TrendText::LiveSource.text(language_), {std::to_string(live_.size())});
    sourceLabel_->setText(utf8(text));
    sourceLabel_->setToolTip(sourceLabel_->text());
}

void TrendPage::updateButtons()
{
    pauseButton_->setEnabled(!showingLog_);
    // Clear needs live readings to remove; Live only makes sense while a log is shown.
    clearButton_->setEnabled(!showingLog_ && !live_.empty());
    liveButton_->setEnabled(showingLog_);
    exportPngButton_->setEnabled(!shownData().empty());
    exportCsvButton_->setEnabled(!shownData().empty());
}

void TrendPage::updateReadout()
{
    const TrendData& d = shownData();
    std::size_t first = 0, last = 0;
    visibleReadings(first, last);
    if (first >= last) {
        readout_->clear();
        return;
    }
    // Without a cursor the readout describes the newest visible reading.
    const std::size_t index = std::isnan(cursorTime_) ? last - 1 : d.nearest(cursorTime_, first, last);
    const std::vector<int> channels = chart_->panel().channels();
    const bool cellsOnly = !channels.empty() && std::all_of(channels.begin(), channels.end(), TrendChannel::isCell);
    QString text = utf8(formatLocalTime(d.time(index)));
    if (cellsOnly)
        text += "   " + utf8(CellsHeading.text(language_));
    // Non-breaking spaces tie label, value and unit together, so wrapping breaks only at the
    // three-space gaps between channels.
    const QChar nbsp(0x00A0);
    for (int c : channels) {
        const std::string value = formatChannelValue(c, d.value(c, index));
        // A channel whose value formats to nothing is left out of this reading's line.
        if (value.empty())
            continue;
        if (cellsOnly)
            text += "   " + QString::number(c - TrendChannel::FirstCell + 1) + ":" + nbsp + utf8(value);
        else
            text += "   " + utf8(channelLabel(c, language_)).replace(' ', nbsp) + nbsp + utf8(value) + nbsp +
                    utf8(unitSymbol(channelUnit(c)));
    }
    readout_->setText(text);
}

void TrendPage::placeCursorLine()
{
    const TrendData& d = shownData();
    const QRectF plot = chart_->chart()->plotArea();
    const double t0 = chart_->shownFrom(), t1 = chart_->shownTo();
    // The line is hidden with no cursor, no data, a plot without width, or a cursor off the drawn
    // axis.
    if (std::isnan(cursorTime_) || d.empty() || plot.width() <= 0 || cursorTime_ < t0 || cursorTime_ > t1) {
        cursorLine_->hide();
        return;
    }
    // Linear time-to-pixel mapping. Example: t0=0, t1=600, cursor 150, plot left 50, width 400
    // gives x=150.
    const double x = plot.left() + (cursorTime_ - t0) / (t1 - t0) * plot.width();
    cursorLine_->setLine(x, plot.top(), x, plot.bottom());
    cursorLine_->show();
}

void TrendPage::setCursorTime(double time)
{
    const TrendData& d = shownData();
    std::size_t first = 0, last = 0;
    visibleReadings(first, last);
    if (first >= last) {
        clearCursor();
        return;
    }
    // The cursor snaps to the nearest visible reading's time, so the readout always shows one real
    // reading.
    cursorTime_ = d.time(d.nearest(time, first, last));
    placeCursorLine();
    updateReadout();
}

void TrendPage::clearCursor()
{
    cursorTime_ = std::numeric_limits<double>::quiet_NaN();
    placeCursorLine();
    updateReadout();
}

void TrendPage::moveCursor(int readings)
{
    const TrendData& d = shownData();
    std::size_t first = 0, last = 0;
    visibleReadings(first, last);
    if (first >= last)
        return;
    // Without a cursor, stepping starts from the newest visible reading.
    const std::size_t at = std::isnan(cursorTime_) ? last - 1 : d.nearest(cursorTime_, first, last);
    // Signed arithmetic lets a negative step go below zero before clamping, instead of wrapping
    // the unsigned index.
    const auto moved = std::clamp<long long>(static_cast<long long>(at) + readings, static_cast<long long>(first),
                                             static_cast<long long>(last) - 1);
    setCursorTime(d.time(static_cast<std::size_t>(moved)));
}

void TrendPage::clearLive()
{
    // The curves cannot be brought back: ask first.
    const QString question =
        utf8(TrendText::ClearQuestion.text(language_)).arg(static_cast<qulonglong>(live_.size()));
    if (!prompter_.ask(this, utf8(CaptionPrompt), question, Prompter::Icon::Question))
        return;
    live_.clear();
    // The pause button's state decides again whether the view follows, so a paused page stays
    // paused after clearing.
    following_ = !pauseButton_->isChecked();
    cursorTime_ = std::numeric_limits<double>::quiet_NaN();
    updateSource();
    updateButtons();
    updateScrollBar();
    redraw();
}

bool TrendPage::openLog(const QString& path)
{
    // The log is read into a local first, so a failed read leaves the current data and view as
    // they were.
    TrendData read;
    LogReadReport report;
    if (!readDataLog(QFile::encodeName(path).toStdString(), read, report)) {
        showError(utf8(logReadMessage(report, language_)));
        return false;
    }
    log_ = std::move(read);
    logName_ = QFileInfo(path).fileName();
    logFiles_ = report.files.size();
    showingLog_ = true;
    // A log starts from its first reading.
    viewStart_ = log_.time(0);
    cursorTime_ = std::numeric_limits<double>::quiet_NaN();
    {
        // A log opens whole; the window can then be narrowed and scrolled.
        const QSignalBlocker block(windowBox_);
        // Signals are blocked so the window lambda does not draw before the panel and scroll bar
        // match the log; the calls below do that in order.
        windowBox_->setCurrentIndex(AllWindowIndex);
    }
    updateSource();
    updateButtons();
    updateScrollBar();
    rebuildPanel();
    redraw();
    return true;
}

void TrendPage::showLive()
{
    if (!showingLog_)
        return;
    showingLog_ = false;
    // Dropping the log frees its readings; opening it again rereads the file.
    log_.clear();
    following_ = !pauseButton_->isChecked();
    cursorTime_ = std::numeric_limits<double>::quiet_NaN();
    {
        const QSignalBlocker block(windowBox_);
        windowBox_->setCurrentIndex(FirstWindowIndex);
    }
    updateSource();
    updateButtons();
    updateScrollBar();
    rebuildPanel();
    redraw();
}

QString TrendPage::recentFolder(FolderKind kind) const
{
    const QString folder = QString::fromStdString(context_.recentFolders.folder(kind));
    // No remembered folder falls back to the working folder.
    return folder.isEmpty() ? QDir::currentPath() : folder;
}

void TrendPage::onOpenLogClicked()
{
    // Logs open in the folder a log was chosen in last, here or for "Save Data".
    const QString path =
        chooseFile_ ? chooseFile_(this, FileAction::OpenLog, recentFolder(FolderKind::DataLogs)) : QString();
    if (path.isEmpty())
        return;
    // The folder is remembered before opening, so it is kept even when the file turns out not to
    // be a log.
    context_.recentFolders.remember(FolderKind::DataLogs, folderOfFile(path));
    openLog(path);
}

QString TrendPage::proposedExportName(const char* suffix) const
{
    // A log export is named after the log: `run.log` gives `run-trend.csv`. Live exports use the
    // local time stamp.
    const QString base = showingLog_ ? QFileInfo(logName_).completeBaseName()
                                     : QDateTime::currentDateTime().toString("yyyyMMdd-HHmmss");
    return QDir(recentFolder(FolderKind::Exports)).filePath(base + "-trend." + suffix);
}

void TrendPage::onExportClicked(FileAction action)
{
    const bool png = action == FileAction::SavePng;
    const QString path = chooseFile_ ? chooseFile_(this, action, proposedExportName(png ? "png" : "csv")) : QString();
    if (path.isEmpty())
        return;
    context_.recentFolders.remember(FolderKind::Exports, folderOfFile(path));
    if (png)
        exportPng(path);
    else
        exportCsv(path);
}

bool TrendPage::exportCsv(const QString& path)
{
    const TrendData& d = shownData();
    std::size_t first = 0, last = 0;
    visibleReadings(first, last);
    // The CSV holds the current view's channels over the readings between the drawn axis ends,
    // with one header per channel and a time column.
    const std::vector<int> channels = viewPanel(currentView(), d).channels();
    if (first >= last || channels.empty()) {
        prompter_.show(this, CaptionPrompt, utf8(TrendText::NothingToExport.text(language_)),
                       Prompter::Icon::Information);
        return false;
    }
    std::vector<std::string> headers;
    for (int c : channels)
        headers.push_back(channelHeader(c, language_));
    const std::string text = trendCsv(d, channels, headers, TrendText::Time.text(language_), first, last);
    return writeExport(path, text);
}

bool TrendPage::writeExport(const QString& path, std::string_view content)
{
    // Whole or not at all, and only over a regular file: a folder, named pipe or device chosen
    // as the target is told and left as it is.
    const std::string file = QFile::encodeName(path).toStdString();
    FileWriteProblem problem;
    if (writeFileAtomically(file, content, &problem))
        return true;
    // The message gives the path first, then the reason in the language of the page.
    showError(utf8(fillText(TrendText::CannotWrite.text(language_), {path.toStdString()})) + "\n" +
              utf8(fileWriteProblemText(problem, path.toStdString(), language_)));
    return false;
}

bool TrendPage::exportPng(const QString& path)
{
    if (shownData().empty()) {
        prompter_.show(this, CaptionPrompt, utf8(TrendText::NothingToExport.text(language_)),
                       Prompter::Icon::Information);
        return false;
    }
    // The chart is filled first so that a stale, hidden chart is not captured.
    ensureDrawn();
    // The grab takes the view as drawn, with axes, legend and cursor line.
    const QImage image = chartView_->grab().toImage();
    QByteArray png;
    QBuffer buffer(&png);
    // The picture is encoded in memory so that the file itself is written in one piece through
    // `writeExport`.
    if (!buffer.open(QIODevice::WriteOnly) || !image.save(&buffer, "PNG")) {
        showError(utf8(fillText(TrendText::CannotWrite.text(language_), {path.toStdString()})));
        return false;
    }
    return writeExport(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())));
}

void TrendPage::showError(const QString& text)
{
    prompter_.show(this, CaptionError, text, Prompter::Icon::Error);
}

void TrendPage::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Performs the draw that `redraw` deferred while the page was hidden.
    if (stale_)
        redraw();
}

void TrendPage::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape that `swallowEnterAndEscape` takes stop here; other keys go on to
    // `QWidget`.
    if (!swallowEnterAndEscape(event))
        QWidget::keyPressEvent(event);
}

bool TrendPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == chartView_->viewport()) {
        switch (event->type()) {
        case QEvent::MouseMove:
        case QEvent::MouseButtonPress: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            // Viewport pixels to scene to chart item coordinates, the system of `plotArea()`. This
            // is the reverse of `placeCursorLine`.
            const QPointF at = chart_->chart()->mapFromScene(chartView_->mapToScene(mouse->position().toPoint()));
            const QRectF plot = chart_->chart()->plotArea();
            if (plot.width() > 0 && plot.contains(at)) {
                const double t0 = chart_->shownFrom(), t1 = chart_->shownTo();
                setCursorTime(t0 + (at.x() - plot.left()) / plot.width() * (t1 - t0));
            }
            // Mouse events still reach the view after the cursor is set.
            break;
        }
        case QEvent::Wheel:
            // The wheel scrolls through time.
            QCoreApplication::sendEvent(scrollBar_, event);
            return true;
        default: break;
        }
    } else if (watched == chartView_) {
        if (event->type() == QEvent::Resize) {
            // A new width changes the column count and the pixel column test, so the chart is
            // filled again.
            redraw();
        } else if (event->type() == QEvent::KeyPress) {
            switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Left: moveCursor(-1); return true;
            case Qt::Key_Right: moveCursor(1); return true;
            // Paging moves the scroll bar, and `onScrolled` then moves the view and may pause the
            // live curves.
            case Qt::Key_PageUp: scrollBar_->triggerAction(QAbstractSlider::SliderPageStepSub); return true;
            case Qt::Key_PageDown: scrollBar_->triggerAction(QAbstractSlider::SliderPageStepAdd); return true;
            case Qt::Key_Home: scrollBar_->triggerAction(QAbstractSlider::SliderToMinimum); return true;
            case Qt::Key_End: scrollBar_->triggerAction(QAbstractSlider::SliderToMaximum); return true;
            default: break;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace kvtt
