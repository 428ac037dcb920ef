/*
 * Draws trend readings into a QChart. setPanel rebuilds the chart for one panel: a date-time axis
 * at the bottom, a left value axis and an optional right one, and one Curve per channel that
 * starts with a single QLineSeries. fill then fits the time axis to round ticks and takes the
 * readings in the window plus one neighbour on each side. It splits them where time gaps or
 * missing values fall, decimates each piece to the pixel width and writes it into the curve's
 * series, adding series as needed and clearing spare ones, before fitting each value axis. fill
 * relies on the axes and curves setPanel creates, so setPanel must come first.
 */
#include "trend/QtTrendChart.h"

#include <QChart>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QGraphicsLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPen>
#include <QValueAxis>

#include <algorithm>
#include <cmath>

namespace kvtt {

using namespace TrendChannel;

namespace {

// More pieces than this in a view draw the curve in one piece: gaps that many are noise.
constexpr int MaxPieces = 40;

QString utf8(const std::string& text)
{
    return QString::fromStdString(text);
}

// Decimals follow the first channel's unit: two for pack voltage, three for cell voltages, and
// whole numbers for millivolts and percent.
const char* labelFormat(const std::vector<int>& channels)
{
    if (channels.empty())
        return "%.1f";
    switch (channelUnit(channels.front())) {
    case TrendUnit::Volt: return channels.front() == PackVoltage ? "%.2f" : "%.3f";
    case TrendUnit::Ampere: return "%.2f";
    case TrendUnit::Celsius: return "%.1f";
    case TrendUnit::Millivolt:
    case TrendUnit::Percent: break;
    }
    return "%.0f";
}

QFont smallFont(QFont font)
{
    // 90% of the given size, never under 7 points.
    font.setPointSizeF(std::max(7.0, font.pointSizeF() * 0.9));
    return font;
}

// Value-axis ticks for the plot's height: no closer than about 28 pixels.
int valueTicks(const QChart* chart)
{
    // Before layout the plot area can have no height, and the chart's height less 80 pixels is
    // used instead. A 200-pixel plot gives 200/28+1 = 8, clamped to 6.
    int plotHeight = static_cast<int>(chart->plotArea().height());
    if (plotHeight <= 0)
        plotHeight = static_cast<int>(chart->size().height()) - 80;
    return std::clamp(plotHeight / 28 + 1, 3, 6);
}

// The least span a value axis shows, so that a flat curve does not fill it with noise.
double smallestSpan(const std::vector<int>& channels)
{
    if (channels.empty())
        return 1;
    switch (channelUnit(channels.front())) {
    case TrendUnit::Volt: return channels.front() == PackVoltage ? 0.1 : 0.01;
    case TrendUnit::Ampere: return 0.1;
    case TrendUnit::Celsius: return 1;
    case TrendUnit::Millivolt:
    case TrendUnit::Percent: break;
    }
    return 4;
}

bool percentOnly(const std::vector<int>& channels)
{
    return channels.size() == 1 && channels.front() == StateOfCharge;
}

// Readings [first, last) split where the time between two readings exceeds `gap`.
std::vector<std::pair<std::size_t, std::size_t>> runs(const TrendData& data, std::size_t first, std::size_t last,
                                                      double gap)
{
    std::vector<std::pair<std::size_t, std::size_t>> list;
    std::size_t start = first;
    // With a gap of 10 s, readings at 0, 1, 2, 30 and 31 s give the runs [0,3) and [3,5).
    for (std::size_t i = first + 1; i < last; ++i) {
        if (data.time(i) - data.time(i - 1) > gap) {
            list.emplace_back(start, i);
            start = i;
        }
    }
    if (start < last)
        list.emplace_back(start, last);
    if (list.size() > static_cast<std::size_t>(MaxPieces))
        list = {{first, last}};
    return list;
}

// The runs split further where the channel has no value (a cycle that failed to read it), so
// that no line is drawn across an outage. More pieces than MaxPieces draw the runs as they are.
std::vector<std::pair<std::size_t, std::size_t>> valueRuns(const TrendData& data, int channel,
                                                           const std::vector<std::pair<std::size_t, std::size_t>>& runs)
{
    std::vector<std::pair<std::size_t, std::size_t>> list;
    for (const auto& [a, b] : runs) {
        std::size_t start = a;
        for (std::size_t i = a; i < b; ++i) {
            // A missing value (NaN) ends the piece before it and is itself left out: a run [0,5)
            // with NaN at 2 gives [0,2) and [3,5).
            if (!std::isnan(data.value(channel, i)))
                continue;
            if (start < i)
                list.emplace_back(start, i);
            start = i + 1;
        }
        if (start < b)
            list.emplace_back(start, b);
    }
    if (list.size() > static_cast<std::size_t>(MaxPieces))
        return runs;
    return list;
}

} // namespace

QColor channelColour(int channel)
{
    switch (channel) {
    case PackVoltage: return QColor(31, 90, 200);
    case Current: return QColor(215, 60, 40);
    case HighestCell: return QColor(220, 110, 0);
    case LowestCell: return QColor(30, 120, 210);
    case AverageCell: return QColor(40, 150, 60);
    case CellSpread: return QColor(150, 60, 170);
    case StateOfCharge: return QColor(20, 140, 130);
    default: break;
    }
    static const QColor temperatures[] = {{200, 40, 40}, {230, 120, 20}, {160, 120, 0}, {120, 60, 160},
                                          {40, 120, 200}, {0, 150, 120}, {170, 80, 120}, {90, 90, 90}};
    if (isTemperature(channel))
        return temperatures[channel - FirstTemperature];
    // Cells: hues spread round the wheel by the golden angle, so neighbours differ.
    const int k = channel - FirstCell;
    // Steps of 137° spread the hues: cells 0 to 3 get hues 0, 137, 274 and 51. Odd cells are also
    // darker (value 170 against 210).
    return QColor::fromHsv((k * 137) % 360, 200, k % 2 ? 170 : 210);
}

TrendChart::TrendChart(QChart* chart) : chart_(chart)
{
    chart_->setMargins(QMargins(2, 2, 2, 2));
    chart_->layout()->setContentsMargins(0, 0, 0, 0);
    chart_->setBackgroundRoundness(0);
    chart_->legend()->setAlignment(Qt::AlignTop);
    chart_->legend()->setFont(smallFont(chart_->legend()->font()));
}

void TrendChart::setLegendAlignment(Qt::Alignment alignment)
{
    chart_->legend()->setAlignment(alignment);
}

void TrendChart::setTimeLabelsVisible(bool visible)
{
    timeLabels_ = visible;
    // Before setPanel there is no axis; the flag is kept and applied when setPanel creates one.
    if (timeAxis_)
        timeAxis_->setLabelsVisible(visible);
}

QLineSeries* TrendChart::addPiece(Curve& curve, const QString& name)
{
    // Each piece is attached to the time axis and the curve's own value axis, so the axes must
    // already exist. Only a curve's first piece keeps its legend marker, so a curve split into
    // pieces shows once in the legend.
    auto* series = new QLineSeries;
    series->setName(name);
    QPen pen(channelColour(curve.channel));
    pen.setWidthF(1.5);
    series->setPen(pen);
    chart_->addSeries(series);
    series->attachAxis(timeAxis_);
    series->attachAxis(curve.right ? rightAxis_ : leftAxis_);
    if (!curve.pieces.empty())
        for (QLegendMarker* marker : chart_->legend()->markers(series))
            marker->setVisible(false);
    curve.pieces.push_back(series);
    return series;
}

void TrendChart::setPanel(const TrendPanel& panel, Language language)
{
    chart_->removeAllSeries();
    // Axes are removed and deleted explicitly, because removeAllSeries does not touch them and
    // removeAxis hands ownership back.
    for (QAbstractAxis* axis : chart_->axes()) {
        chart_->removeAxis(axis);
        delete axis;
    }
    curves_.clear();
    // The panel is kept because fill fits the value axes from its channel lists.
    panel_ = panel;

    timeAxis_ = new QDateTimeAxis;
    timeAxis_->setTickCount(6);
    timeAxis_->setFormat("HH:mm:ss");
    timeAxis_->setLabelsVisible(timeLabels_);
    chart_->addAxis(timeAxis_, Qt::AlignBottom);
    auto valueAxis = [&](const Tri& title, const std::vector<int>& channels) {
        auto* axis = new QValueAxis;
        axis->setTitleText(QString::fromUtf8(title.text(language)));
        axis->setTitleFont(smallFont(axis->titleFont()));
        axis->setLabelFormat(labelFormat(channels));
        return axis;
    };
    leftAxis_ = valueAxis(panel.leftTitle, panel.left);
    chart_->addAxis(leftAxis_, Qt::AlignLeft);
    // With no right channels rightAxis_ stays null, and fitValueAxis then does nothing for it.
    rightAxis_ = nullptr;
    if (!panel.right.empty()) {
        rightAxis_ = valueAxis(panel.rightTitle, panel.right);
        rightAxis_->setGridLineVisible(false);
        chart_->addAxis(rightAxis_, Qt::AlignRight);
    }
    // Left curves come first, then right; each begins with one piece named by its channel's label.
    for (int channel : panel.left)
        curves_.push_back({channel, false, {}});
    for (int channel : panel.right)
        curves_.push_back({channel, true, {}});
    for (Curve& curve : curves_)
        addPiece(curve, utf8(channelLabel(curve.channel, language)));
    chart_->legend()->setVisible(!curves_.empty());
}

void TrendChart::fitValueAxis(QValueAxis* axis, const std::vector<int>& channels, const TrendData& data,
                              std::size_t first, std::size_t last)
{
    if (!axis)
        return;
    const int ticks = valueTicks(chart_);
    // State of charge alone keeps a fixed 0 to 100 scale, with 6, 3 or 2 ticks, that is, steps of
    // 20, 50 or 100.
    if (percentOnly(channels)) {
        axis->setRange(0, 100);
        axis->setTickCount(ticks >= 6 ? 6 : (ticks >= 3 ? 3 : 2));
        return;
    }
    bool any = false;
    float low = 0, high = 0;
    for (int channel : channels) {
        float l = 0, h = 0;
        // Channels with no value in the readings are skipped; with none at all the axis falls back
        // to 0 to 1.
        if (!valueRange(data, channel, first, last, l, h))
            continue;
        low = any ? std::min(low, l) : l;
        high = any ? std::max(high, h) : h;
        any = true;
    }
    if (!any) {
        axis->setRange(0, 1);
        return;
    }
    const double span = double(high) - double(low);
    // The padding is 5% of the span, but at least half the unit's smallest span. Cells reading
    // 3.30 to 3.31 V get max(0.0005, 0.005) = 0.005, so the bounds are 3.295 to 3.315.
    const double pad = std::max(span * 0.05, smallestSpan(channels) / 2);
    double lo = low - pad, hi = high + pad;
    // Round steps (1, 2, 2.5 or 5 times a power of ten), at most `ticks` of them.
    const double raw = (hi - lo) / (ticks - 1);
    const double magnitude = std::pow(10.0, std::floor(std::log10(raw)));
    double step = magnitude * 10;
    for (double m : {1.0, 2.0, 2.5, 5.0, 10.0}) {
        step = m * magnitude;
        if (std::ceil(hi / step - 1e-9) - std::floor(lo / step + 1e-9) + 1 <= ticks)
            break;
    }
    lo = std::floor(lo / step + 1e-9) * step;
    hi = std::ceil(hi / step - 1e-9) * step;
    axis->setRange(lo, hi);
    axis->setTickCount(static_cast<int>(std::lround((hi - lo) / step)) + 1);
}

void TrendChart::fill(const TrendData& data, double t0, double t1, int columns)
{
    // The axis runs over whole ticks of round times, a tick every 100 pixels or so; it shows
    // the readings between its ends.
    const TimeAxis axis = roundTimeAxis(t0, t1, std::clamp(columns / 100 + 1, 3, 9));
    // The round axis may reach past the requested ends; from here on the window is the axis's
    // range, kept in t0_ and t1_.
    t0 = t0_ = axis.from;
    t1 = t1_ = axis.to;
    timeAxis_->setRange(QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t0 * 1000)),
                        QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(t1 * 1000)));
    timeAxis_->setTickCount(axis.ticks);
    const double span = t1 - t0;
    // A step of a day or more shows only the date; a span over a day shows date and time; a step
    // under a minute shows seconds.
    timeAxis_->setFormat(axis.step >= 86400 ? "MM-dd" : (span > 86400 ? "MM-dd HH:mm" : (axis.step < 60 ? "HH:mm:ss" : "HH:mm")));

    // The readings in the window and one on either side, so that curves reach the edges.
    std::size_t first = data.lowerBound(t0);
    // The first reading after t1, so readings exactly at t1 are included; each end then takes one
    // more reading for the lines to reach the edges.
    std::size_t last = data.lowerBound(std::nextafter(t1, t1 + 1));
    if (first > 0)
        --first;
    if (last < data.size())
        ++last;

    const auto pieces = runs(data, first, last, gapSeconds(data));
    // Up to four points a bucket: a bucket of two pixel columns keeps a curve's every peak
    // at one or two points a pixel; with many curves, four columns a bucket.
    const double perBucket = curves_.size() > 4 ? 4.0 : 2.0;
    for (Curve& curve : curves_) {
        std::size_t used = 0;
        for (const auto& [a, b] : valueRuns(data, curve.channel, pieces)) {
            const double runSpan = data.time(b - 1) - data.time(a);
            // Buckets follow the share of the window a run covers: 800 columns at two per bucket
            // for a run over half the window give ceil(400 × 0.5) = 200. The min caps the share at
            // 1, since the neighbour readings can take a run past the window.
            const int buckets =
                std::max(1, static_cast<int>(std::ceil(columns / perBucket * std::min(1.0, runSpan / span))));
            const auto points = decimate(data, curve.channel, a, b, buckets);
            if (points.empty())
                continue;
            QList<QPointF> list;
            list.reserve(static_cast<qsizetype>(points.size()));
            for (const TrendPoint& p : points)
                list.append(QPointF(p.time * 1000.0, static_cast<double>(p.value)));
            // Series are reused in order, and a new one takes the curve's name; its legend marker
            // is hidden because the curve already has a piece.
            QLineSeries* series = used < curve.pieces.size() ? curve.pieces[used] : addPiece(curve, curve.pieces.front()->name());
            series->replace(list);
            ++used;
        }
        // Spare series are emptied rather than removed, so a later fill can reuse them; pieceCount
        // counts only series holding points.
        for (std::size_t k = used; k < curve.pieces.size(); ++k)
            curve.pieces[k]->clear();
    }
    // The value axes are fitted over the same range as the curves, including the neighbour
    // readings outside the window.
    fitValueAxis(leftAxis_, panel_.left, data, first, last);
    fitValueAxis(rightAxis_, panel_.right, data, first, last);
}

// -1 marks a channel that is not on the panel; 0 means it is there but has no points.
int TrendChart::pointCount(int channel) const
{
    for (const Curve& curve : curves_) {
        if (curve.channel != channel)
            continue;
        int n = 0;
        for (const QLineSeries* s : curve.pieces)
            n += static_cast<int>(s->count());
        return n;
    }
    return -1;
}

int TrendChart::pieceCount(int channel) const
{
    for (const Curve& curve : curves_) {
        if (curve.channel != channel)
            continue;
        return static_cast<int>(std::count_if(curve.pieces.begin(), curve.pieces.end(),
                                              [](const QLineSeries* s) { return s->count() > 0; }));
    }
    return 0;
}

} // namespace kvtt
