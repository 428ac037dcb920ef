/*
 * A custom tab strip that keeps a list of label and page pairs, gives every tab the same width
 * from the widest title, and shows only the selected page in the area below the tab row. The tab
 * rectangles in rects_ come first: pageArea, placePages and both size hints read the row's height
 * from the first rectangle, so each change to the labels or the font runs layoutTabs before the
 * pages are placed. Mouse presses, the arrow keys and the window-wide shortcuts all select through
 * setCurrentIndex, which shows the page, repaints, tells assistive technology and emits
 * currentChanged. The hover index follows mouse tracking, leaveEvent and an event filter on each
 * page.
 */
#include "widgets/PageTabControl.h"

#include "widgets/AccessibleWidgets.h"

#include <QAccessible>
#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>

#include <algorithm>

namespace kvtt {
namespace {

// layoutTabs adds it twice to each tab's x, so the first tab's rectangle starts at x 4 and its
// border, drawn 2 pixels to the left, at x 2.
constexpr int TabMargin = 2;      // space left of the first tab and above the row
// A widest title of 80 pixels gives tabs 80 + 2 * 14 = 108 pixels wide.
constexpr int TextPadding = 14;   // each side of the widest title
// Short titles still get usable tabs: a widest title of 30 pixels gives 64 rather than 58.
constexpr int MinimumTabWidth = 64;

} // namespace

PageTabControl::PageTabControl(QWidget* parent)
    : QWidget(parent)
{
    // Without tracking, mouseMoveEvent only arrives while a button is held, and the hover outline
    // would not follow the pointer.
    setMouseTracking(true);
    // Qt does not clear the background first; paintEvent copies a pixmap over the whole rectangle
    // it is asked for.
    setAttribute(Qt::WA_OpaquePaintEvent); // the paint covers everything
    setAutoFillBackground(false);
    // Both Tab and a click give the control focus, so the arrow keys work and the dotted focus
    // frame appears.
    setFocusPolicy(Qt::StrongFocus);
    installAccessibleWidgets();

    // Window-wide keys (a modal dialog is a window of its own and keeps its keys).
    auto addKey = [this](const QKeySequence& keys, auto select) {
        // The shortcut is a child of the control and is deleted with it.
        auto* shortcut = new QShortcut(keys, this);
        // Works while any widget of this window has the focus, including the controls inside the
        // pages.
        shortcut->setContext(Qt::WindowShortcut);
        connect(shortcut, &QShortcut::activated, this, select);
    };
    // Wraps round: with 3 tabs, index 2 goes to (2 + 1) % 3 = 0. The count check avoids a modulo
    // by zero when there are no tabs.
    const auto next = [this] {
        if (count() > 0)
            selectFromKeyboard((current_ + 1) % count());
    };
    // Adding count() before subtracting keeps the value non-negative: with 3 tabs, index 0 goes to
    // (0 + 3 - 1) % 3 = 2.
    const auto previous = [this] {
        if (count() > 0)
            selectFromKeyboard((current_ + count() - 1) % count());
    };
    addKey(QKeySequence(Qt::CTRL | Qt::Key_Tab), next);
    addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), previous);
    addKey(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), previous); // what Shift+Tab arrives as
    // Ctrl+1 .. Ctrl+9 select indexes 0 .. 8. A number past the last tab does nothing: with 3
    // tabs, Ctrl+5 is ignored.
    for (int i = 0; i < 9; ++i)
        addKey(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)), [this, i] {
            if (i < count())
                selectFromKeyboard(i);
        });
}

// The index is read before the push, so it is the new tab's position.
int PageTabControl::addPage(const QString& label, QWidget* page)
{
    const int index = count();
    tabs_.push_back({label, page});
    // Runs before pageArea below, since the first page's area depends on the row height that
    // layoutTabs computes.
    layoutTabs();
    if (page) {
        if (page->parentWidget() != this)
            page->setParent(this);
        // Lets eventFilter clear the hover when the pointer moves from the row straight into this
        // page.
        page->installEventFilter(this);
        page->setGeometry(pageArea());
        page->raise();
        // Only a page added as the very first tab is shown; a later page stays hidden until it is
        // selected.
        page->setVisible(index == 0);
    }
    // The first tab added becomes the current one and the signal fires once. A later addPage
    // leaves the selection as it is.
    if (current_ < 0) {
        current_ = 0;
        emit currentChanged(0);
    }
    update();
    return index;
}

