// BurstSheetOverhead: a burst of 500 requests, 20 at a time, to a local keep-alive server, run
// through the Quick Load Burst sheet on screen (progress shown, results drawn, the main thread
// taking every hand-over) against the same burst on the engine alone, in turns within one run.
// Reports the median wall time of each from start to summary, and the ratio; run_ms is the
// burst's own time inside the sheet.
#include "tools/burst/BurstView.h"

#include "KeepAliveServer.h"
#include "ui/WindowBench.h"

#include "widgets/platform/QtPlatform.h"

#include "AppModel.h"

#include "building/MemorySecretStore.h"
#include "storage/CollectionFiles.h"
#include "transport/CertificateVault.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDialog>
#include <QSlider>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <vector>

namespace {

using namespace vellumbry;
using namespace vellumbry::app;
using bench::waitUntil;
using Clock = std::chrono::steady_clock;

constexpr int count = 500;
constexpr int concurrency = 20;

// A collection folder with one request to the server, in a fresh temporary folder.
struct Fixture {
    explicit Fixture(const std::string& url)
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellumbry-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(folder / "api");
        CollectionFiles::saveCollectionFile(APICollection("Bench"), folder / "api");
        APIRequest request("ping.yml", "Ping", RequestKind::http, "GET", url);
        request.seq = 1;
        CollectionFiles::saveRequest(request, folder / "api");
    }
    ~Fixture()
    {
        std::error_code ignored; // a leftover temporary folder is not worth failing a benchmark for
        std::filesystem::remove_all(folder, ignored);
    }
    std::filesystem::path folder;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

void BurstSheetOverhead(benchmark::State& state)
{
    bench::KeepAliveServer server("/ping", "text/plain", "ok");
    Fixture fixture(server.url());
    QDialog window;
    AppModel model({ std::make_shared<Settings>(fixture.folder / "settings.json"),
        std::make_shared<MemorySecretStore>(), std::make_shared<MemoryCertificateVault>(),
        makeQtPlatform([&window] { return &window; }), fixture.folder / "data", fixture.folder / "Documents" });
    Workspace* workspace = model.openCollection(fixture.folder / "api", false);
    if (!workspace) {
        state.SkipWithError("the collection did not open");
        return;
    }
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* view = new BurstView(
        model, *workspace, "ping.yml", [] {}, &window);
    layout->addWidget(view);
    view->countSlider()->setValue(count);
    view->concurrencySlider()->setValue(concurrency);
    window.show();
    if (!waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }, 5000)) {
        state.SkipWithError("the sheet was not shown");
        return;
    }
    const std::optional<PreparedRequest> prepared = [&]() -> std::optional<PreparedRequest> {
        std::optional<AppModel::PrepareResult> result;
        model.prepareRequest(*workspace->collection().request("ping.yml"), *workspace, "Quick Load Burst",
            [&](AppModel::PrepareResult answer) { result = std::move(answer); });
        waitUntil([&] { return result.has_value(); }, 10000);
        if (!result || !std::holds_alternative<PreparedRequest>(*result))
            return std::nullopt;
        return std::get<PreparedRequest>(*result);
    }();
    if (!prepared) {
        state.SkipWithError("the request was not prepared");
        return;
    }
    HTTPClient& client = *model.runner()->client();

    std::vector<double> runTimes;
    const auto throughSheet = [&]() -> std::optional<double> {
        const auto start = Clock::now();
        view->start(*prepared);
        // The main thread waits for events, as the app's does, rather than spinning beside the burst.
        while (view->isRunning())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        if (!view->summary() || view->summary()->sentCount() != count)
            return std::nullopt;
        runTimes.push_back(view->summary()->elapsed);
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    const auto engineAlone = [&]() -> std::optional<double> {
        const auto start = Clock::now();
        const BurstSummary summary = Burst::run(*prepared, count, concurrency, client);
        if (summary.sentCount() != count)
            return std::nullopt;
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    // Warm both: connections, the results panel's first layout.
    engineAlone();
    throughSheet();

    std::vector<double> sheetTimes;
    std::vector<double> engineTimes;
    bool sheetFirst = true;
    for (auto _ : state) {
        std::optional<double> sheet;
        std::optional<double> engine;
        if (sheetFirst) {
            sheet = throughSheet();
            engine = engineAlone();
        } else {
            engine = engineAlone();
            sheet = throughSheet();
        }
        sheetFirst = !sheetFirst;
        if (!sheet || !engine) {
            state.SkipWithError("a burst did not get all its answers");
            return;
        }
        state.SetIterationTime(*sheet);
        sheetTimes.push_back(*sheet);
        engineTimes.push_back(*engine);
    }
    const double sheet = median(sheetTimes);
    const double engine = median(engineTimes);
    state.counters["sheet_ms"] = sheet * 1000;
    state.counters["engine_ms"] = engine * 1000;
    state.counters["run_ms"] = median(runTimes) * 1000;
    state.counters["sheet/engine"] = engine > 0 ? sheet / engine : 0;
}
BENCHMARK(BurstSheetOverhead)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

} // namespace
