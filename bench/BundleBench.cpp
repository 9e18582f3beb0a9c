// Packing a server folder of 5,000 files (60 MB, shaped like a Node.js server with its
// node_modules) into a bundle, next to `zip -r -6` of the same folder in the same run.
// Target: under 2 s with deflate. Then 70,000 tiny files (more than the classic ZIP format
// counts), also next to zip, and one file of 400 MB, whose peak memory must stay far below its
// size (it is read in pieces while it is written).

#include "bundle/BundlePacker.h"

#include "BenchSupport.h"

#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <spawn.h>
#include <string>
#include <vector>

// Passed to posix_spawnp below, so that zip runs with this process's environment.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;
namespace fs = std::filesystem;

constexpr std::size_t fileCount = 5000;
// 60 MiB, which is 62,914,560 bytes; the generated sizes are scaled towards this sum.
constexpr std::size_t totalBytes = 60u << 20;

// A xorshift generator with a fixed start, so repeated runs of one build pack the same data and
// their times can be compared. The state must not be zero: shifts and XORs would keep it there for
// good.
struct Random {
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    std::uint64_t next()
    {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    }
    // Gives 0 to bound - 1, so bound must be above zero. The slight bias of the remainder doesn't
    // matter for test data.
    std::size_t below(std::size_t bound) { return static_cast<std::size_t>(next() % bound); }
};

// JavaScript-like text: statements of a few common shapes over a few thousand identifiers, so
// it deflates at about the speed and ratio of the code in node_modules.
std::string sourcePool(Random& random, std::size_t bytes)
{
    // Each name gets 3 to 10 lowercase letters, as below(8) gives 0 to 7.
    std::vector<std::string> identifiers(3000);
    for (std::string& identifier : identifiers) {
        const std::size_t length = 3 + random.below(8);
        for (std::size_t index = 0; index < length; ++index)
            identifier.push_back(static_cast<char>('a' + random.below(26)));
    }
    const auto any = [&]() -> const std::string& { return identifiers[random.below(identifiers.size())]; };
    std::string out;
    // The loop ends only after the statement that reaches the limit, so the text may run a little
    // past `bytes`; the extra room is for that overshoot.
    out.reserve(bytes + 256);
    while (out.size() < bytes) {
        const std::string a = any();
        const std::string b = any();
        const std::string c = any();
        switch (random.below(8)) {
        case 0:
            out += "function " + a + "(" + b + ", " + c + ") {\n  return " + b + "." + any() + "(" + c + ", "
                + std::to_string(random.below(100000)) + ");\n}\n";
            break;
        case 1:
            out += "const " + a + " = require('" + b + "/" + c + "');\n";
            break;
        case 2:
            out += "  if (" + a + " === undefined || " + a + " === null) {\n    throw new TypeError('" + b
                + " must be a " + c + "');\n  }\n";
            break;
        case 3:
            out += "  for (let i = 0; i < " + a + ".length; i++) {\n    " + b + ".push(" + a + "[i]." + c + ");\n  }\n";
            break;
        case 4:
            out += "module.exports." + a + " = " + a + ";\n";
            break;
        case 5:
            out += "  this." + a + " = options." + a + " !== undefined ? options." + a + " : "
                + std::to_string(random.below(100000)) + ";\n";
            break;
        case 6:
            out += "/**\n * " + a + " the " + b + " of " + c + ".\n * @param {" + any() + "} " + b + "\n */\n";
            break;
        default:
            out += "  " + a + ": function (" + b + ") { return this." + c + "." + any() + "(" + b + "); },\n";
            break;
        }
    }
    return out;
}

