// The shell's start-up against the floor window: the time from the process start to the first
// frame of the main window, and the resident memory two seconds after it. Run under Xvfb.
#include "ShellFloor.h"

#include "model/APICollection.h"
#include "pipeline/History.h"
#include "storage/CollectionFiles.h"
#include "transport/HTTPResponse.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A home for the app: a remembered 2,000-request collection and a 500-entry history.
class ShellHome {
public:
    ShellHome()
    {
        // mkdtemp writes the folder's final name over the six X's, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/vellumbry-shell-bench-XXXXXX";
        root_ = ::mkdtemp(pattern);
        for (const char* folder : { "config/vellumbry", "data/vellumbry/History", "cache", "runtime" })
            fs::create_directories(root_ / folder);
        // The XDG base directory rules want the runtime folder open to its owner alone, whatever
        // the umask left on it.
        fs::permissions(root_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path collection = root_ / "Big API";
        fs::create_directories(collection);
        vellumbry::CollectionFiles::saveCollectionFile(vellumbry::APICollection("Big API"), collection);
        vellumbry::History history;
        for (int folder = 0; folder < 20; ++folder) {
            const std::string folderID = "Folder " + std::to_string(folder);
            vellumbry::APIFolder made(folderID, folderID, {});
            vellumbry::CollectionFiles::saveFolder(made, collection);
            // Names run on across folders, so folder 3 with index 7 gives "Request 307", while seq
            // starts again at 1 in each folder.
            for (int index = 0; index < 100; ++index) {
                const std::string name = "Request " + std::to_string(folder * 100 + index);
                vellumbry::APIRequest request(folderID + "/" + name + ".yml", name, vellumbry::RequestKind::http, "GET",
                    "https://api.example.test/items/" + std::to_string(index) + "?page={{page}}");
                request.seq = index + 1;
                vellumbry::CollectionFiles::saveRequest(request, collection);
                // The size is checked before each add, so later requests go to the collection
                // without a history entry.
                if (history.entries.size() < 500) {
                    vellumbry::HTTPResponse response(200);
                    response.body = std::string(2000, 'x');
                    history.add(vellumbry::HistoryEntry(std::chrono::system_clock::now(), request, "Big API",
                        std::nullopt, request.url, response, std::nullopt));
                }
            }
        }
        history.save(root_ / "data/vellumbry/History/history.json");
        // The bookmark is the collection's plain path, which exists only under this run's
        // temporary root.
        const QJsonObject settings { { "collectionBookmarks",
            QJsonArray { QJsonObject { { "bookmark", QString::fromStdString(collection.string()) } } } } };
        // The stream is a temporary, closed at the end of this statement, so the settings are on
        // disk before a program can start.
        std::ofstream(root_ / "config/vellumbry/settings.json") << QJsonDocument(settings).toJson().toStdString();
    }
    ~ShellHome() { fs::remove_all(root_); }

    QProcessEnvironment environment() const
    {
        // Starting from the caller's environment keeps DISPLAY, which the xcb platform set below
        // needs to reach the X server.
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("XDG_CONFIG_HOME", QString::fromStdString((root_ / "config").string()));
        environment.insert("XDG_DATA_HOME", QString::fromStdString((root_ / "data").string()));
        environment.insert("XDG_CACHE_HOME", QString::fromStdString((root_ / "cache").string()));
        environment.insert("XDG_RUNTIME_DIR", QString::fromStdString((root_ / "runtime").string()));
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("VELLUMBRY_REPORT_FIRST_FRAME", "1");
        return environment;
    }

private:
    fs::path root_;
};

// Built on the first call and then shared by both benchmarks, so the collection is written once
// per run; its destructor removes the folder at normal exit.
const ShellHome& home()
{
    static const ShellHome made;
    return made;
}

// One start of a program: how long until its first frame, and its resident memory a while after.
struct Start {
    double firstFrameMilliseconds = 0;
    double residentMegabytes = 0;
};

// Reads the VmRSS line, which the kernel gives in kB: "VmRSS: 51200 kB" becomes 50, as stod skips
// the leading blanks and stops at the unit. Without such a line, or when the process is gone, the
// answer is empty.
std::optional<double> residentMegabytes(qint64 pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmRSS:", 0) == 0)
            return std::stod(line.substr(6)) / 1024;
    }
    return std::nullopt;
}

std::optional<Start> start(const QString& program, const QStringList& arguments, std::chrono::milliseconds settle)
{
    QProcess process;
    process.setProcessEnvironment(home().environment());
    // waitForReadyRead watches only the current read channel, and the first-frame line is awaited
    // on standard error.
    process.setReadChannel(QProcess::StandardError);
    // The clock starts after home() has been used for the environment, so building the home never
    // counts as start-up time.
    const auto began = Clock::now();
    process.start(program, arguments);
    QByteArray said;
    // A read may end in the middle of the line, so the output is gathered: "first fr" and then
    // "ame\n" still match. The 30 seconds limit each wait for more output, not the whole start.
    while (!said.contains("first frame\n")) {
        if (!process.waitForReadyRead(30000))
            return std::nullopt;
        said += process.readAllStandardError();
    }
    Start measured;
    measured.firstFrameMilliseconds = std::chrono::duration<double, std::milli>(Clock::now() - began).count();
    std::this_thread::sleep_for(settle);
    // Memory has to be read before the signal, while the process still has its entry in /proc; an
    // unreadable value counts as 0.
    measured.residentMegabytes = residentMegabytes(process.processId()).value_or(0);
    ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
    // Waiting for the exit keeps this program from running into the next measured start.
    process.waitForFinished(20000);
    return measured;
}

std::optional<Start> startApp(std::chrono::milliseconds settle)
{
    return start(QStringLiteral(VELLUMBRY_APP_BINARY), {}, settle);
}

std::optional<Start> startFloor(std::chrono::milliseconds settle)
{
    // The floor is this same benchmark executable, started again with the flag that selects its
    // bare window.
    return start(QCoreApplication::applicationFilePath(), { QString::fromLatin1(bench::floorWindowFlag) }, settle);
}

// Takes a copy, so sorting leaves the caller's order alone. The list must not be empty; 31 values
// give the one at index 15, and an even count gives the upper of the middle two.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void ShellFirstFrame(benchmark::State& state)
{
    home();
    std::vector<double> ours;
    std::vector<double> floor;
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        // Taken in pairs, which of the two starts first taking turns, so that a busy spell of the
        // machine falls on both alike; the ratio is the median of the pairs' own ratios.
        std::optional<Start> app;
        std::optional<Start> least;
        if (oursFirst) {
            app = startApp(0ms);
            least = startFloor(0ms);
        } else {
            least = startFloor(0ms);
            app = startApp(0ms);
        }
        oursFirst = !oursFirst;
        if (!app || !least) {
            state.SkipWithError("a window showed no first frame");
            return;
        }
        ours.push_back(app->firstFrameMilliseconds);
        floor.push_back(least->firstFrameMilliseconds);
        // Dividing within the pair matters: app times 100, 200, 300 over floor times 100, 50, 60
        // give ratios 1, 4 and 5, median 4, while the medians divided give about 3.3.
        ratios.push_back(app->firstFrameMilliseconds / least->firstFrameMilliseconds);
        state.SetIterationTime(app->firstFrameMilliseconds / 1000);
    }
    state.counters["ours_ms"] = median(ours);
    state.counters["floor_ms"] = median(floor);
    state.counters["ours/floor"] = median(ratios);
}
BENCHMARK(ShellFirstFrame)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(31);

void ShellIdleRSS(benchmark::State& state)
{
    home();
    std::vector<double> ours;
    std::vector<double> floor;
    for (auto _ : state) {
        const auto app = startApp(2s);
        const auto least = startFloor(2s);
        if (!app || !least) {
            state.SkipWithError("a window showed no first frame");
            return;
        }
        ours.push_back(app->residentMegabytes);
        floor.push_back(least->residentMegabytes);
        // The reported time is just the fixed settling time; the results of this benchmark are its
        // memory counters.
        state.SetIterationTime(2);
    }
    state.counters["ours_MB"] = median(ours);
    state.counters["floor_MB"] = median(floor);
    state.counters["ours-floor_MB"] = median(ours) - median(floor);
}
BENCHMARK(ShellIdleRSS)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