// The event filters are removed, so those pages no longer clear the hover. The pages are neither
// deleted nor hidden, and no currentChanged is emitted when current_ becomes -1.
void PageTabControl::removeAllPages()
{
    for (const Tab& tab : tabs_)
        if (tab.page)
            tab.page->removeEventFilter(this);
    tabs_.clear();
    rects_.clear();
    current_ = -1;
    hovered_ = -1;
    update();
}

void PageTabControl::setTabText(int index, const QString& label)
{
    // An out-of-range index is ignored silently.
    if (index < 0 || index >= count())
        return;
    tabs_[static_cast<std::size_t>(index)].label = label;
    // Every tab takes the width of the widest title, so one new label can resize the whole row.
    layoutTabs();
    placePages();
    update();
    // Tells assistive technology that the name of the child at this index has changed.
    if (QAccessible::isActive()) {
        QAccessibleEvent named(this, QAccessible::NameChanged);
        named.setChild(index);
        QAccessible::updateAccessibility(&named);
    }
}

QString PageTabControl::tabText(int index) const
{
    return index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)].label : QString();
}

QWidget* PageTabControl::page(int index) const
{
    return index >= 0 && index < count() ? tabs_[static_cast<std::size_t>(index)].page : nullptr;
}

// Out-of-range indexes and the index already selected are ignored, so currentChanged never fires
// twice for one tab.
void PageTabControl::setCurrentIndex(int index)
{
    if (index < 0 || index >= count() || index == current_)
        return;
    current_ = index;
    // The new page is visible before the notifications and the signal, so listeners already see it
    // shown.
    showSelectedPage();
    update();
    notifySelection(index);
    emit currentChanged(index);
}

void PageTabControl::selectFromKeyboard(int index)
{
    // The focus is read before switching, because hiding the old page moves the focus elsewhere.
    const QWidget* focus = QApplication::focusWidget();
    // True when a widget inside one of the pages has the focus, not the control itself.
    const bool inPage = focus && focus != this && isAncestorOf(focus);
    setCurrentIndex(index);
    // A focus that was outside this control, for example in another part of the window, stays
    // where it is.
    if (inPage || !focus)
        setFocus(Qt::TabFocusReason);
}

void PageTabControl::notifySelection(int index)
{
    // A Focus event is sent only while the control holds the focus, so a screen reader announces
    // the newly selected tab. The Selection event is sent in every case.
    if (!QAccessible::isActive())
        return;
    if (hasFocus()) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(index);
        QAccessible::updateAccessibility(&focus);
    }
    QAccessibleEvent selection(this, QAccessible::Selection);
    selection.setChild(index);
    QAccessible::updateAccessibility(&selection);
}

QRect PageTabControl::tabRect(int index) const
{
    return index >= 0 && index < static_cast<int>(rects_.size()) ? rects_[static_cast<std::size_t>(index)] : QRect();
}

// Keeps the pages inside the frame lines that paintEvent draws at x 0, at x width - 1 and along
// the row's bottom edge. For example, a row that ends at y 27 puts the pages at y 29 with height -
// 31 pixels. std::max keeps a very small control from producing negative sizes.
QRect PageTabControl::pageArea() const
{
    const int rowBottom = rects_.empty() ? 0 : rects_.front().bottom() + 1;
    return QRect(1, rowBottom + 1, std::max(0, width() - 2), std::max(0, height() - rowBottom - 3));
}

void PageTabControl::setPreferredPageSize(const QSize& size)
{
    preferredPageSize_ = size;
    updateGeometry();
}

// row is the right edge of the last tab plus the margin. For example, with 3 tabs 100 wide the
// last tab starts at x 204, so row = 303 + 1 + 2 = 306. The + 2 and + 3 match the margins that
// pageArea subtracts, so the pages get exactly the preferred size.
QSize PageTabControl::sizeHint() const
{
    const int row = rects_.empty() ? 0 : rects_.back().right() + 1 + TabMargin;
    const int rowHeight = rects_.empty() ? 0 : rects_.front().bottom() + 1;
    // Without a preferred size the hint falls back to 400 by 300, widened to the row if the tabs
    // need more.
    if (preferredPageSize_.isValid())
        return {std::max(row, preferredPageSize_.width() + 2), rowHeight + preferredPageSize_.height() + 3};
    return {std::max(row, 400), 300};
}

QSize PageTabControl::minimumSizeHint() const
{
    const int row = rects_.empty() ? 0 : rects_.back().right() + 1 + TabMargin;
    const int rowHeight = rects_.empty() ? 0 : rects_.front().bottom() + 1;
    // The row's full width plus a few pixels of page, so the tabs are never clipped.
    return {row, rowHeight + 4};
}

