// One key typed at the end of the URL of a request with 50 query rows, on the request screen
// shown with its Params tab: the rows derived again, the model updated, the tabs, the rows
// table and the field brought up to date and painted. The peer is the URL/rows sync alone
// (URLText::syncParams) on the same edit, in the same run. Its goal is in bench/goals.json.

#include "request/RequestScreen.h"
#include "request/RequestViews.h"
#include "request/URLBar.h"
#include "widgets/ViewRegistry.h"
#include "widgets/platform/QtPlatform.h"

#include "AppModel.h"

#include "building/MemorySecretStore.h"
#include "building/URLText.h"
#include "storage/CollectionFiles.h"
#include "transport/CertificateVault.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

namespace {

using namespace vellumbry;
using namespace vellumbry::app;
using Clock = std::chrono::steady_clock;

// A collection folder with one request of 50 query rows, in a fresh temporary folder.
struct Fixture {
    Fixture()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellumbry-bench-XXXXXX").string();
        folder = ::mkdtemp(pattern.data());
        std::filesystem::create_directories(folder / "api");
        CollectionFiles::saveCollectionFile(APICollection("Bench"), folder / "api");
        APIRequest request("rows.yml", "Rows", RequestKind::http, "GET", "https://api.example.test/items");
        std::string url = request.url;
        for (int index = 0; index < 50; ++index) {
            const std::string name = "p" + std::to_string(index);
            const std::string value = "value" + std::to_string(index);
            url += (index == 0 ? "?" : "&") + name + "=" + value;
            request.params.push_back(Param(name, value));
        }
        request.url = url;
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

// The time this thread has spent running: a key's cost on the main thread, whatever else the
// machine was busy with meanwhile.
double threadSeconds()
{
    timespec now {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

void type(QWidget* field, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(field, &release);
}

void URLBarKeystroke(benchmark::State& state)
{
    Fixture fixture;
    QWidget window;
    AppModel model({ std::make_shared<Settings>(fixture.folder / "settings.json"),
        std::make_shared<MemorySecretStore>(), std::make_shared<MemoryCertificateVault>(),
        makeQtPlatform([&window] { return &window; }), fixture.folder / "data", fixture.folder / "Documents" });
    Workspace* workspace = model.openCollection(fixture.folder / "api", false);
    if (!workspace) {
        state.SkipWithError("the collection did not open");
        return;
    }
    model.setRequestTab(RequestTab::params);
    ViewRegistry views;
    registerRequestViews(views);
    const ViewContext context { model, views };
    window.resize(1050, 760);
    auto* screen = new RequestScreen(context, *workspace, "rows.yml", std::make_shared<URLFocus>(), &window);
    screen->setGeometry(0, 0, 1050, 760);
    window.show();
    QApplication::processEvents();
    QLineEdit* field = screen->urlBar()->addressField();
    field->setFocus();
    field->end(false);

    // A letter and then its removal, so the URL keeps its length from key to key.
    bool typeLetter = true;
    const auto typeOneKey = [&] {
        if (typeLetter)
            type(field, Qt::Key_X, QStringLiteral("x"));
        else
            type(field, Qt::Key_Backspace, QString());
        typeLetter = !typeLetter;
        QApplication::processEvents(); // the repaint the key caused
    };
    // The first keys fill caches once (glyphs, the field's undo stack, the rows' layout).
    for (int warmUp = 0; warmUp < 8; ++warmUp)
        typeOneKey();

    double ours = 0;
    double sync = 0;
    double slowestWall = 0;
    double slowestMainThread = 0;
    for (auto _ : state) {
        const APIRequest before = model.request("rows.yml", *workspace);
        const auto start = Clock::now();
        const double startCPU = threadSeconds();
        typeOneKey();
        const double mainThread = threadSeconds() - startCPU;
        const double key = std::chrono::duration<double>(Clock::now() - start).count();
        const std::string after = model.request("rows.yml", *workspace).url;
        if (after == before.url) {
            state.SkipWithError("the key did not reach the model");
            break;
        }

        const auto syncStart = Clock::now();
        benchmark::DoNotOptimize(URLText::syncParams(after, before.url, before.params));
        sync += std::chrono::duration<double>(Clock::now() - syncStart).count();

        state.SetIterationTime(key);
        ours += key;
        slowestWall = std::max(slowestWall, key);
        slowestMainThread = std::max(slowestMainThread, mainThread);
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["ours_us_per_key"] = ours / iterations * 1e6;
    state.counters["sync_alone_us"] = sync / iterations * 1e6;
    state.counters["ours/sync_alone"] = ours / sync;
    // The target is about the main thread's own work; the wall time also holds whatever else the
    // machine ran meanwhile.
    state.counters["slowest_key_main_thread_ms"] = slowestMainThread * 1e3;
    state.counters["slowest_key_wall_ms"] = slowestWall * 1e3;
    state.counters["target_ms"] = 16;
    if (slowestMainThread * 1e3 > 16)
        state.SkipWithError("a key took over 16 ms on the main thread");
}
BENCHMARK(URLBarKeystroke)->UseManualTime()->Iterations(400)->Unit(benchmark::kMicrosecond);

} // namespace
