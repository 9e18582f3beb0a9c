// The response viewer's decisions, without a window: tabs, the status line, the timing chart,
// the rows of the lists, the error view's remedies and the history entry's rebuilt response.
#include "response/ErrorText.h"
#include "response/HistoryText.h"
#include "response/PaneContent.h"
#include "response/ResponseRows.h"
#include "response/ResponseTabs.h"
#include "response/StatusLineText.h"
#include "response/TimingChart.h"

#include "RunState.h"
#include "Settings.h"
#include "Workspace.h"
#include "widgets/Colors.h"

#include "pipeline/HistoryEntry.h"
#include "support/TempDir.h"

#include <QPalette>

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

// Builds a status 200 response for tests that care only about headers and body. Both are taken by
// value and moved in, so callers can pass braced lists. The url, timing and protocol are not
// touched here; a test that needs one sets it afterwards, as the rate limit test does with the
// url.
HTTPResponse responseWith(std::vector<Header> headers, std::string body = {})
{
    HTTPResponse response(200);
    response.headers = std::move(headers);
    response.body = std::move(body);
    return response;
}

TEST(ResponseRules, statusLineReadsCodeReasonTimeSizeAndProtocolAtTheirEdges)
{
    struct Case {
        int status;
        SRGB colour;
    };
    const SRGB green { 0.10F, 0.46F, 0.18F };
    const SRGB blue { 0.0F, 0.36F, 0.78F };
    const SRGB orange { 0.62F, 0.28F, 0.0F };
    const SRGB red { 0.75F, 0.12F, 0.10F };
    // The values sit on both sides of each boundary: 299 is still green and 300 already blue, 399
    // blue and 400 orange, 499 orange and 500 red. Codes outside the usual range, 99 and 600 here,
    // must come out red too.
    for (const Case& expected : std::vector<Case> { { 99, red }, { 200, green }, { 299, green }, { 300, blue },
             { 399, blue }, { 400, orange }, { 499, orange }, { 500, red }, { 600, red } }) {
        // The colour is resolved against a default palette and compared with literal values, so a
        // changed shade has to be changed in this test as well.
        EXPECT_EQ(statusColor(expected.status).resolve(QPalette()), expected.colour.color()) << expected.status;
    }

    struct Duration {
        double seconds;
        const char* text;
    };
    // The unit is chosen from the unrounded seconds, and rounding comes after. 0.9996 s is under
    // one second, so it stays in milliseconds and 999.6 rounds to "1000 ms", while 1.0 switches to
    // seconds with two decimals. Halves round up: 0.0005 s is 0.5 ms and reads "1 ms".
    for (const Duration& expected : std::vector<Duration> { { 0.0004, "0 ms" }, { 0.0005, "1 ms" }, { 0.085, "85 ms" },
             { 0.5, "500 ms" }, { 0.9995, "1000 ms" }, { 0.9996, "1000 ms" }, { 1.0, "1.00 s" }, { 1.25, "1.25 s" } }) {
        HTTPResponse response(200);
        response.timing.total = expected.seconds;
        const StatusLineText text = statusLineText(response);
        EXPECT_EQ(text.time.toStdString(), expected.text) << expected.seconds;
        // The accessible name must carry the same duration as the visible text, so what is heard
        // and what is seen cannot drift apart.
        EXPECT_EQ(text.timeName.toStdString(), std::string("Took ") + expected.text);
    }

    // No statusText is assigned, so the reason "Not Found" has to follow from the code 404 alone.
    HTTPResponse response(404);
    // 1500 bytes must read "2 KB": counted in thousands that is 1.5, which rounds to 2. Counting
    // in 1024s would give 1.46 and round to 1.
    response.body = std::string(1500, 'x');
    response.httpVersion = "http/1.1";
    const StatusLineText text = statusLineText(response);
    EXPECT_EQ(text.status, "404 Not Found");
    EXPECT_EQ(text.statusName, "Status 404, Not Found");
    EXPECT_EQ(text.size, "2 KB");
    EXPECT_EQ(text.sizeName, "Size 2 KB");
    EXPECT_EQ(text.protocol, "HTTP/1.1");
    // Without an httpVersion there is no protocol text at all, which is different from an empty
    // one.
    EXPECT_EQ(statusLineText(HTTPResponse(200)).protocol, std::nullopt);
}

TEST(ResponseRules, anEventStreamsCountSaysWhetherItWasStoppedAndWhatWasKept)
{
    struct Case {
        std::size_t kept;
        std::size_t dropped;
        bool stopped;
        const char* text;
    };
    // The count is what came, not what was kept: 10000 kept and 2345 dropped read as 12345. The
    // note about the newest ones appears only when something was dropped, and stopping before the
    // first event has its own wording instead of "after 0 events".
    const std::vector<Case> cases {
        { 1, 0, false, "1 event" },
        { 14, 0, false, "14 events" },
        { 14, 0, true, "Stopped after 14 events" },
        { 0, 0, true, "Stopped before any event came" },
        { 10000, 2345, false, "12345 events (newest 10000 kept)" },
        { 10000, 5, true, "Stopped after 10005 events (newest 10000 kept)" },
    };
    for (const Case& expected : cases) {
        HTTPResponse stream(200);
        // The charset parameter is there on purpose: the type must be recognised as an event
        // stream with parameters following it.
        stream.headers = { { "Content-Type", "text/event-stream; charset=utf-8" } };
        // Default events are enough, because only their number enters the text.
        stream.events.resize(expected.kept);
        stream.droppedEvents = expected.dropped;
        const StreamEnd end = expected.stopped ? StreamEnd::stoppedByUser : StreamEnd::byServer;
        EXPECT_EQ(statusLineText(stream, end).events, QString::fromUtf8(expected.text)) << expected.text;
    }
    // How a stream ended has no meaning for an ordinary response, so the stoppedByUser argument
    // must not produce an event text here.
    EXPECT_EQ(statusLineText(HTTPResponse(200), StreamEnd::stoppedByUser).events, std::nullopt) << "not a stream";
}

TEST(ResponseRules, testsSummaryCountsPassesAndIsGreenOnlyWhenAllPassed)
{
    // No tests means no summary, not "0/0 passed" in green.
    EXPECT_EQ(testsSummary({}), std::nullopt);
    const std::vector<TestResult> allPassed(4, TestResult("t", true));
    EXPECT_EQ(testsSummary(allPassed), (TestsSummary { "4/4 passed", true }));
    std::vector<TestResult> oneFailed = allPassed;
    oneFailed[2].passed = false;
    EXPECT_EQ(testsSummary(oneFailed), (TestsSummary { "3/4 passed", false }));
}

TEST(ResponseRules, tabsOfferedPerOutcomeWithCountsAndTheFallbackWhenTheChoiceIsNotOffered)
{
    using enum ResponseTab;
    const std::vector<TestResult> noTests;
    const std::vector<TestResult> twoTests { TestResult("a", true), TestResult("b", false) };
    const std::vector<LogLine> noLogs;
    const std::vector<LogLine> twoLogs { LogLine("log", "one"), LogLine("warn", "two") };
    const std::vector<std::string> noErrors;
    const std::vector<std::string> oneError { "TypeError" };
    const HTTPResponse plain = responseWith({ { "Content-Type", "application/json" } });
    // The header name is in lower case and the value in mixed case, so the stream is found only if
    // both comparisons ignore case.
    const HTTPResponse stream = responseWith({ { "content-type", "Text/Event-Stream; charset=utf-8" } });
    const HTTPResponse noHeaders = responseWith({});

    struct Case {
        const char* name;
        ResponseTabsInput input;
        std::vector<ResponseTab> offered;
    };
    // Up to the last row, each one changes a single input of the plain case, which shows every
    // optional tab's condition alone. Skipped scripts bring the Tests tab even with no results,
    // and a script error brings the Console even with no log lines. The last row fixes the order
    // when all six are offered.
    const std::vector<Case> cases {
        { "plain", { plain, noTests, noLogs, noErrors, false }, { body, headers, timing } },
        { "stream", { stream, noTests, noLogs, noErrors, false }, { body, events, headers, timing } },
        { "tests", { plain, twoTests, noLogs, noErrors, false }, { body, headers, timing, tests } },
        { "skipped scripts", { plain, noTests, noLogs, noErrors, true }, { body, headers, timing, tests } },
        { "logs", { plain, noTests, twoLogs, noErrors, false }, { body, headers, timing, console } },
        { "script error", { plain, noTests, noLogs, oneError, false }, { body, headers, timing, console } },
        { "everything", { stream, twoTests, twoLogs, oneError, true },
            { body, events, headers, timing, tests, console } },
    };
    for (const Case& expected : cases)
        EXPECT_EQ(offeredTabs(expected.input), expected.offered) << expected.name;

    // The choice is shown when offered; otherwise Events for a stream, else Body.
    EXPECT_EQ(shownTab(tests, offeredTabs(cases[0].input), plain), body);
    // The indexes point into the table above: 0 is the plain response, 1 the stream, 2 the one
    // with tests. A row added to the table must go after these three, or these checks use the
    // wrong input.
    EXPECT_EQ(shownTab(tests, offeredTabs(cases[1].input), stream), events);
    EXPECT_EQ(shownTab(tests, offeredTabs(cases[2].input), plain), tests);
    EXPECT_EQ(shownTab(headers, offeredTabs(cases[1].input), stream), headers);

    const ResponseTabsInput counted { stream, twoTests, twoLogs, oneError, false };
    // The console counts script errors along with log lines: two lines and one error make 3.
    EXPECT_EQ(tabCount(console, counted), 3);
    EXPECT_EQ(tabCount(headers, counted), 1);
    // Zero is a real count: Headers and Events report 0 when they are empty, whereas the tabs in
    // the loop below have no count at all and give nullopt.
    EXPECT_EQ(tabCount(headers, { noHeaders, noTests, noLogs, noErrors, false }), 0);
    EXPECT_EQ(tabCount(events, counted), 0);
    for (ResponseTab uncounted : { body, timing, tests })
        EXPECT_EQ(tabCount(uncounted, counted), std::nullopt);
    EXPECT_EQ(tabTitle(console), "Console");
}

TEST(ResponseRules, thePaneShowsSendingUntilTheFirstEventThenTheResponseTheErrorOrThePrompt)
{
    // One state is carried through the whole test and nothing is cleared between steps, so each
    // check also shows precedence: a response wins over the error still set, and running wins over
    // both.
    RunState state;
    EXPECT_EQ(paneContent(state), PaneContent::empty);
    state.error = "Could not connect";
    EXPECT_EQ(paneContent(state), PaneContent::error);
    state.response = HTTPResponse(200);
    EXPECT_EQ(paneContent(state), PaneContent::response);
    state.running = true;
    EXPECT_EQ(paneContent(state), PaneContent::sending);
    // The run is still going and the old response is still set; the first live event alone moves
    // the pane from sending to streaming.
    state.liveEvents.add(SSEEvent());
    EXPECT_EQ(paneContent(state), PaneContent::streaming);
}

