// A tool result of 5 MB of text, from the call to the text drawn on the Result tab: the peer MCP
// server echoes the text back over standard input and output, the session takes the result and
// the tab shows it in the response body's view. Reports the longest stall of the main thread
// meanwhile (its goal is in bench/goals.json), against the same call with the session alone.
#include "MCPSession.h"
#include "mcp/MCPResultView.h"
#include "response/BodyTextView.h"
#include "response/ResponseViews.h"
#include "widgets/ViewRegistry.h"

#include "support/ProgramPath.h"
#include "ui/WindowBench.h"

#include "transport/HTTPClient.h"

#include <QApplication>
#include <QDeadlineTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellumbry;
using namespace vellumbry::app;
using namespace bench;

// Lines of a log, as a tool that reads a file answers, of about `size` bytes.
std::string logText(std::size_t size)
{
    std::string text;
    for (int line = 0; text.size() < size; ++line)
        text += "2026-03-01T12:00:" + std::to_string(line % 60) + "Z request " + std::to_string(line) + " served in "
            + std::to_string(line % 97) + " ms by worker " + std::to_string(line % 8) + "\n";
    return text;
}

// The text the Result tab's large view shows, once it is there.
const BodyTextView* shownText(const QWidget& view)
{
    const BodyTextView* text = view.findChild<BodyTextView*>();
    return text && !text->text().isEmpty() ? text : nullptr;
}

void MCPResult5MB(benchmark::State& state)
{
    const auto node = testing::programOnPath("node");
    const std::filesystem::path peers = std::filesystem::path(VELLUMBRY_PEERS) / "mcp";
    if (!node || !std::filesystem::exists(peers / "node_modules")) {
        state.SkipWithError("Node.js or the MCP peers are missing: run scripts/setup.sh");
        return;
    }
    BenchApp app;
    ViewRegistry views;
    registerResponseViews(views);
    const ViewContext context { *app.model, views };
    MCPSession session;
    MCPConnection connection;
    connection.transport = MCPTransport::stdio;
    connection.executable = *node;
    connection.arguments = { (peers / "server.mjs").string(), "stdio" };
    connection.environment = { { "PATH", "/usr/local/bin:/usr/bin:/bin" } };
    session.connect(connection, std::make_shared<HTTPClient>(), {});
    if (!waitUntil([&] { return session.status() != MCPSession::Status::connecting && !session.busy(); }, 30000)
        || session.status() != MCPSession::Status::connected) {
        state.SkipWithError("the peer server did not connect");
        return;
    }

    // The Result tab on screen; beside it, while the session runs alone, an empty window of the
    // same size, so that both sides' event-loop turns also serve a display.
    QWidget window;
    window.resize(700, 600);
    window.show();
    if (!shownOnDisplay(window)) {
        state.SkipWithError("no display: run under scripts/with-xvfb.sh");
        return;
    }
    const auto makeView = [&] {
        auto* view = new MCPResultView(
            session, &window, [&context](std::function<std::string()> text, const QString& label, QWidget* parent) {
                return context.views.makeLargeText(context, std::move(text), label, parent);
            });
        view->setGeometry(0, 0, 700, 600);
        view->show();
        return view;
    };
    // The call's arguments are made before a measurement starts: a 5 MB argument is this
    // benchmark's way to get a 5 MB result back, not something a person types.
    const auto echo = [](const std::string& text) {
        return MCPSession::callToolOperation("echo", Tree::object({ { "text", Tree::string(text) } }));
    };
    const auto waitForTheAnswer = [&] { return waitUntil([&] { return !session.busy(); }, 60000); };
    const auto callAndWait = [&](const std::string& text) {
        session.run("echo", echo(text));
        return waitForTheAnswer();
    };
    // A first small result on screen, so fonts and glyphs are loaded before the measurement.
    {
        const std::unique_ptr<MCPResultView> view(makeView());
        callAndWait("warm");
        settle(100);
    }

    const std::string text = logText(5'000'000);
    Watchdog watchdog;
    double ours = 0;
    double alone = 0;
    qint64 stall = 0;
    qint64 floor = 0;
    for (auto _ : state) {
        // The session alone: the call, the answer's parsing and the model taking the result.
        MCPSession::Operation call = echo(text + "\n");
        session.clearLog();
        settle(50);
        watchdog.start();
        auto start = Clock::now();
        session.run("echo", std::move(call));
        const bool answered = waitForTheAnswer();
        alone += seconds(Clock::now() - start);
        floor = std::max(floor, watchdog.stop());
        callAndWait("small again");

        // The same with the Result tab on screen, until the text is drawn.
        const std::unique_ptr<MCPResultView> view(makeView());
        call = echo(text);
        session.clearLog();
        settle(50);
        watchdog.start();
        start = Clock::now();
        session.run("echo", std::move(call));
        const bool shown = waitUntil(
            [&] {
                const BodyTextView* shownView = shownText(*view);
                return shownView && shownView->text().size() == text.size();
            },
            60000);
        if (shown)
            view->findChild<BodyTextView*>()->viewport()->repaint();
        const auto end = Clock::now();
        stall = std::max(stall, watchdog.stop());
        // Plain text has no colour runs: laid out is drawn.
        if (!answered || !shown || !view->findChild<BodyTextView*>()->isLaidOut(0)) {
            state.SkipWithError("the result was not drawn on the Result tab");
            break;
        }
        ours += seconds(end - start);
        state.SetIterationTime(seconds(end - start));
        callAndWait("small again");
        settle(50);
    }
    session.disconnect();
    if (ours <= 0 || alone <= 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["call_to_drawn_ms"] = ours / iterations * 1000;
    state.counters["session_alone_ms"] = alone / iterations * 1000;
    state.counters["longest_stall_ms"] = static_cast<double>(stall); // goal: bench/goals.json
    // The same watchdog while the session runs the call with no view: what the machine and the
    // model stall anyway.
    state.counters["session_alone_stall_ms"] = static_cast<double>(floor);
}
BENCHMARK(MCPResult5MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace
