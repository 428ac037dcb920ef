/*
 * Tests three custom widgets by rendering them into ARGB images and checking pixels. The battery
 * gauge's fill height and shape, the tab control's page switching and hover painting, and the
 * progress bar's two-coloured percentage are each checked. The progress bar's tests also cover
 * which value changes repaint it and a value set from another thread. File-local helpers render a
 * widget, count pixels of an exact colour or of the nearest colour in a palette, and send
 * synthetic mouse events.
 */
#include "gui/QtApp.h"

#include "widgets/BatteryGauge.h"
#include "widgets/PageTabControl.h"
#include "widgets/TextProgressBar.h"

#include <QImage>
#include <QMouseEvent>
#include <QSignalSpy>

#include <thread>

using namespace kvtt;
using kvtt::test::QtTest;

namespace {

// Rendered onto a transparent image, pixels outside the widget's shape keep alpha 0, which the
// shoulder checks read.
QImage rendered(QWidget& w)
{
    QImage image(w.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    w.render(&image);
    return image;
}

// Counts exact matches only, so smoothed edges do not count.
int countInColumn(const QImage& image, int x, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        n += image.pixel(x, y) == colour;
    return n;
}

int countInRect(const QImage& image, const QRect& r, QRgb colour)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

// Pixels of `rect` whose nearest colour among `palette` is `target`: counts text pixels
// whatever the font's smoothing blends them with.
int countNearest(const QImage& image, const QRect& rect, QRgb target, std::initializer_list<QRgb> palette)
{
    // Squared RGB distance; alpha is ignored.
    const auto distance = [](QRgb a, QRgb b) {
        const int r = qRed(a) - qRed(b), g = qGreen(a) - qGreen(b), bl = qBlue(a) - qBlue(b);
        return r * r + g * g + bl * bl;
    };
    int n = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            bool nearest = true;
            for (QRgb other : palette)
                nearest = nearest && (other == target || distance(pixel, target) < distance(pixel, other));
            n += nearest;
        }
    return n;
}

void sendMouse(QWidget& w, QEvent::Type type, QPoint at)
{
    // A press carries LeftButton in its buttons, a move carries none; the global position is
    // mapped from the widget.
    QMouseEvent event(type, QPointF(at), w.mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&w, &event);
}

} // namespace

using BatteryGaugeTest = QtTest;

TEST_F(BatteryGaugeTest, FillsFromTheBottomAndReachesTheTerminalOnlyNearFull)
{
    // A 60 x 102 window: the body is 58 x 100, the terminal the middle third of the top tenth.
    BatteryGauge gauge;
    gauge.resize(60, 102);
    struct Case {
        int level;
        int sideFill;     // level pixels in a side column (x = 3), whose top tenth is cut away
        bool terminalRow9; // the terminal's lowest row (y = 9) is filled
        bool terminalRow1; // the terminal's top row is filled
    };
    const Case cases[] = {
        {0, 0, false, false},
        {50, 46, false, false}, // 0.4667 of 100 pixels
        {96, 89, false, false},
        {97, 90, true, false},  // past 27/28 the level enters the terminal
        {100, 90, true, true},  // the whole height, terminal included
    };
    for (const auto& c : cases) {
        gauge.setLevel(c.level);
        // `setLevel` keeps every level in 0..100, the ends included.
        EXPECT_EQ(gauge.level(), c.level);
        const QImage image = rendered(gauge);
        EXPECT_EQ(countInColumn(image, 3, BatteryGauge::LevelColour), c.sideFill) << c.level;
        EXPECT_EQ(image.pixel(30, 9) == BatteryGauge::LevelColour, c.terminalRow9) << c.level;
        EXPECT_EQ(image.pixel(30, 1) == BatteryGauge::LevelColour, c.terminalRow1) << c.level;
        // The shoulders beside the terminal are outside the window's shape.
        EXPECT_EQ(qAlpha(image.pixel(3, 5)), 0) << c.level;
        EXPECT_EQ(qAlpha(image.pixel(55, 5)), 0) << c.level;
        // The value is printed.
        EXPECT_GT(countNearest(image, QRect(10, 30, 40, 40), BatteryGauge::TextColour,
                               {BatteryGauge::LevelColour, BatteryGauge::DefaultBackground}),
                  0)
            << c.level;
    }
    // Static and independent of the widget: level 50 of a 100-pixel body fills 46 rows.
    EXPECT_EQ(BatteryGauge::fillHeight(50, 100), 46);
    EXPECT_EQ(BatteryGauge::fillHeight(100, 100), 100);
}

TEST_F(BatteryGaugeTest, IgnoresValuesOutsideTheRange)
{
    BatteryGauge gauge;
    gauge.resize(60, 102);
    gauge.setLevel(40);
    // 101 and -1 are out of range and leave the level at 40, which is what gets painted.
    gauge.setLevel(101);
    gauge.setLevel(-1);
    EXPECT_EQ(gauge.level(), 40);
    const QImage image = rendered(gauge);
    EXPECT_EQ(countInColumn(image, 3, BatteryGauge::LevelColour), BatteryGauge::fillHeight(40, 100));
}

class PageTabControlTest : public QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        tabs.resize(500, 300);
        for (int i = 0; i < 3; ++i) {
            // Each page is handed to the control, which becomes its parent; the first one added
            // becomes current.
            pages[i] = new QWidget;
            tabs.addPage(QStringLiteral("Tab %1").arg(i), pages[i]);
        }
        tabs.show();
    }
    PageTabControl tabs;
    QWidget* pages[3]{};
};

TEST_F(PageTabControlTest, WithoutTabsPaintsOnlyThePageColour)
{
    PageTabControl empty;
    empty.resize(200, 100);
    const QImage image = rendered(empty);
    // An empty control paints all 200 × 100 pixels in the page colour.
    EXPECT_EQ(countInRect(image, image.rect(), PageTabControl::PageColour), 200 * 100);
}

TEST_F(PageTabControlTest, ShowsOnlyThePageOfTheSelectedTab)
{
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[1]->isVisible());
    for (QWidget* page : pages) {
        EXPECT_EQ(page->parentWidget(), &tabs);
        EXPECT_EQ(page->geometry(), tabs.pageArea());
    }
    // The page area starts below the tab row.
    EXPECT_GT(tabs.pageArea().top(), tabs.tabRect(0).bottom());

    QSignalSpy changed(&tabs, &PageTabControl::currentChanged);
    // A press on tab 2 selects it at once and emits `currentChanged` once with 2.
    sendMouse(tabs, QEvent::MouseButtonPress, tabs.tabRect(2).center());
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_TRUE(pages[2]->isVisible());
    EXPECT_FALSE(pages[0]->isVisible());
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed.at(0).at(0).toInt(), 2);

    // A click beside the tabs changes nothing.
    sendMouse(tabs, QEvent::MouseButtonPress, QPoint(tabs.width() - 5, tabs.tabRect(0).center().y()));
    EXPECT_EQ(tabs.currentIndex(), 2);
    EXPECT_EQ(changed.count(), 1);

    // A resize lays the current page out again over the new page area.
    tabs.resize(600, 400);
    EXPECT_EQ(pages[2]->geometry(), tabs.pageArea());
}

TEST_F(PageTabControlTest, RebuildingTheTabsReturnsToTheFirstPage)
{
    tabs.setCurrentIndex(2);
    tabs.removeAllPages();
    EXPECT_EQ(tabs.count(), 0);
    // With no tabs, the current index is -1; the first page added afterwards becomes current
    // again.
    EXPECT_EQ(tabs.currentIndex(), -1);
    for (int i = 0; i < 3; ++i)
        tabs.addPage(QStringLiteral("Neu %1").arg(i), pages[i]);
    EXPECT_EQ(tabs.currentIndex(), 0);
    EXPECT_EQ(tabs.tabText(1), "Neu 1");
    EXPECT_TRUE(pages[0]->isVisible());
    EXPECT_FALSE(pages[2]->isVisible());
    tabs.setTabText(1, "Other");
    EXPECT_EQ(tabs.tabText(1), "Other");
}

TEST_F(PageTabControlTest, OutlinesTheTabUnderThePointer)
{
    // A point on a tab's left outline and one inside its fill.
    const auto edge = [&](int i) { return QPoint(tabs.tabRect(i).left() - 2, tabs.tabRect(i).center().y()); };
    const auto inside = [&](int i) { return tabs.tabRect(i).center() + QPoint(-tabs.tabRect(i).width() / 2 + 4, 0); };
    struct Case {
        int hovered;
        QRgb edge[3];
        QRgb fill[3];
    };
    const QRgb border = PageTabControl::BorderColour, hoverBorder = PageTabControl::HoverBorderColour;
    const QRgb page = PageTabControl::PageColour, tab = PageTabControl::TabColour,
               hoverTab = PageTabControl::HoverTabColour;
    const Case cases[] = {
        {-1, {border, border, border}, {page, tab, tab}},
        {1, {border, hoverBorder, border}, {page, hoverTab, tab}},
        // The selected tab takes the hover outline but never the hover fill.
        {0, {hoverBorder, border, border}, {page, tab, tab}},
    };
    for (const auto& c : cases) {
        if (c.hovered >= 0) {
            sendMouse(tabs, QEvent::MouseMove, tabs.tabRect(c.hovered).center());
        } else {
            // A Leave event clears the hover, as a move onto the page area does below.
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(&tabs, &leave);
        }
        EXPECT_EQ(tabs.hoveredIndex(), c.hovered);
        const QImage image = rendered(tabs);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(image.pixel(edge(i)), c.edge[i]) << "hovered " << c.hovered << ", tab " << i;
            EXPECT_EQ(image.pixel(inside(i)), c.fill[i]) << "hovered " << c.hovered << ", tab " << i;
        }
    }
    // Moving off the tabs clears the highlight.
    sendMouse(tabs, QEvent::MouseMove, tabs.tabRect(1).center());
    sendMouse(tabs, QEvent::MouseMove, tabs.pageArea().center());
    EXPECT_EQ(tabs.hoveredIndex(), -1);
}

class TextProgressBarTest : public QtTest {
protected:
    void SetUp() override
    {
        QtTest::SetUp();
        bar.resize(200, 24);
        // The bar colour is red, so red pixels show the bar itself.
        bar.setBarColour(QColor(200, 0, 0));
        bar.show();
    }
    TextProgressBar bar;
};

TEST_F(TextProgressBarTest, PrintsThePercentageInTwoColoursSplitAtTheBarsEdge)
{
    const QRgb red = qRgb(200, 0, 0);
    // Over the bar the text takes the background's colour, over the rest the bar's own.
    const QRgb onBar = bar.textColourOnBar().rgb(), onBackground = bar.textColourOnBackground().rgb();
    ASSERT_EQ(onBar, bar.backgroundColour().rgb());
    const auto colours = {red, onBar, onBackground};
    struct Case {
        int value;
        const char* text;
        int barWidth;
    };
    const Case cases[] = {{0, "0%", 0}, {50, "50%", 100}, {100, "100%", 200}};
    for (const auto& c : cases) {
        bar.setValue(c.value);
        EXPECT_EQ(bar.shownText(), c.text);
        EXPECT_EQ(bar.barWidth(), c.barWidth);
        const QImage image = rendered(bar);
        // With the default 0..100 range, value 50 on a 200-pixel bar splits it into 100 bar pixels
        // and 100 others.
        const QRect done(0, 0, c.barWidth, 24), rest(c.barWidth, 0, 200 - c.barWidth, 24);
        if (c.barWidth > 0) {
            EXPECT_GT(countNearest(image, done, red, colours), 0) << c.value;
            EXPECT_GT(countNearest(image, done, onBar, colours), 0) << c.value << ": text over the bar";
            EXPECT_EQ(countNearest(image, done, onBackground, colours), 0) << c.value;
        }
        if (c.barWidth < 200) {
            EXPECT_EQ(countNearest(image, rest, red, colours), 0) << c.value;
            EXPECT_GT(countNearest(image, rest, onBackground, colours), 0) << c.value << ": text over the rest";
        }
    }
    // Set text replaces the percentage; an empty text brings the percentage back.
    bar.setText("Writing");
    EXPECT_EQ(bar.shownText(), "Writing");
    bar.setText("");
    EXPECT_EQ(bar.shownText(), "100%");
}

TEST_F(TextProgressBarTest, RepaintsOnlyWhenTheBarWidthChanges)
{
    // 100 px over 0..1000: 500 gives 50 px, 504 gives 50.4 px and stays 50, so no repaint; 510
    // gives 51 px and repaints.
    bar.resize(100, 24);
    bar.setRange(0, 1000);
    bar.setValue(0);
    QApplication::processEvents();
    const int before = bar.paintCount();
    bar.setValue(500);
    EXPECT_EQ(bar.paintCount(), before + 1);
    bar.setValue(500);
    bar.setValue(504); // still 50 pixels
    EXPECT_EQ(bar.paintCount(), before + 1);
    EXPECT_EQ(bar.value(), 504);
    bar.setValue(510);
    EXPECT_EQ(bar.paintCount(), before + 2);
}

TEST_F(TextProgressBarTest, ValueFromAWorkerArrivesOnTheWindowThread)
{
    bar.setValue(10);
    // A value set from another thread changes nothing until the window thread's events run.
    std::thread worker([this] { bar.setValue(70); });
    worker.join();
    EXPECT_EQ(bar.value(), 10) << "the worker must not touch the widget itself";
    QApplication::processEvents();
    EXPECT_EQ(bar.value(), 70);
}
