#pragma once

#include "pipeline/ScriptState.h"
#include "tools/RateLimitBook.h"

#include <QString>

#include <optional>
#include <string>
#include <vector>

namespace vellumbry {
struct HTTPResponse;
}

namespace vellumbry::app {

// The texts of a response's status line.
struct StatusLineText {
    QString status; // "200 OK"
    QString statusName; // "Status 200, OK"
    QString time; // "85 ms"
    QString timeName; // "Took 85 ms"
    QString size; // "1.5 MB": the body as held, not what crossed the network
    QString sizeName; // "Size 1.5 MB"
    std::optional<QString> protocol; // "HTTP/1.1"
    // An event stream's count: "14 events", "Stopped after 14 events", with "(newest 10000 kept)"
    // when older ones were let go. None for any other response.
    std::optional<QString> events;
};

// How the event stream a response holds came to its end: the server ended it (or it is no
// stream), or the user stopped it.
enum class StreamEnd { byServer, stoppedByUser };

StatusLineText statusLineText(const HTTPResponse& response, StreamEnd end = StreamEnd::byServer);

// The status line as one sentence, what screen readers are told when a send ends with a
// response: "201 Created, 3 ms, 1 of 2 tests passed; “status is 200” failed". An event stream
// adds its count of events; the size is left to the line itself.
QString spokenStatus(const HTTPResponse& response, const std::vector<TestResult>& tests,
    StreamEnd end = StreamEnd::byServer);

// "3/4 passed"; none without results.
struct TestsSummary {
    QString text;
    bool allPassed = false;

    friend bool operator==(const TestsSummary&, const TestsSummary&) = default;
};
std::optional<TestsSummary> testsSummary(const std::vector<TestResult>& tests);

// The rate-limit reading the status line shows: the book's latest for the host of the response's
// URL, else one read from this response now; none when the response has no URL with a host.
std::optional<RateLimitReading> statusRateLimit(const HTTPResponse& response, const RateLimitBook& book, Instant now);

} // namespace vellumbry::app