// Makes a uniquely named folder with "server" for the input and "out" for the archives. They are
// siblings so that an archive never becomes part of the folder being packed. The caller has to
// remove the whole tree.
fs::path temporaryFolder()
{
    // mkdtemp replaces the six X in place, so the string must be writable and holds the real path
    // afterwards.
    std::string pattern = (fs::temp_directory_path() / "vellumbry-bundle-bench-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        std::abort();
    fs::create_directories(fs::path(pattern) / "server");
    fs::create_directories(fs::path(pattern) / "out");
    return pattern;
}

// The folder is made once per process and removed at exit.
class GeneratedServer {
public:
    // Draws all the sizes first, because the scale needs their sum, and then writes the files.
    // Text files are assembled from slices of one shared pool, which is much cheaper than
    // generating fresh statements for each.
    GeneratedServer()
    {
        root_ = temporaryFolder();
        Random random;
        const std::string pool = sourcePool(random, 8u << 20);

        // Sizes: many small files, some medium, a few large, scaled to the total.
        std::vector<std::size_t> sizes(fileCount);
        double sum = 0;
        for (std::size_t& size : sizes) {
            // Rolls 0 to 79 give 500 to 7,999 bytes, 80 to 97 give 8,000 to 59,999, and 98 and 99
            // give 200,000 to 1,999,999. The rare large files therefore carry much of the total.
            const std::size_t roll = random.below(100);
            size = roll < 80 ? 500 + random.below(7500) : roll < 98 ? 8000 + random.below(52000) : 200000 + random.below(1800000);
            sum += static_cast<double>(size);
        }
        // If the drawn sizes summed to 125,829,120, the scale would be 0.5 and a draw of 8,000
        // would become a file of 4,000 bytes.
        const double scale = static_cast<double>(totalBytes) / sum;
        for (std::size_t index = 0; index < fileCount; ++index) {
            const std::size_t size = std::max<std::size_t>(1, static_cast<std::size_t>(static_cast<double>(sizes[index]) * scale));
            // One file in twenty, so 250 of the 5,000: indexes 7, 27, 47 and so on.
            const bool binary = index % 20 == 7;  // native modules, images, wasm: they don't deflate
            // Index 27 becomes node_modules/pkg27/lib/6/file27.node. Index 0 is the entry point
            // that the manifest below names, relative to the packed folder.
            const std::string relative = index == 0 ? "server/index.js"
                : "node_modules/pkg" + std::to_string(index % 300) + "/lib/" + std::to_string(index % 7) + "/file"
                    + std::to_string(index) + (binary ? ".node" : ".js");
            fs::create_directories((root_ / "server" / relative).parent_path());
            std::string bytes;
            if (binary) {
                bytes.resize(size);
                for (char& byte : bytes)
                    byte = static_cast<char>(random.next() & 0xFF);
            } else {
                // The path in the first line makes every text file start differently, even where
                // the slices after it overlap.
                bytes = "// " + relative + "\n";
                while (bytes.size() < size) {
                    // Stopping 4,096 short of the end keeps a full slice inside the pool. The pool
                    // holds at least 8 MiB, so the subtraction can't wrap around.
                    const std::size_t offset = random.below(pool.size() - 4096);
                    // The last slice is cut to fit: after a 40-byte first line, a file of 10,000
                    // bytes takes 4,096, 4,096 and then 1,768.
                    bytes.append(pool, offset, std::min<std::size_t>(4096, size - bytes.size()));
                }
            }
            std::ofstream(root_ / "server" / relative, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
    }
    ~GeneratedServer()
    {
        std::error_code ignored;  // a benchmark leaves nothing behind, and can't report at exit
        fs::remove_all(root_, ignored);
    }

    fs::path folder() const { return root_ / "server"; }
    fs::path out() const { return root_ / "out"; }

private:
    fs::path root_;
};

// The static is built on the first call, outside any timed section, and its destructor removes the
// files at exit.
const GeneratedServer& generatedServer()
{
    static const GeneratedServer server;
    return server;
}

// 70,000 files of a few bytes in folders of a thousand, made once per process.
class TinyFilesServer {
public:
    static constexpr std::size_t count = 70'000;

    TinyFilesServer()
    {
        root_ = temporaryFolder();
        for (std::size_t index = 0; index < count; ++index) {
            // Index 12,345 goes to pkg12/f12345.js.
            const fs::path path = root_ / "server/node_modules" / ("pkg" + std::to_string(index / 1000))
                / ("f" + std::to_string(index) + ".js");
            // Opening a stream doesn't create folders, so the first file of each thousand makes
            // the one it shares with the next 999.
            if (index % 1000 == 0)
                fs::create_directories(path.parent_path());
            std::ofstream(path) << "module.exports = " << index << ";\n";
        }
        // One file beyond `count`, which is why the "files" counter below adds 1.
        std::ofstream(root_ / "server/index.js") << "require('pkg0/f0.js');\n";
    }
    ~TinyFilesServer()
    {
        std::error_code ignored;  // a benchmark leaves nothing behind, and can't report at exit
        fs::remove_all(root_, ignored);
    }

    fs::path folder() const { return root_ / "server"; }
    fs::path out() const { return root_ / "out"; }

private:
    fs::path root_;
};

// `zip -r -6 -q <archive> .` in the folder; false when zip is missing or fails.
bool runZip(const fs::path& folder, const fs::path& archive)
{
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The change of folder happens in the child only, so this process keeps its working directory.
    // The archive path must be absolute, as zip resolves it after the change.
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    const std::string archivePath = archive.string();
    // posix_spawnp takes an array of non-const pointers, hence the casts; archivePath has to live
    // until the call returns.
    char* const argv[] = { const_cast<char*>("zip"), const_cast<char*>("-r"), const_cast<char*>("-6"),
        const_cast<char*>("-q"), const_cast<char*>(archivePath.c_str()), const_cast<char*>("."), nullptr };
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "zip", &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return false;
    int status = 0;
    waitpid(pid, &status, 0);
    // A zip ended by a signal has no exit code, so WIFEXITED is checked before the code is read.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

double seconds(Clock::duration duration)
{
    return std::chrono::duration<double>(duration).count();
}

// Each pass packs the folder and then zips it, so both tools see the same files under similar
// conditions. Only the packing counts as the benchmark's time; the zip time goes into the counters
// alone.
void BundlePack5000FilesVersusZip(benchmark::State& state)
{
    const GeneratedServer& server = generatedServer();
    vellumbry::MCPBManifest manifest;
    manifest.name = "bench";
    manifest.entryPoint = "server/index.js";
    manifest.command = "node";
    const fs::path bundle = server.out() / "bench.mcpb";
    const fs::path zipped = server.out() / "bench.zip";
    double ours = 0;
    double peer = 0;
    std::int64_t inputBytes = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const vellumbry::MCPBPackResult result = vellumbry::MCPBPacker::pack(manifest, server.folder(), std::nullopt, bundle);
        const auto packed = Clock::now();
        // zip updates an archive that already exists, so without this the later passes would
        // measure an update and not a fresh archive.
        fs::remove(zipped);
        if (!runZip(server.folder(), zipped)) {
            state.SkipWithError("zip is not installed or failed");
            return;
        }
        const auto zippedAt = Clock::now();
        inputBytes = result.bytes;
        ours += seconds(packed - start);
        peer += seconds(zippedAt - packed);
        state.SetIterationTime(seconds(packed - start));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(fileCount);
    state.counters["input_MB"] = static_cast<double>(inputBytes) / (1 << 20);
    state.counters["ours_s"] = ours / iterations;  // target: under 2 s
    state.counters["zip_s"] = peer / iterations;
    // A ratio of the summed times, so no division by the pass count is needed: 6 s for zip against
    // 3 s for ours gives 2.
    state.counters["zip/ours"] = peer / ours;  // above 1: we are faster than zip
    state.counters["ours_MB_out"] = static_cast<double>(fs::file_size(bundle)) / (1 << 20);
    state.counters["zip_MB_out"] = static_cast<double>(fs::file_size(zipped)) / (1 << 20);
}
// SetIterationTime only takes effect with UseManualTime; without it the zip run would count as
// well.
BENCHMARK(BundlePack5000FilesVersusZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BundlePack70000TinyFilesVersusZip(benchmark::State& state)
{
    // Static, so that the 70,001 files are written once even if the function is entered again, and
    // stay until exit.
    static const TinyFilesServer server;
    vellumbry::MCPBManifest manifest;
    manifest.name = "bench";
    manifest.entryPoint = "index.js";
    manifest.command = "node";
    const fs::path bundle = server.out() / "tiny.mcpb";
    const fs::path zipped = server.out() / "tiny.zip";
    double ours = 0;
    double peer = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        vellumbry::MCPBPacker::pack(manifest, server.folder(), std::nullopt, bundle);
        const auto packed = Clock::now();
        fs::remove(zipped);
        if (!runZip(server.folder(), zipped)) {
            state.SkipWithError("zip is not installed or failed");
            return;
        }
        ours += seconds(packed - start);
        peer += seconds(Clock::now() - packed);
        state.SetIterationTime(seconds(packed - start));
    }
    const double iterations = static_cast<double>(state.iterations());
    state.counters["files"] = static_cast<double>(TinyFilesServer::count + 1);
    state.counters["ours_s"] = ours / iterations;
    state.counters["zip_s"] = peer / iterations;
    state.counters["zip/ours"] = peer / ours;  // above 1: we are faster than zip
}
BENCHMARK(BundlePack70000TinyFilesVersusZip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One file of 400 MB: read in pieces while it is written, so the peak memory of packing it is a
// few buffers, not the file. Target: peak growth under 64 MB.
void BundlePackOneBigFilePeakMemory(benchmark::State& state)
{
    constexpr std::size_t size = 400u << 20;
    const fs::path root = temporaryFolder();
    {
        // This block closes the file before it is packed, which flushes its last bytes, and frees
        // the 8 MiB pool before memory is first measured.
        Random random;
        const std::string pool = sourcePool(random, 8u << 20);
        std::ofstream out(root / "server/model.bin", std::ios::binary);
        // Repeats the pool until the size is reached and cuts the last write, so the file is
        // exactly 419,430,400 bytes.
        for (std::size_t written = 0; written < size; written += pool.size())
            out.write(pool.data(), static_cast<std::streamsize>(std::min(pool.size(), size - written)));
    }
    vellumbry::MCPBManifest manifest;
    manifest.name = "bench";
    manifest.entryPoint = "model.bin";
    manifest.command = "node";
    double growth = 0;
    for (auto _ : state) {
        const double before = bench::statusKilobytes("VmRSS").value_or(0);
        // VmHWM only ever rises by itself, so without the reset an earlier peak, such as one from
        // another benchmark, would be charged to this pack.
        if (!bench::resetPeakResidentSize()) {
            state.SkipWithError("the peak resident size can't be reset here");
            break;
        }
        vellumbry::MCPBPacker::pack(manifest, root / "server", std::nullopt, root / "out/big.mcpb");
        // Keeps the worst pass, in kilobytes; 20,480 here is reported below as 20 MB.
        growth = std::max(growth, bench::statusKilobytes("VmHWM").value_or(0) - before);
    }
    state.counters["file_MB"] = static_cast<double>(size) / (1 << 20);
    state.counters["peak_growth_MB"] = growth / 1024;  // target: under 64
    state.counters["bundle_MB"] = static_cast<double>(fs::file_size(root / "out/big.mcpb")) / (1 << 20);
    std::error_code ignored;
    // No object owns this folder, unlike the two servers above, so it is removed by hand once the
    // bundle's size has been read.
    fs::remove_all(root, ignored);
}
BENCHMARK(BundlePackOneBigFilePeakMemory)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
