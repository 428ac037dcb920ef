#pragma once
#include <QColor>
#include <QRect>
#include <QString>
#include <QWidget>

#include <vector>

namespace kvtt {

// The main window's tab strip. Paints itself in fixed colours, outlines the tab under the
// pointer, and owns the page switching: each tab carries its page widget, and the control
// shows the page of the selected tab and hides all others.
//
// Keyboard: anywhere in its window Ctrl+Tab and Ctrl+Shift+Tab select the next and previous
// tab (round the end) and Ctrl+1 .. Ctrl+9 the tab of that number; with the focus on the
// control (a dotted frame in the selected tab) the arrow keys, Home and End do. Assistive
// technology sees a list of page tabs, each selected by its press action.
class PageTabControl : public QWidget {
    Q_OBJECT
public:
    explicit PageTabControl(QWidget* parent = nullptr);

    // Appends a tab; the page becomes a child of the control, placed below the tab row.
    // The first page is shown, later ones hidden. Returns the new tab's index.
    int addPage(const QString& label, QWidget* page);
    // Removes every tab; the page widgets are left as they are (children of the control).
    void removeAllPages();
    void setTabText(int index, const QString& label);
    QString tabText(int index) const;
    int count() const { return static_cast<int>(tabs_.size()); }
    QWidget* page(int index) const;

    int currentIndex() const { return current_; }
    void setCurrentIndex(int index);

    // -1 when the pointer is over no tab.
    int hoveredIndex() const { return hovered_; }
    // A tab's rectangle in the control's coordinates (empty for a bad index).
    QRect tabRect(int index) const;
    // The area below the tab row where the pages sit.
    QRect pageArea() const;

    // The room the pages would like (their natural size); the size hint asks for it, while
    // the minimum stays at the tab row (pages that need more scroll).
    void setPreferredPageSize(const QSize& size);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // Fixed colours.
    static constexpr QRgb BorderColour = qRgb(38, 38, 217);
    static constexpr QRgb StripColour = qRgb(215, 222, 245);
    static constexpr QRgb PageColour = qRgb(232, 240, 255);
    static constexpr QRgb TabColour = qRgb(219, 224, 230);
    static constexpr QRgb HoverTabColour = qRgb(239, 243, 246);
    static constexpr QRgb HoverBorderColour = qRgb(219, 224, 230);

signals:
    void currentChanged(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Tab {
        QString label;
        QWidget* page = nullptr;
    };
    int tabAt(const QPoint& pos) const;
    void setHovered(int index);
    void layoutTabs();
    void placePages();
    void showSelectedPage();
    // Selects a tab chosen with the keyboard; a focus left in the page that is now hidden
    // moves to the tab control.
    void selectFromKeyboard(int index);
    void notifySelection(int index);

    std::vector<Tab> tabs_;
    std::vector<QRect> rects_;
    int current_ = -1;
    int hovered_ = -1;
    QSize preferredPageSize_;
};

} // namespace kvtt
