// A 2.9 MB JSON response in the Body tab: from setting the response to the coloured body on
// screen, against QPlainTextEdit::setPlainText of the same pretty text; the pretty printer alone
// against RapidJSON's PrettyWriter; the longest stall of the main thread meanwhile; and the memory
// the shown body adds.
#include "response/BodyTextView.h"
#include "response/BodyView.h"
#include "response/PrettyJSON.h"

#include "ui/WindowBench.h"

#include "transport/HTTPResponse.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTimer>
#include <QWindow>

#include <benchmark/benchmark.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/reader.h>
#include <rapidjson/stringbuffer.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellumbry;
using namespace vellumbry::app;
using namespace bench;

// A minified JSON array of user records, as an API answers, of about `size` bytes.
std::string jsonBody(std::size_t size)
{
    std::string json = "[";
    for (int index = 0; json.size() < size; ++index) {
        json += index ? "," : "";
        json += R"({"id":)" + std::to_string(index) + R"(,"name":"user )" + std::to_string(index) + R"(","email":"user)"
            + std::to_string(index) + R"(@example.com","active":)" + (index % 3 ? "true" : "false") + R"(,"score":)"
            + std::to_string(index * 7 % 1000) + R"(.25,"tags":["api","v2"],"manager":null})";
    }
    return json + "]";
}

std::shared_ptr<const HTTPResponse> jsonResponse(const std::string& body)
{
    HTTPResponse response(200);
    response.headers = { { "Content-Type", "application/json; charset=utf-8" } };
    response.body = body;
    return std::make_shared<const HTTPResponse>(std::move(response));
}

// Sets the response and runs the event loop until its coloured text is drawn.
bool showBody(BodyView& view, std::shared_ptr<const HTTPResponse> response)
{
    view.setResponse(std::move(response));
    const QDeadlineTimer deadline(30000);
    while ((view.isRendering() || !view.shownShape()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
    view.textView()->viewport()->repaint();
    return !view.isRendering() && view.textView()->drawnColourAt(4).has_value();
}

void ResponseBody2_9MB(benchmark::State& state)
{
    BenchApp app;
    const std::string body = jsonBody(2'900'000);
    const auto pretty = prettyJSON(body);
    const QString prettyText = QString::fromStdString(pretty->text());

    QWidget window;
    auto* view = new BodyView(*app.model, &window);
    view->setGeometry(0, 0, 700, 600);
    auto* plain = new QPlainTextEdit(&window);
    plain->setReadOnly(true);
    plain->setGeometry(710, 0, 700, 600);
    plain->setFont(view->textView()->font());
    window.resize(1410, 600);
    window.show();
    if (!shownOnDisplay(window)) {
        state.SkipWithError("no display: run under scripts/with-xvfb.sh");
        return;
    }
    // A first small body, so fonts and glyphs are loaded before the measurement, as in a window
    // that has shown a response before.
    showBody(*view, jsonResponse(R"({"warm":[1,2]})"));
    plain->setPlainText(QStringLiteral("{}"));
    plain->viewport()->repaint();
    settle(100);

    Watchdog watchdog;
    double ours = 0;
    double peer = 0;
    qint64 stall = 0;
    for (auto _ : state) {
        auto response = jsonResponse(body);
        watchdog.start();
        const auto start = Clock::now();
        const bool coloured = showBody(*view, std::move(response));
        const auto shown = Clock::now();
        stall = std::max(stall, watchdog.stop());
        plain->setPlainText(prettyText);
        plain->viewport()->repaint();
        const auto peerShown = Clock::now();
        if (!coloured || view->textView()->text().text() != pretty->text()) {
            state.SkipWithError("the body was not shown coloured, or not as the pretty text");
            break;
        }
        ours += seconds(shown - start);
        peer += seconds(peerShown - shown);
        state.SetIterationTime(seconds(shown - start));
        plain->clear();
        settle(20);
    }
    if (ours <= 0 || peer <= 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["body_ms"] = ours / iterations * 1000;
    state.counters["setPlainText_ms"] = peer / iterations * 1000;
    state.counters["body/setPlainText"] = ours / peer; // goal: bench/goals.json
    state.counters["longest_stall_ms"] = static_cast<double>(stall); // goal: bench/goals.json
}
BENCHMARK(ResponseBody2_9MB)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);

// The pretty printer with its colours, alone, against RapidJSON reading the same text into its
// PrettyWriter (indent two blanks, the same layout).
void ResponseBodyTokenizer(benchmark::State& state)
{
    const std::string body = jsonBody(2'900'000);
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        auto pretty = prettyJSON(body);
        const auto printed = Clock::now();
        rapidjson::StringBuffer buffer;
        buffer.Reserve(body.size() * 2);
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer(buffer);
        writer.SetIndent(' ', 2);
        rapidjson::Reader reader;
        rapidjson::StringStream stream(body.c_str());
        const bool parsed = !reader.Parse<rapidjson::kParseFullPrecisionFlag>(stream, writer).IsError();
        const auto peerPrinted = Clock::now();
        if (!pretty || !parsed) {
            state.SkipWithError("the body did not print");
            break;
        }
        benchmark::DoNotOptimize(pretty);
        benchmark::DoNotOptimize(buffer.GetString());
        ours += seconds(printed - start);
        peer += seconds(peerPrinted - printed);
        state.SetIterationTime(seconds(printed - start));
    }
    if (ours <= 0 || peer <= 0)
        return;
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_ms"] = ours / iterations * 1000;
    state.counters["rapidjson_ms"] = peer / iterations * 1000;
    state.counters["ours/rapidjson"] = ours / peer; // goal: bench/goals.json
}
BENCHMARK(ResponseBodyTokenizer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// Resident memory, in bytes.
std::int64_t residentBytes()
{
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE);
}

// What showing a 2.9 MB JSON body adds to the process, beyond the response that holds the body.
void ResponseBodyRSS(benchmark::State& state)
{
    BenchApp app;
    const std::string body = jsonBody(2'900'000);
    QWidget window;
    auto* view = new BodyView(*app.model, &window);
    window.resize(700, 600);
    view->resize(700, 600);
    window.show();
    if (!shownOnDisplay(window)) {
        state.SkipWithError("no display: run under scripts/with-xvfb.sh");
        return;
    }
    // A first small body, so the view's fonts and caches exist before the measurement.
    showBody(*view, jsonResponse(R"({"warm":[1,2]})"));
    settle(100);
    std::int64_t added = 0;
    for (auto _ : state) {
        auto response = jsonResponse(body);
        // From a heap that holds no freed pages, as the view leaves it after a large body.
        malloc_trim(0);
        const std::int64_t before = residentBytes();
        if (!showBody(*view, std::move(response))) {
            state.SkipWithError("the body was not shown");
            break;
        }
        settle(50);
        added = residentBytes() - before;
    }
    state.counters["body_MB"] = static_cast<double>(body.size()) / 1e6;
    state.counters["added_MB"] = static_cast<double>(added) / 1e6;
    state.counters["added/body"] = static_cast<double>(added) / static_cast<double>(body.size()); // target: at most 6
}
BENCHMARK(ResponseBodyRSS)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
