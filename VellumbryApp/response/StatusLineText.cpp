/*
 * Turns a response and its test results into the words of the status line, without touching a
 * widget. statusLineText makes the visible texts and their spoken names, and spokenStatus builds
 * its sentence from those same texts, so what is heard agrees with what is seen. The test summary
 * and the rate limit are separate, since each can be absent as a whole.
 */
#include "response/StatusLineText.h"

#include "widgets/TextFormats.h"

#include "tools/WebURL.h"
#include "transport/HTTPResponse.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

// Counts dropped events as received. With 10000 held and 5 dropped, a stream the user stopped
// reads "Stopped after 10005 events (newest 10000 kept)".
QString eventsText(const HTTPResponse& response, StreamEnd end)
{
    const std::size_t received = response.events.size() + response.droppedEvents;
    const QString count
        = QString::number(received) + (received == 1 ? QStringLiteral(" event") : QStringLiteral(" events"));
    QString text = count;
    if (end == StreamEnd::stoppedByUser && received == 0)
        text = QStringLiteral("Stopped before any event came");
    else if (end == StreamEnd::stoppedByUser)
        text = QStringLiteral("Stopped after ") + count;
    if (response.droppedEvents > 0)
        text += QStringLiteral(" (newest %1 kept)").arg(response.events.size());
    return text;
}

} // namespace

StatusLineText statusLineText(const HTTPResponse& response, StreamEnd end)
{
    StatusLineText text;
    const QString code = QString::number(response.status);
    const QString reason = QString::fromStdString(response.statusText);
    // HTTP/2 sends no reason phrase, so the bare code stands alone, without a trailing space.
    text.status = reason.isEmpty() ? code : code + QLatin1Char(' ') + reason;
    text.statusName = QStringLiteral("Status ") + code + QStringLiteral(", ") + reason;
    text.time = durationText(response.timing.total);
    text.timeName = QStringLiteral("Took ") + text.time;
    text.size = byteCountText(static_cast<std::int64_t>(response.body.size()));
    text.sizeName = QStringLiteral("Size ") + text.size;
    if (response.httpVersion)
        text.protocol = QString::fromStdString(*response.httpVersion).toUpper();
    if (response.isEventStream())
        text.events = eventsText(response, end);
    return text;
}

QString spokenStatus(const HTTPResponse& response, const std::vector<TestResult>& tests, StreamEnd end)
{
    const StatusLineText line = statusLineText(response, end);
    QStringList parts { line.status, line.time };
    if (line.events)
        parts << *line.events;
    QString sentence = parts.join(QStringLiteral(", "));
    if (tests.empty())
        return sentence;
    // Pointers into `tests`, good only while the caller's vector lives unchanged, which this call
    // does not outlast.
    std::vector<const TestResult*> failed;
    for (const TestResult& test : tests) {
        if (!test.passed)
            failed.push_back(&test);
    }
    sentence += QStringLiteral(", %1 of %2 %3 passed")
                    .arg(tests.size() - failed.size())
                    .arg(tests.size())
                    .arg(tests.size() == 1 ? QStringLiteral("test") : QStringLiteral("tests"));
    if (failed.empty())
        return sentence;
    // Only the first failed test is named. With three failed out of four the sentence ends: 1 of 4
    // tests passed; “first” and 2 more failed. The name is joined with +, so a "%1" inside it is
    // not taken for a place to fill.
    sentence += QStringLiteral("; \u201C") + QString::fromStdString(failed.front()->name) + QStringLiteral("\u201D");
    if (failed.size() > 1)
        sentence += QStringLiteral(" and %1 more").arg(failed.size() - 1);
    return sentence + QStringLiteral(" failed");
}

std::optional<TestsSummary> testsSummary(const std::vector<TestResult>& tests)
{
    if (tests.empty())
        return std::nullopt;
    const auto passed = std::count_if(tests.begin(), tests.end(), [](const TestResult& test) { return test.passed; });
    return TestsSummary { QStringLiteral("%1/%2 passed").arg(passed).arg(tests.size()),
        static_cast<std::size_t>(passed) == tests.size() };
}

// The book comes first because it can hold a newer reading for the host than this response
// carries. `now` matters only when the response itself is read.
std::optional<RateLimitReading> statusRateLimit(const HTTPResponse& response, const RateLimitBook& book, Instant now)
{
    if (!response.url)
        return std::nullopt;
    const std::string host = WebURL::host(*response.url);
    if (host.empty())
        return std::nullopt;
    if (auto kept = book.reading(host))
        return kept;
    return RateLimitReading::read(response, host, now);
}

} // namespace vellumbry::app