// Fixed-size tabs: every tab is as wide as the widest title needs (at the selected weight).
void PageTabControl::layoutTabs()
{
    // With no tabs rects_ stays empty, which pageArea and the size hints read as a row of zero
    // height.
    rects_.clear();
    if (tabs_.empty())
        return;
    // Measured in DemiBold, the weight of the selected tab, so any title fits whichever tab is
    // selected.
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics metrics(bold);
    int widest = 0;
    for (const Tab& tab : tabs_)
        widest = std::max(widest, metrics.horizontalAdvance(tab.label));
    const int tabWidth = std::max(MinimumTabWidth, widest + 2 * TextPadding);
    // The row height depends only on the font, not on the labels.
    const int tabHeight = metrics.height() + 8;
    for (int i = 0; i < count(); ++i)
        rects_.emplace_back(TabMargin + i * tabWidth + TabMargin, TabMargin, tabWidth, tabHeight);
    // The size hints are computed from rects_, so the layout has to ask again.
    updateGeometry();
}

void PageTabControl::placePages()
{
    // Hidden pages get the same geometry too, so switching tabs needs no resize.
    const QRect area = pageArea();
    for (const Tab& tab : tabs_)
        if (tab.page)
            tab.page->setGeometry(area);
}

void PageTabControl::showSelectedPage()
{
    // Hide first, then show, so that a page shared by two tabs ends up visible.
    for (int i = 0; i < count(); ++i)
        if (QWidget* p = page(i); p && i != current_)
            p->hide();
    if (QWidget* p = page(current_))
        p->show();
}

// Returns -1 when the point is over no tab. Used for both the hover and a press.
int PageTabControl::tabAt(const QPoint& pos) const
{
    for (int i = 0; i < static_cast<int>(rects_.size()); ++i)
        if (rects_[static_cast<std::size_t>(i)].contains(pos))
            return i;
    return -1;
}

void PageTabControl::setHovered(int index)
{
    // Mouse moves arrive often; the control repaints only when the hovered tab changes.
    if (index == hovered_)
        return;
    hovered_ = index;
    update();
}

void PageTabControl::paintEvent(QPaintEvent* event)
{
    // Drawn off-screen and copied in one go: only the part asked for. A field of a page that
    // changes asks for its few pixels of the page's background, once a reading; drawing the
    // whole control for them would cost more than the rest of the reading's display.
    const QRect area = event->rect();
    // An empty rectangle would produce an empty pixmap, so nothing is drawn.
    if (area.isEmpty())
        return;
    // The pixmap is the size of the requested rectangle, and the background fill covers any part
    // that is not drawn below.
    QPixmap surface(area.size());
    surface.fill(QColor(PageColour));
    if (!tabs_.empty()) {
        QPainter p(&surface);
        // Shifts the painter so that all drawing below uses widget coordinates, while only the
        // requested part lands in the pixmap.
        p.translate(-area.topLeft());
        const int right = width() - 1, bottom = height() - 1;
        // The strip behind the tabs runs the full width down to the bottom of the tab row.
        p.fillRect(QRect(QPoint(0, 0), QPoint(right, rects_.front().bottom())), QColor(StripColour));
        QFont normal = font();
        normal.setWeight(QFont::Normal);
        QFont bold = font();
        bold.setWeight(QFont::DemiBold);
        for (int i = count() - 1; i >= 0; --i) {
            // L, T, R, B: the tab's edges, R and B one past the last pixel.
            const QRect r = rects_[static_cast<std::size_t>(i)];
            const int L = r.left(), T = r.top(), R = r.right() + 1, B = r.bottom() + 1;
            const bool hovered = i == hovered_;
            // The selected tab's outline starts 2 pixels above the other tabs and runs down into
            // the frame that surrounds the page area, so the tab and its page form a single
            // outline.
            if (i == current_) {
                p.setPen(QPen(QColor(hovered ? HoverBorderColour : BorderColour), 1));
                const QPoint outline[] = {{L - 2, T - 2}, {L - 2, B},          {0, B},        {0, bottom},
                                          {right, bottom}, {right, B},         {R - 4, B},    {R - 4, T - 2},
                                          {L - 2, T - 2}};
                p.drawPolyline(outline, 9);
                // Opens the tab into the page: covers the frame's edge under the tab.
                p.fillRect(QRect(QPoint(L - 1, T - 1), QPoint(R - 5, B)), QColor(PageColour));
                p.setFont(bold);
                p.setPen(Qt::black);
                // The text box starts at T + 1, against T + 3 for the other tabs, so the text sits
                // 2 pixels higher, like the raised tab.
                p.drawText(QRect(QPoint(L - 2, T + 1), QPoint(R - 5, B + 2)), Qt::AlignCenter | Qt::TextSingleLine,
                           tabs_[static_cast<std::size_t>(i)].label);
                if (hasFocus()) {
                    // The keyboard focus: a dotted frame inside the selected tab.
                    p.setPen(QPen(Qt::black, 1, Qt::DotLine));
                    p.setBrush(Qt::NoBrush);
                    p.drawRect(QRect(QPoint(L + 1, T + 1), QPoint(R - 8, B - 2)));
                }
            } else {
                // An unselected tab is outlined on three sides only and stands on the frame line
                // drawn by the selected tab's outline.
                p.setPen(QPen(QColor(hovered ? HoverBorderColour : BorderColour), 1));
                const QPoint outline[] = {{L - 2, B}, {L - 2, T}, {R - 4, T}, {R - 4, B}};
                p.drawPolyline(outline, 4);
                // The fill stays inside the border lines and leaves the frame line at B uncovered.
                p.fillRect(QRect(QPoint(L - 1, T + 1), QPoint(R - 5, B - 1)),
                           QColor(hovered ? HoverTabColour : TabColour));
                p.setFont(normal);
                p.setPen(Qt::black);
                p.drawText(QRect(QPoint(L - 2, T + 3), QPoint(R - 5, B + 2)), Qt::AlignCenter | Qt::TextSingleLine,
                           tabs_[static_cast<std::size_t>(i)].label);
            }
        }
    }
    // The pixmap is copied into the requested rectangle in a single call.
    QPainter(this).drawPixmap(area.topLeft(), surface);
}

