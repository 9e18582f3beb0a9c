/*
 * Computes what the timing view shows, with no widgets involved. timingChart lays the phases end
 * to end in seconds, and bar turns one of them into a position only when a width is known, so a
 * resize needs no new chart. timingFacts is independent of both and lists the facts in the order
 * they are shown.
 */
#include "response/TimingChart.h"

#include "widgets/TextFormats.h"

#include "transport/HTTPResponse.h"

#include <algorithm>

namespace vellumbry::app {

// With a scale of 0.5 s and a width of 200, a phase from 0.1 s lasting 0.2 s gets x 40 and width
// 80; one lasting 0.001 s would get 0.4 and is drawn 2 wide.
TimingChart::Bar TimingChart::bar(const Phase& phase, double width) const
{
    return Bar { phase.start * width / scale, std::max(phase.seconds * width / scale, 2.0) };
}

TimingChart timingChart(const Timing& timing)
{
    TimingChart chart;
    double start = 0;
    for (const auto& [label, seconds] : timing.phases()) {
        const QString duration = durationText(seconds);
        const QString name = QString::fromStdString(label);
        chart.phases.push_back({ name, start, seconds, duration, name + QStringLiteral(", ") + duration });
        start += seconds;
    }
    // A total longer than the phases' sum leaves empty room after the last bar. The millisecond
    // keeps `bar` from dividing by zero when no time was measured.
    chart.scale = std::max({ start, timing.total, 0.001 });
    return chart;
}

std::vector<TimingFact> timingFacts(const HTTPResponse& response)
{
    std::vector<TimingFact> facts;
    facts.push_back({ QStringLiteral("Total"), durationText(response.timing.total) });
    if (response.timing.reusedConnection)
        facts.push_back({ QStringLiteral("Connection"), QStringLiteral("Reused") });
    if (response.httpVersion)
        facts.push_back({ QStringLiteral("Protocol"), QString::fromStdString(*response.httpVersion).toUpper() });
    if (response.remoteAddress)
        facts.push_back({ QStringLiteral("Address"), QString::fromStdString(*response.remoteAddress), true });
    const auto bodyBytes = static_cast<std::int64_t>(response.body.size());
    facts.push_back({ QStringLiteral("Body"), byteCountText(bodyBytes) });
    if (response.transferredBytes && *response.transferredBytes != bodyBytes)
        facts.push_back({ QStringLiteral("Over the network"), byteCountText(*response.transferredBytes) });
    if (response.headerBytes)
        facts.push_back({ QStringLiteral("Headers"), byteCountText(*response.headerBytes) });
    if (response.redirects >= 1)
        facts.push_back({ QStringLiteral("Redirects"), QString::number(response.redirects) });
    return facts;
}

} // namespace vellumbry::app
