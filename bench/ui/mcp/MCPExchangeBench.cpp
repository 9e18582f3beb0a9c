// 2,000 exchange-log entries appended to a session that the Exchange tab shows on screen, each
// in an event-loop turn of its own as the client's entries arrive (drawing happens in those
// turns as the display asks for it), against the same turns appending to a session alone beside
// an empty window. Also
// reports the longest turn: the main thread must never stall past a frame (16 ms).
#include "MCPSession.h"
#include "mcp/MCPExchangeView.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QListView>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellumbry;
using namespace vellumbry::app;

constexpr int entryCount = 2000;

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// What a connect and a few calls log: requests, their answers and notes, a few lines each.
std::vector<MCPLogEntry> entries()
{
    std::vector<MCPLogEntry> made;
    made.reserve(entryCount);
    for (int index = 0; index < entryCount; ++index) {
        const auto id = static_cast<double>(index);
        switch (index % 3) {
        case 0:
            made.emplace_back(MCPLogEntry::Direction::sent,
                Tree::object(
                    { { "jsonrpc", Tree::string("2.0") }, { "id", Tree(id) }, { "method", Tree::string("tools/call") },
                        { "params",
                            Tree::object({ { "name", Tree::string("echo") },
                                { "arguments", Tree::object({ { "message", Tree::string("hello") } }) } }) } }));
            break;
        case 1:
            made.emplace_back(MCPLogEntry::Direction::received,
                Tree::object({ { "jsonrpc", Tree::string("2.0") }, { "id", Tree(id) },
                    { "result",
                        Tree::object({ { "content",
                            Tree::array({ Tree::object({ { "type", Tree::string("text") },
                                { "text", Tree::string("Echo: hello") } }) }) } }) } }));
            break;
        default:
            made.emplace_back(MCPLogEntry::Direction::note, "A note of the client.", "note");
        }
    }
    return made;
}

bool shownOnDisplay(QWidget& window)
{
    const QDeadlineTimer deadline(5000);
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window.windowHandle() && window.windowHandle()->isExposed();
}

void settle()
{
    const QDeadlineTimer deadline(100);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

void MCPExchangeAppend2000(benchmark::State& state)
{
    const std::vector<MCPLogEntry> log = entries();
    double ours = 0;
    double peer = 0;
    double longest = 0;
    for (auto _ : state) {
        // The session alone, beside an empty window of the same size on screen (so that both
        // sides' event-loop turns also serve a display): the floor.
        {
            QWidget empty;
            empty.resize(700, 600);
            empty.show();
            if (!shownOnDisplay(empty)) {
                state.SkipWithError("no display: run under scripts/with-xvfb.sh");
                return;
            }
            settle();
            MCPSession alone;
            const auto start = Clock::now();
            for (const MCPLogEntry& entry : log) {
                alone.appendLog(entry);
                QCoreApplication::processEvents();
            }
            peer += seconds(Clock::now() - start);
        }
        // The same on screen.
        MCPSession shown;
        MCPExchangeView view(shown);
        view.resize(700, 600);
        view.show();
        if (!shownOnDisplay(view)) {
            state.SkipWithError("no display: run under scripts/with-xvfb.sh");
            return;
        }
        // Drawn once before, as a tab the user looks at has been: fonts and symbols are loaded.
        shown.appendLog(log.front());
        settle();
        shown.clearLog();
        settle();
        const auto start = Clock::now();
        for (const MCPLogEntry& entry : log) {
            const auto turn = Clock::now();
            shown.appendLog(entry);
            QCoreApplication::processEvents();
            longest = std::max(longest, seconds(Clock::now() - turn));
        }
        ours += seconds(Clock::now() - start);
        state.SetIterationTime(seconds(Clock::now() - start));
        if (view.list()->model()->rowCount() != entryCount) {
            state.SkipWithError("the list does not hold every entry");
            return;
        }
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["view_ms"] = ours / iterations * 1000;
    state.counters["session_ms"] = peer / iterations * 1000;
    // How many times the session alone the shown session costs, drawing included.
    state.counters["view/session"] = ours / peer;
    state.counters["longest_turn_ms"] = longest * 1000;
}
BENCHMARK(MCPExchangeAppend2000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
