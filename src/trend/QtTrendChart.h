#pragma once
#include "common/Language.h"
#include "trend/TrendData.h"
#include "trend/TrendViews.h"

#include <QColor>
#include <QList>
#include <QPointF>

#include <vector>

QT_BEGIN_NAMESPACE
class QChart;
class QDateTimeAxis;
class QLineSeries;
class QValueAxis;
QT_END_NAMESPACE

namespace kvtt {

// The colour of a channel's curve, the same in every view and picture.
QColor channelColour(int channel);

// Fills a chart (Qt Charts) with one trend panel: time along the bottom, the panel's left
// channels on a value axis at the left and its right channels on one at the right. Curves
// are drawn from decimated readings (a few points per pixel column, peaks kept) and break
// where the readings stop for longer than a gap. The chart belongs to whoever shows it.
class TrendChart {
public:
    explicit TrendChart(QChart* chart);

    QChart* chart() const { return chart_; }
    // Sets the panel: the axes and one curve per channel, labelled in `language`.
    void setPanel(const TrendPanel& panel, Language language);
    const TrendPanel& panel() const { return panel_; }
    // Draws the readings between t0 and t1 (seconds since the epoch) on `columns` pixel
    // columns; the value axes fit what is shown.
    void fill(const TrendData& data, double t0, double t1, int columns);
    double shownFrom() const { return t0_; }
    double shownTo() const { return t1_; }

    // Where the legend stands (top by default) and whether the time axis shows its labels
    // (panels stacked on one time axis label only the lowest).
    void setLegendAlignment(Qt::Alignment alignment);
    void setTimeLabelsVisible(bool visible);

    // Points on a channel's curve, over all its pieces (for checks); -1 when not drawn.
    int pointCount(int channel) const;
    // Pieces the channel's curve is drawn in (one more for each gap shown).
    int pieceCount(int channel) const;

private:
    struct Curve {
        int channel = 0;
        bool right = false;
        std::vector<QLineSeries*> pieces;
    };
    QLineSeries* addPiece(Curve& curve, const QString& name);
    void fitValueAxis(QValueAxis* axis, const std::vector<int>& channels, const TrendData& data, std::size_t first,
                      std::size_t last);

    QChart* chart_;
    QDateTimeAxis* timeAxis_ = nullptr;
    QValueAxis* leftAxis_ = nullptr;
    QValueAxis* rightAxis_ = nullptr;
    TrendPanel panel_;
    std::vector<Curve> curves_;
    double t0_ = 0;
    double t1_ = 0;
    bool timeLabels_ = true;
};

} // namespace kvtt
