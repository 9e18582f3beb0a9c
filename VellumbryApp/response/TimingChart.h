#pragma once

#include <QString>

#include <vector>

namespace vellumbry {
struct HTTPResponse;
struct Timing;
} // namespace vellumbry

namespace vellumbry::app {

// The waterfall of a response's phases on one time scale: each phase starts where the one before
// it ends, and the scale is the longest of the phases' sum, the total time and a millisecond.
struct TimingChart {
    struct Phase {
        QString label; // "DNS", "Connect", … as the transport names them
        double start = 0; // seconds
        double seconds = 0;
        QString duration; // "85 ms"
        QString accessibleName; // "DNS, 85 ms"

        friend bool operator==(const Phase&, const Phase&) = default;
    };

    double scale = 0.001;
    std::vector<Phase> phases;

    // A phase's bar within an area `width` wide: where it starts and how wide it is, never
    // narrower than 2.
    struct Bar {
        double x = 0;
        double width = 0;

        friend bool operator==(const Bar&, const Bar&) = default;
    };
    Bar bar(const Phase& phase, double width) const;

    friend bool operator==(const TimingChart&, const TimingChart&) = default;
};

TimingChart timingChart(const Timing& timing);

// One line of the facts under the waterfall.
struct TimingFact {
    QString label;
    QString value;
    bool selectable = false;

    friend bool operator==(const TimingFact&, const TimingFact&) = default;
};

// Total and Body always; Connection "Reused", Protocol, Address, Over the network (when it differs
// from the body), Headers and Redirects only when the response has them.
std::vector<TimingFact> timingFacts(const HTTPResponse& response);

} // namespace vellumbry::app