TEST(ResponseRules, theRateLimitBadgeNeedsAHostAndPrefersTheBooksReading)
{
    // A fixed instant serves both for recording and for reading, so the result does not depend on
    // the clock.
    const Instant now(std::chrono::seconds(1'700'000'000));
    RateLimitBook book;
    HTTPResponse response = responseWith({ { "X-RateLimit-Limit", "60" }, { "X-RateLimit-Remaining", "7" } });
    // The headers carry a limit, but without a url there is no host to attribute it to. The file
    // URL below parses and still has no host, so it gives nothing either.
    EXPECT_EQ(statusRateLimit(response, book, now), std::nullopt);
    response.url = "file:///no/host";
    EXPECT_EQ(statusRateLimit(response, book, now), std::nullopt);

    response.url = "https://API.example.com/items";
    // The book is still empty, so the reading comes from the response's own headers: 7 remaining.
    const auto fromResponse = statusRateLimit(response, book, now);
    ASSERT_TRUE(fromResponse.has_value());
    EXPECT_EQ(fromResponse->windows.at(0).remaining, 7);

    // The book is filled under the lower-case host while the response's URL spells it
    // "API.example.com", so the lookup has to ignore case. Its 59 then replaces the 7 that the
    // response itself still carries.
    book.record(
        responseWith({ { "X-RateLimit-Limit", "60" }, { "X-RateLimit-Remaining", "59" } }), "api.example.com", now);
    EXPECT_EQ(statusRateLimit(response, book, now)->windows.at(0).remaining, 59);
}

TEST(ResponseRules, theWaterfallScalesToTheLongerOfPhasesAndTotalWithBarsNeverUnderTwoPoints)
{
    // The phases add up to 0.3 s and the total is 0.5 s, so the total sets the scale. Wait runs
    // from 0.2 to 0.3 s; on a width of 100 its bar ends at 0.3 / 0.5 * 100 = 60.
    Timing timing;
    timing.dns = 0.1;
    timing.connect = 0.1;
    timing.wait = 0.1;
    timing.total = 0.5;
    TimingChart chart = timingChart(timing);
    EXPECT_DOUBLE_EQ(chart.scale, 0.5);
    ASSERT_EQ(chart.phases.size(), 3u);
    EXPECT_EQ(chart.phases[2].label, "Wait");
    EXPECT_EQ(chart.phases[2].accessibleName, "Wait, 100 ms");
    const TimingChart::Bar last = chart.bar(chart.phases[2], 100);
    EXPECT_NEAR(last.x + last.width, 60, 1e-9);

    // Now the phases' 0.3 s exceeds the total of 0.2 s. The scale must follow the phases, or the
    // last bar would run past the edge; with it, Wait ends exactly at the full width of 300. The
    // comparison allows a tolerance because adding 0.1 three times is not exact.
    timing.total = 0.2;
    chart = timingChart(timing);
    EXPECT_NEAR(chart.scale, 0.3, 1e-12);
    EXPECT_NEAR(chart.bar(chart.phases[2], 300).x + chart.bar(chart.phases[2], 300).width, 300, 1e-9);

    // With no time at all the scale stays at 0.001 s, which keeps the bars from dividing by zero.
    // Each bar then starts at 0 and gets the minimum width of 2, so a phase measured as 0 is still
    // visible.
    Timing zeros;
    zeros.dns = 0;
    zeros.send = 0;
    chart = timingChart(zeros);
    EXPECT_DOUBLE_EQ(chart.scale, 0.001);
    for (const auto& phase : chart.phases)
        EXPECT_EQ(chart.bar(phase, 400), (TimingChart::Bar { 0, 2 }));

    // A reused connection measures no look-up, connect or handshake.
    Timing reused;
    reused.send = 0.001;
    reused.wait = 0.02;
    reused.download = 0.003;
    reused.total = 0.024;
    reused.reusedConnection = true;
    std::vector<QString> labels;
    for (const auto& phase : timingChart(reused).phases)
        labels.push_back(phase.label);
    // Phases left unset are omitted altogether rather than drawn as zero, and the rest keep the
    // order in which they happen.
    EXPECT_EQ(labels, (std::vector<QString> { "Send", "Wait", "Download" }));
}

TEST(ResponseRules, timingFactsShowOnlyWhatTheResponseMeasured)
{
    HTTPResponse response(200);
    response.body = std::string(2000, 'x');
    response.timing.total = 1.5;
    // Joins label and value into one string per fact, so a single comparison checks presence,
    // order and wording together.
    const auto labels = [](const std::vector<TimingFact>& facts) {
        std::vector<std::string> found;
        for (const TimingFact& fact : facts)
            found.push_back(fact.label.toStdString() + "=" + fact.value.toStdString());
        return found;
    };
    // Only the total and the body size are known, so facts that were not measured leave no row
    // behind, not even an empty one.
    EXPECT_EQ(labels(timingFacts(response)), (std::vector<std::string> { "Total=1.50 s", "Body=2 KB" }));

    response.timing.reusedConnection = true;
    response.httpVersion = "h2";
    response.remoteAddress = "127.0.0.1:8080";
    // As many bytes travelled as the body holds, so a row for the network size would only repeat
    // the Body row and is left out. Zero redirects are left out likewise.
    response.transferredBytes = 2000;
    response.headerBytes = 310;
    response.redirects = 0;
    EXPECT_EQ(labels(timingFacts(response)),
        (std::vector<std::string> { "Total=1.50 s", "Connection=Reused", "Protocol=H2", "Address=127.0.0.1:8080",
            "Body=2 KB", "Headers=310 bytes" }));
    // Index 3 is the Address row in the list just checked.
    EXPECT_TRUE(timingFacts(response)[3].selectable);

    response.transferredBytes = 700; // compressed on the way
    response.redirects = 2;
    // 700 bytes travelled for a body of 2000, so the sizes differ and the network row appears at
    // index 5, right after Body at 4. Redirects come last.
    const auto shown = labels(timingFacts(response));
    EXPECT_EQ(shown[5], "Over the network=700 bytes");
    EXPECT_EQ(shown.back(), "Redirects=2");
}

TEST(ResponseRules, headerRowsAndTheirCopyKeepTextsAsTheyCame)
{
    // The second value holds both a colon and a line break, the two separators of the copied text.
    // It must come through without being split, escaped or trimmed.
    const std::vector<Header> headers { { "Content-Type", "text/plain" }, { "X-Note", "a: b\nc" } };
    // Lines are joined by a line break with none after the last, so copying one header gives one
    // line and copying none gives an empty text.
    EXPECT_EQ(allHeadersText(headers), "Content-Type: text/plain\nX-Note: a: b\nc");
    EXPECT_EQ(allHeadersText({}), "");
    const ListRow row = headerRow(headers[1]);
    EXPECT_EQ(row.label->text, "X-Note");
    EXPECT_EQ(row.labelWidth, 190);
    EXPECT_EQ(row.texts.at(0).text, "a: b\nc");
    EXPECT_EQ(row.texts.at(0).color, ThemeColor::secondaryText());
}

TEST(ResponseRules, testRowsAreMarkedAndLabelledWithTheirMessage)
{
    const ListRow passed = testRow(TestResult("status is 200", true));
    EXPECT_EQ(passed.accessibleName, "Passed: status is 200");
    EXPECT_EQ(passed.symbol, (RowSymbol { "checkmark.circle.fill", successColor }));
    // Without a message the row has just the test's name; an empty second text would leave a blank
    // line.
    EXPECT_EQ(passed.texts.size(), 1u);

    const ListRow failed = testRow(TestResult("has id", false, "expected undefined to exist"));
    EXPECT_EQ(failed.accessibleName, "Failed: has id, expected undefined to exist");
    EXPECT_EQ(failed.symbol, (RowSymbol { "xmark.circle.fill", errorColor }));
    ASSERT_EQ(failed.texts.size(), 2u);
    EXPECT_EQ(failed.texts[1].style, TextStyle::callout);

    // The second text depends on there being a message, not on failure: a passed test with one
    // shows it too.
    EXPECT_EQ(testRow(TestResult("slow", true, "took 2 s")).texts.size(), 2u);
}

TEST(ResponseRules, consoleShowsScriptErrorsFirstThenLinesColouredByTheirExactLevel)
{
    // Levels are matched exactly, so "Error" with a capital is treated as a plain line. The empty
    // "info" line still has to get a row of its own.
    const std::vector<LogLine> logs { LogLine("log", "first"), LogLine("warn", "careful"), LogLine("error", "broke"),
        LogLine("Error", "not quite"), LogLine("info", "") };
    const std::vector<ListRow> rows = consoleRows(logs, { "ReferenceError: x is not defined" });
    // One script error and five log lines make six rows; an empty message drops none.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0].texts[0].text, "ReferenceError: x is not defined");
    EXPECT_EQ(rows[0].symbol, (RowSymbol { "exclamationmark.octagon", errorColor }));
    EXPECT_EQ(rows[0].texts[0].color, errorColor);

    struct Expected {
        ThemeColor color;
        const char* label;
    };
    // Warnings and errors are set apart visually by colour, so their accessible names say the
    // level in words. Plain lines get no prefix.
    const std::vector<Expected> expected { { ThemeColor::text(), "first" }, { warningColor, "Warning: careful" },
        { errorColor, "Error: broke" }, { ThemeColor::text(), "not quite" }, { ThemeColor::text(), "" } };
    for (std::size_t index = 0; index < expected.size(); ++index) {
        // Row 0 is the script error, so log line n is at row n + 1.
        const ListRow& row = rows[index + 1];
        EXPECT_EQ(row.texts.at(0).color, expected[index].color) << index;
        EXPECT_EQ(row.accessibleName, expected[index].label) << index;
        EXPECT_EQ(row.texts.at(0).style, TextStyle::code);
        EXPECT_FALSE(row.symbol.has_value());
    }
}

TEST(ResponseRules, eventAndSocketRowsShowTypeIdTimeAndKind)
{
    SSEEvent event("update", "{\"n\":1}\nsecond line", std::nullopt, std::nullopt, std::chrono::system_clock::now());
    ListRow row = eventRow(event, QLocale(QLocale::C));
    ASSERT_EQ(row.heading.size(), 1u);
    EXPECT_EQ(row.heading[0].text, "update");
    EXPECT_EQ(row.texts.at(0).text, "{\"n\":1}\nsecond line");
    // An id that is present but empty counts as none: the heading keeps only the event type, with
    // no bare "id" after it.
    event.lastEventID = "";
    EXPECT_EQ(eventRow(event).heading.size(), 1u);
    event.lastEventID = "42";
    row = eventRow(event);
    ASSERT_EQ(row.heading.size(), 2u);
    EXPECT_EQ(row.heading[1].text, "id 42");
    // The time changes with every run, so only its presence is checked, here and for the socket
    // rows below.
    EXPECT_TRUE(row.headingEnd.has_value());

    struct Kind {
        WSEvent::Kind kind;
        std::string_view symbol;
        const char* word;
    };
    for (const Kind& kind : std::vector<Kind> { { WSEvent::Kind::connected, "link", "Connected" },
             { WSEvent::Kind::sent, "arrow.up.circle.fill", "Sent" },
             { WSEvent::Kind::received, "arrow.down.circle.fill", "Received" },
             { WSEvent::Kind::closed, "xmark.circle", "Closed" },
             { WSEvent::Kind::error, "exclamationmark.triangle.fill", "Error" } }) {
        const ListRow socket = socketEventRow(WSEvent(kind.kind, "hello"));
        EXPECT_EQ(socket.symbol->name, kind.symbol);
        EXPECT_EQ(socket.accessibleName.toStdString(), std::string(kind.word) + ": hello");
        EXPECT_TRUE(socket.end.has_value());
    }
}

TEST(ResponseRules, unresolvedNamesAreNamedInOrderAndTheOnlyRemedyIsChoosingTheFileAgain)
{
    EXPECT_EQ(unresolvedSentence({ "baseUrl", "token" }),
        "No value for {{baseUrl}}, {{token}}. Set it in the environment, the collection\u2019s settings or Secrets.");
    EXPECT_EQ(unresolvedSentence({ "token" }),
        "No value for {{token}}. Set it in the environment, the collection\u2019s settings or Secrets.");
    // Names are listed as given, neither sorted nor merged, so a name passed twice is named twice.
    EXPECT_EQ(unresolvedSentence({ "b", "a", "b" }),
        "No value for {{b}}, {{a}}, {{b}}. Set it in the environment, the collection\u2019s settings or Secrets.");

    // Declared first so that it is destroyed last, after the settings and workspaces whose paths
    // lie inside it.
    testing::TempDir home;
    Settings settings(home / "settings.json");
    APICollection writable("API");
    APICollection bru("Old");
    bru.format = CollectionFormat::bru;
    Workspace open(home / "api", writable, "api", settings);
    Workspace readOnly(home / "old", bru, "old", settings);

    // The first flag simply follows the argument. The second also needs a workspace whose
    // collection can be changed: the bru one and a null workspace both leave it false, so a null
    // pointer must be accepted.
    EXPECT_EQ(errorRemedies(false, &open), (ErrorRemedies {}));
    EXPECT_EQ(errorRemedies(true, &open), (ErrorRemedies { true, true }));
    EXPECT_EQ(errorRemedies(true, &readOnly), (ErrorRemedies { true, false }));
    EXPECT_EQ(errorRemedies(true, nullptr), (ErrorRemedies { true, false }));
}

TEST(ResponseRules, aHistoryEntryIsRebuiltFromWhatTheHistoryKeeps)
{
    HistoryEntry entry;
    entry.request = APIRequest("a.yml", "List users", RequestKind::http, "post", "https://example.com");
    entry.url = "https://example.com/users";
    entry.status = 201;
    entry.duration = 0.25;
    // The names are out of alphabetical order and differ in case, so the comparison below fails if
    // rebuilding sorts or normalises them.
    entry.responseHeaders = { { "b-header", "2" }, { "A-Header", "1" } };
    entry.responseBody = "{\"ok\":true}";
    entry.date = 0;
    entry.collectionName = "Shop";

    EXPECT_EQ(historyMethodLabel(entry), "POST");
    EXPECT_EQ(historyOutcome(entry), HistoryOutcome::response);
    const HTTPResponse response = rebuiltResponse(entry);
    // The entry holds only the number 201; the reason text is worked out from it again.
    EXPECT_EQ(response.statusText, "Created");
    EXPECT_EQ(response.headers, entry.responseHeaders);
    EXPECT_EQ(response.body, entry.responseBody);
    EXPECT_EQ(response.timing.total, 0.25);
    // The history keeps one duration, so the total is known but no phases may be made up from it.
    EXPECT_TRUE(response.timing.phases().empty());
    // These stay unset instead of being filled with guesses. That includes the url, although the
    // entry itself has one.
    EXPECT_FALSE(response.url || response.httpVersion || response.transferredBytes || response.remoteAddress);

    const QStringList parts = historyContextParts(entry, QLocale(QLocale::C));
    ASSERT_EQ(parts.size(), 2);
    // The separating dot belongs to the part itself, so when the collection name is missing the
    // dot goes with it and a single part remains.
    EXPECT_EQ(parts[1], "\u00B7 Shop");
    entry.collectionName.reset();
    EXPECT_EQ(historyContextParts(entry).size(), 1);

    // A status decides for a response, so it has to be cleared before the error can count. With
    // both gone the outcome is nothing, whatever headers and body the entry still holds.
    entry.status.reset();
    entry.error = "The server went away.";
    EXPECT_EQ(historyOutcome(entry), HistoryOutcome::error);
    entry.error.reset();
    EXPECT_EQ(historyOutcome(entry), HistoryOutcome::nothing);
    EXPECT_EQ(nothingCameBackText(entry), "Nothing came back.");
    // The request's method is still "post"; for these kinds the label comes from the kind instead.
    entry.request.kind = RequestKind::websocket;
    EXPECT_EQ(nothingCameBackText(entry), "A WebSocket connection.");
    EXPECT_EQ(historyMethodLabel(entry), "WS");
    entry.request.kind = RequestKind::graphql;
    EXPECT_EQ(historyMethodLabel(entry), "GQL");
    entry.request.kind = RequestKind::mcp;
    EXPECT_EQ(historyMethodLabel(entry), "MCP");
}

} // namespace
} // namespace vellumbry::app
