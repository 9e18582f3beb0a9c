#pragma once

#include "response/TimingChart.h"

#include "widgets/ReadableArea.h"

namespace vellumbry {
struct HTTPResponse;
}

namespace vellumbry::app {

// The Timing tab: the phases of the exchange as a waterfall of bars on one time scale, and under
// it the facts of the connection.
class TimingView : public ReadableArea {
    Q_OBJECT
public:
    explicit TimingView(const HTTPResponse& response, QWidget* parent = nullptr);

    const TimingChart& chart() const { return chart_; }

private:
    TimingChart chart_;
};

// The area of one phase's bar: the bar where the chart puts it within the area's width.
class TimingBar : public QWidget {
    Q_OBJECT
public:
    TimingBar(const TimingChart& chart, TimingChart::Phase phase, QWidget* parent = nullptr);

    // The bar's rectangle at the area's current width.
    QRectF barRect() const;
    QSize sizeHint() const override { return { 120, 14 }; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const TimingChart& chart_;
    TimingChart::Phase phase_;
};

} // namespace vellumbry::app
