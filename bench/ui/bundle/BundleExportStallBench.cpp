// Opening the bundle export window on a 20,000-file server folder until its file list shows,
// against `find <folder> -type f` listing the same folder, in the same run; and the longest gap
// a 1 ms timer on the main thread sees from the window's showing until then (the window must
// stay responsive while the folder is read in the background).
#include "bundle/MCPBExportView.h"
#include "bundle/MCPBFilesView.h"
#include "model/Platform.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using namespace vellumbry;
using namespace vellumbry::app;

double milliseconds(Clock::duration duration)
{
    return std::chrono::duration<double, std::milli>(duration).count();
}

// A Node.js server with 20,000 files under node_modules, made once per run.
std::filesystem::path serverFolder()
{
    const auto folder = std::filesystem::temp_directory_path() / "vellumbry-bench-bundle-20000";
    const auto made = folder.string() + ".made";
    if (std::filesystem::exists(made))
        return folder;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "server");
    std::ofstream(folder / "package.json") << R"({"name": "weather", "version": "1.0.0", "main": "server/index.js"})";
    std::ofstream(folder / "server/index.js") << "console.log(1);\n";
    for (int index = 0; index < 20000; ++index) {
        const auto package = folder / "node_modules" / ("p" + std::to_string(index / 500));
        if (index % 500 == 0)
            std::filesystem::create_directories(package);
        std::ofstream(package / ("f" + std::to_string(index) + ".js")) << "module.exports = 1;\n";
    }
    std::ofstream(made) << "";
    return folder;
}

class NoDialogs final : public Dialogs {
public:
    std::optional<std::filesystem::path> chooseFolder(const OpenPanelOptions&) override { return {}; }
    std::optional<std::filesystem::path> chooseNewFolder(const std::string&, const std::string&, const std::string&) override
    {
        return {};
    }
    std::optional<std::filesystem::path> chooseFile(const OpenFilePanelOptions&) override { return {}; }
    std::optional<std::filesystem::path> chooseSaveFile(const SavePanelOptions&) override { return {}; }
    bool confirm(const std::string&, const std::string&, const std::string&, const std::string&) override { return false; }
    std::optional<std::size_t> ask(
        const std::string&, const std::string&, const std::vector<std::string>&, std::size_t = 0) override
    {
        return {};
    }
};

class NoDesktop final : public Desktop {
public:
    void copyText(const std::string&) override { }
    void reveal(const std::filesystem::path&) override { }
    bool openURL(const std::string&) override { return true; }
    void announce(const std::string&) override { }
};

void BundleExportStall(benchmark::State& state)
{
    const auto folder = serverFolder();
    std::vector<double> ours;
    std::vector<double> peer;
    double worstGap = 0;
    double firstGap = -1;  // the window's first opening in this process pays for what later ones find ready
    double laterGap = 0;
    for (auto _ : state) {
        // The watchdog: a 1 ms timer on the main thread, noting the longest time between ticks.
        QTimer watchdog;
        watchdog.setInterval(1);
        Clock::time_point last = Clock::now();
        double gap = 0;
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            const auto now = Clock::now();
            gap = std::max(gap, milliseconds(now - last));
            last = now;
        });
        watchdog.start();
        const auto start = Clock::now();
        last = start;
        MCPBExportView view(folder, std::make_shared<NoDialogs>(), std::make_shared<NoDesktop>(), [] {});
        view.show();
        // The stall that matters is the one while the folder is read: from the window standing.
        last = Clock::now();
        const QDeadlineTimer deadline(120000);
        while (view.isReading() && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        const auto shown = Clock::now();
        // The list shows once the window has drawn what the load brought: that drawing is
        // main-thread work of the opening too.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        watchdog.stop();
        if (view.isReading() || !view.filesView()->summary().contains(QStringLiteral("20002 files"))) {
            state.SkipWithError("the file list did not show the folder");
            break;
        }
        QProcess find;
        const auto findStart = Clock::now();
        find.start(QStringLiteral("find"), { QString::fromStdString(folder.string()), QStringLiteral("-type"), QStringLiteral("f") });
        find.waitForFinished(120000);
        (void)find.readAllStandardOutput();
        const auto found = Clock::now();
        ours.push_back(milliseconds(shown - start));
        peer.push_back(milliseconds(found - findStart));
        worstGap = std::max(worstGap, gap);
        if (firstGap < 0)
            firstGap = gap;
        else
            laterGap = std::max(laterGap, gap);
        state.SetIterationTime(milliseconds(shown - start) / 1000);
    }
    if (ours.empty() || peer.empty())
        return;
    // Medians of rounds taken in turns: a busy machine sways them less than means.
    const auto median = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        return values[values.size() / 2];
    };
    state.counters["window_ms"] = median(ours);
    state.counters["find_ms"] = median(peer);
    state.counters["window/find"] = median(ours) / median(peer);
    // The first opening included.
    state.counters["main_gap_ms"] = worstGap;
    state.counters["first_open_gap_ms"] = firstGap;
    state.counters["later_gap_ms"] = laterGap;
}
BENCHMARK(BundleExportStall)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace
