#include "trend/TrendPicture.h"

#include "trend/QtTrendChart.h"

#include "common/AtomicFile.h"

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QImage>
#include <QLegend>
#include <QPainter>
#include <QBuffer>

#include <cstdlib>
#include <memory>

namespace kvtt {
namespace {

// Room beside the plot area for the value axis and for the legend.
constexpr int LeftRoom = 110;
constexpr int LegendRoom = 140;
constexpr int TitleRoom = 24;

// Qt's own warnings (fonts, runtime folder) are no concern of a command-line user.
void quiet(QtMsgType, const QMessageLogContext&, const QString&) {}

// The legend beside a panel: a stroke of each curve's colour and its name, in as many
// columns as the panel's height needs.
void drawLegend(QPainter& painter, const TrendPanel& panel, Language language, const QRect& area)
{
    const std::vector<int> channels = panel.channels();
    if (channels.empty())
        return;
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const int rowHeight = 15;
    const int rows = std::max(1, area.height() / rowHeight);
    const int columns = (static_cast<int>(channels.size()) + rows - 1) / rows;
    const int columnWidth = area.width() / columns;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const int row = static_cast<int>(i) % rows, column = static_cast<int>(i) / rows;
        const int x = area.left() + column * columnWidth, y = area.top() + row * rowHeight;
        painter.setPen(QPen(channelColour(channels[i]), 2));
        painter.drawLine(x, y + rowHeight / 2, x + 12, y + rowHeight / 2);
        painter.setPen(Qt::black);
        const QString name = QString::fromStdString(channelLabel(channels[i], language));
        painter.drawText(QRect(x + 16, y, columnWidth - 18, rowHeight), Qt::AlignLeft | Qt::AlignVCenter,
                         painter.fontMetrics().elidedText(name, Qt::ElideRight, columnWidth - 18));
    }
}

} // namespace

bool writeTrendPicture(const TrendData& data, const std::vector<TrendPanel>& panels, Language language,
                       const std::string& title, int width, int height, const std::string& path, std::string& error)
{
    if (data.empty() || panels.empty()) {
        error = "nothing to draw";
        return false;
    }
    if (width < LeftRoom + LegendRoom + 100 || height < TitleRoom + 60 * static_cast<int>(panels.size())) {
        error = "the picture is too small for " + std::to_string(panels.size()) + " panel(s)";
        return false;
    }
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    std::unique_ptr<QApplication> app;
    if (!QCoreApplication::instance()) {
        // Drawn off screen, whether or not a display is there.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "kvtt";
        static char* argv[] = {name, nullptr};
        app = std::make_unique<QApplication>(argc, argv);
    }

    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        const double t0 = data.time(0), t1 = data.time(data.size() - 1);
        int top = 0;
        if (!title.empty()) {
            QFont font = painter.font();
            font.setPixelSize(13);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(QRect(0, 0, width, TitleRoom), Qt::AlignCenter, QString::fromStdString(title));
            top = TitleRoom;
        }
        const int first = top;
        const int count = static_cast<int>(panels.size());
        for (int k = 0; k < count; ++k) {
            const int bottom = first + (height - first) * (k + 1) / count;
            const bool lowest = k + 1 == count;
            const TrendPanel& panel = panels[static_cast<std::size_t>(k)];
            auto* chart = new QChart;
            QChartView view; // owns the chart
            view.setChart(chart);
            view.setRenderHint(QPainter::Antialiasing);
            view.setFrameStyle(0);
            view.setBackgroundBrush(Qt::white);
            chart->setBackgroundVisible(false);
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.resize(width, bottom - top);
            view.show(); // lays the chart out at its size
            TrendChart trend(chart);
            // One time axis for the stack, labelled on the lowest panel.
            trend.setTimeLabelsVisible(lowest);
            trend.setPanel(panel, language);
            chart->legend()->hide();
            // The same plot area in every panel, so that their times line up.
            const QRect plot(LeftRoom, 12, width - LeftRoom - LegendRoom, bottom - top - 20 - (lowest ? 22 : 0));
            chart->setPlotArea(plot);
            trend.fill(data, t0, t1, plot.width());
            QCoreApplication::sendPostedEvents(); // the chart's layout follows its new axes
            static_cast<QWidget&>(view).render(&painter, QPoint(0, top));
            drawLegend(painter, panel, language, plot.translated(0, top).adjusted(plot.width() + 12, 0, LegendRoom - 4, 0));
            top = bottom;
        }
    }

    // Written like every file the tool writes: whole or not at all, and only over a regular file.
    QByteArray png;
    QBuffer buffer(&png);
    bool written = buffer.open(QIODevice::WriteOnly) && image.save(&buffer, "PNG");
    if (!written) {
        error = "cannot draw " + path;
    } else {
        FileWriteProblem problem;
        written = writeFileAtomically(path, std::string_view(png.constData(), static_cast<std::size_t>(png.size())),
                                      &problem);
        if (!written)
            error = fileWriteProblemText(problem, path, language);
    }
    app.reset();
    qInstallMessageHandler(previous);
    return written;
}

} // namespace kvtt
