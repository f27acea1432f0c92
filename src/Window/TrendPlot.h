#pragma once

#include "Trend/Trend.h"
#include "Window/TrendPlotFeed.h"

#include <qcustomplot.h>

#include <array>
#include <memory>

class FaultBand;

// The trend's plot: the lines against time with the temperatures on the left and the currents
// on the right, the fault band above sharing the time axis, each channel's faults shaded over
// the plot's height, and the legend under it with each channel's value beside its name. What it
// draws comes from a feed, handed over whole.
class TrendPlot : public QCustomPlot {
    Q_OBJECT
public:
    // The current axis: the whole of what an output drives, the 3.6 mA fault drop included.
    static constexpr double CURRENT_LOW_MA = 0.0;
    static constexpr double CURRENT_HIGH_MA = 24.0;
    // More points than this for each pixel column shown, and a line is drawn a pixel wide:
    // a wider pen's stroke costs far more and shows nothing more of them.
    static constexpr double DENSE_POINTS_PER_PX = 2.0;

    explicit TrendPlot(QWidget* parent = nullptr);
    ~TrendPlot() override;

    QCPAxisRect* plotRect() const { return m_main; }
    QCPAxisRect* faultBand() const { return m_band; }
    QCPAxis* timeAxis() const { return m_main->axis(QCPAxis::atBottom); }
    QCPAxis* bandTimeAxis() const { return m_band->axis(QCPAxis::atBottom); }
    QCPAxis* temperatureAxis() const { return m_main->axis(QCPAxis::atLeft); }
    QCPAxis* currentAxis() const { return m_main->axis(QCPAxis::atRight); }
    QCPGraph* line(int channel) const { return m_lines[channel]; }
    FaultBand* faultMarks(int channel) const { return m_marks[channel]; }
    FaultBand* faultShade(int channel) const { return m_shades[channel]; }

    // The feed drawn from now on; the lines and bands take its points at once.
    void setFeed(std::unique_ptr<TrendPlotFeed> feed);
    TrendPlotFeed& feed() { return *m_feed; }
    const TrendPlotFeed& feed() const { return *m_feed; }

    // Which channels show; those hidden leave the plot, the band and the legend.
    void showChannels(const std::array<bool, Trend::CHANNELS>& shown);
    bool shows(int channel) const { return m_shown[channel]; }
    // The legend's names with the value given (empty: none) beside each.
    void setLegendValues(const std::array<QString, Trend::CHANNELS>& values);
    // The temperature axis round the values shown, with some room.
    void fitTemperatureAxis();
    // The pens for how many points a pixel column has.
    void fitPens();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _wrapLegend();
    void _updateLegend();

    QCPAxisRect* m_main = nullptr;
    QCPAxisRect* m_band = nullptr;
    QCPAxis* m_shadeAxis = nullptr;
    std::unique_ptr<TrendPlotFeed> m_feed;
    std::array<QCPGraph*, Trend::CHANNELS> m_lines{};
    std::array<FaultBand*, Trend::CHANNELS> m_marks{};
    std::array<FaultBand*, Trend::CHANNELS> m_shades{};
    std::array<bool, Trend::CHANNELS> m_shown{};
    std::array<QString, Trend::CHANNELS> m_values;
    int m_legendItems = -1;
};