void PageTabControl::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The pages follow the new size, because pageArea depends on width() and height().
    placePages();
}

void PageTabControl::mousePressEvent(QMouseEvent* event)
{
    // A left press on a tab selects it and the event is consumed. Any other press goes to QWidget.
    if (event->button() == Qt::LeftButton) {
        const int index = tabAt(event->position().toPoint());
        if (index >= 0) {
            setCurrentIndex(index);
            return;
        }
    }
    QWidget::mousePressEvent(event);
}

void PageTabControl::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(tabAt(event->position().toPoint()));
    QWidget::mouseMoveEvent(event);
}

void PageTabControl::keyPressEvent(QKeyEvent* event)
{
    // Handles the keys only without modifiers; Ctrl combinations reach the window shortcuts. Left
    // and Right stop at the ends, unlike Ctrl+Tab: Left on tab 0 gives max(0, -1) = 0, which
    // setCurrentIndex ignores.
    if (count() > 0 && event->modifiers() == Qt::NoModifier) {
        switch (event->key()) {
        case Qt::Key_Left: setCurrentIndex(std::max(0, current_ - 1)); return;
        case Qt::Key_Right: setCurrentIndex(std::min(count() - 1, current_ + 1)); return;
        case Qt::Key_Home: setCurrentIndex(0); return;
        case Qt::Key_End: setCurrentIndex(count() - 1); return;
        default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void PageTabControl::focusInEvent(QFocusEvent* event)
{
    QWidget::focusInEvent(event);
    // Repaints so that the dotted focus frame appears in the selected tab.
    update();
    // Tells assistive technology that the focus is on the current tab, not just on the control as
    // a whole.
    if (QAccessible::isActive() && current_ >= 0) {
        QAccessibleEvent focus(this, QAccessible::Focus);
        focus.setChild(current_);
        QAccessible::updateAccessibility(&focus);
    }
}

void PageTabControl::focusOutEvent(QFocusEvent* event)
{
    QWidget::focusOutEvent(event);
    // Repaints to remove the dotted focus frame.
    update();
}

void PageTabControl::leaveEvent(QEvent* event)
{
    // The pointer has left the control, so no tab stays outlined as hovered.
    setHovered(-1);
    QWidget::leaveEvent(event);
}

bool PageTabControl::eventFilter(QObject* watched, QEvent* event)
{
    // The pointer went from the tab row straight into a page.
    if (event->type() == QEvent::Enter)
        setHovered(-1);
    // The event is not consumed, so the page still receives it.
    return QWidget::eventFilter(watched, event);
}

void PageTabControl::changeEvent(QEvent* event)
{
    // The tab width and height depend on the font, so the row is laid out again and the pages are
    // moved below its new height.
    if (event->type() == QEvent::FontChange) {
        layoutTabs();
        placePages();
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace kvtt
