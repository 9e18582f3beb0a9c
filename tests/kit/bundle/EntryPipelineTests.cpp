/*
 * Builds an EntryPipeline over a list of files and takes zip entries from it with next(), one at a
 * time in the list's order, in some tests passing them on to a ZipWriter. A file that can't be
 * read costs only its own turn, while a stop request ends the hand-over for good. Big files are a
 * case apart: their data is read while the writer adds the entry, so errors and stops can surface
 * there too.
 */
#include "bundle/EntryPipeline.h"

#include "FolderBuilder.h"
#include "PeerCommand.h"
#include "ZipListing.h"
#include "bundle/BundlePacker.h"
#include "bundle/FolderFiles.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

std::vector<MCPBFile> makeFiles(const std::filesystem::path& root, std::size_t count)
{
    std::vector<MCPBFile> files;
    for (std::size_t index = 0; index < count; ++index) {
        const std::string path = "f" + std::to_string(index) + ".txt";
        const std::string bytes(100 + index * 37, static_cast<char>('a' + index % 26));
        testing::putFile(root, path, bytes);
        files.push_back({ path, static_cast<std::int64_t>(bytes.size()), false });
    }
    return files;
}

// The names have no padding, so f10.txt follows f9.txt although it sorts before f2.txt: the order
// checked is the list's, not the alphabet's.
TEST(EntryPipeline, HandsEntriesOverInOrderWhateverTheThreadsAndBudget)
{
    testing::TempDir dir;
    const std::vector<MCPBFile> files = makeFiles(dir.path(), 60);
    for (const unsigned threads : { 1u, 3u, 8u }) {
        // A budget of 1 is below even the smallest file's 100 bytes, so an entry larger than the
        // budget must still get through. The other is far above the 71,490 bytes of all 60 files.
        for (const std::uint64_t budget : { std::uint64_t { 1 }, std::uint64_t { 64 } << 20 }) {
            EntryPipeline pipeline(dir.path(), files, threads, budget);
            for (const MCPBFile& file : files) {
                const ZipWriter::Entry entry = pipeline.next();
                EXPECT_EQ(entry.name(), file.path);
                EXPECT_EQ(entry.size(), static_cast<std::size_t>(file.size));
            }
            EXPECT_THROW(pipeline.next(), std::out_of_range);
        }
    }
}

// Files from a size on are read in pieces while they are written, never whole; the archive holds
// the same data, deflated where that helps and stored where it does not.
TEST(EntryPipeline, BigFilesAreStreamedIntoTheArchive)
{
    testing::TempDir dir;
    std::string text;
    while (text.size() < 3'000'000)
        text += "module.exports.handler = function () { return " + std::to_string(text.size()) + "; };\n";
    std::string noise(2'500'000, '\0');
    // A fixed start gives the same noise on each run. It must not be zero, as shifts and XORs
    // would then yield nothing but zeros.
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    for (char& byte : noise) {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        byte = static_cast<char>(state);
    }
    const std::vector<std::pair<std::string, std::string>> contents
        = { { "a.js", text }, { "b.bin", noise }, { "c.txt", "small" }, { "d.bin", noise.substr(0, 1'500'000) } };
    std::vector<MCPBFile> files;
    for (const auto& [path, bytes] : contents) {
        testing::putFile(dir.path(), path, bytes);
        files.push_back({ path, static_cast<std::int64_t>(bytes.size()), false });
    }
    {
        // With the limit at 1,000,000 bytes, the small c.txt takes the ordinary way between big
        // files that are streamed.
        EntryPipeline pipeline(dir.path(), files, 2, 64u << 20, 1'000'000);
        ZipWriter writer(dir / "streamed.zip");
        for (std::size_t index = 0; index < files.size(); ++index)
            writer.add(pipeline.next(), std::chrono::system_clock::now());
        writer.close();
    }
    const auto listing = testing::listZip(testing::readWholeFile(dir / "streamed.zip"));
    ASSERT_EQ(listing.entries.size(), contents.size());
    for (std::size_t index = 0; index < contents.size(); ++index) {
        EXPECT_EQ(listing.entries[index].name, contents[index].first);
        // Compared inside EXPECT_TRUE so that a mismatch doesn't print megabytes of data.
        EXPECT_TRUE(listing.entries[index].data == contents[index].second) << contents[index].first;
    }
    EXPECT_EQ(listing.entries[0].method, 8);
    EXPECT_LT(listing.entries[0].compressedSize, text.size() / 4);
    EXPECT_EQ(listing.entries[1].method, 0);  // random bytes don't shrink: written again, stored
    EXPECT_EQ(listing.entries[3].method, 0);
    if (testing::hasProgram("unzip")) {
        const auto unzip = testing::runCommand({ "unzip", "-tq", (dir / "streamed.zip").string() });
        EXPECT_EQ(unzip.exitCode, 0) << unzip.output;
    }
}

TEST(EntryPipeline, AFileThatFailsIsReportedWhenItsTurnComes)
{
    testing::TempDir dir;
    std::vector<MCPBFile> files = makeFiles(dir.path(), 10);
    files[4].path = "missing.txt";
    EntryPipeline pipeline(dir.path(), files, 4);
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_EQ(pipeline.next().name(), files[index].path);
    // The failure uses up the fifth turn, so the next call moves on to f5.txt.
    EXPECT_THROW(pipeline.next(), MCPBPackError);
    EXPECT_EQ(pipeline.next().name(), files[5].path);
}

// Leaves 39 of 40 entries untaken. The pipeline is declared last and so destroyed first, while the
// folder still exists; a destructor that waited for a taker would hang the test.
TEST(EntryPipeline, StopsWithoutWaitingForEntriesNobodyTakes)
{
    testing::TempDir dir;
    const std::vector<MCPBFile> files = makeFiles(dir.path(), 40);
    EntryPipeline pipeline(dir.path(), files, 4);
    EXPECT_EQ(pipeline.next().name(), "f0.txt");
}  // the destructor must return

// Once the stop is asked for no entry is handed over any more, and a big file being written
// in pieces stops at its next piece.
TEST(EntryPipeline, AStopEndsTheHandOverAndTheBigFileBeingWritten)
{
    testing::TempDir dir;
    std::vector<MCPBFile> files = makeFiles(dir.path(), 3);
    const std::string big(4'000'000, 'z');
    testing::putFile(dir.path(), "big.bin", big);
    // Second in the list, so one ordinary entry is written before the stop and two more files
    // remain after it.
    files.insert(files.begin() + 1, MCPBFile { "big.bin", static_cast<std::int64_t>(big.size()), false });
    std::stop_source stop;
    EntryPipeline pipeline(dir.path(), files, 2, 64u << 20, 1'000'000, stop.get_token());
    ZipWriter writer(dir / "stopped.zip");
    writer.add(pipeline.next(), std::chrono::system_clock::now());
    ZipWriter::Entry streamed = pipeline.next();
    ASSERT_EQ(streamed.name(), "big.bin");
    stop.request_stop();
    // The entry was handed over before the stop, so it is the writer's call that must notice it,
    // while reading the pieces.
    EXPECT_THROW(writer.add(std::move(streamed), std::chrono::system_clock::now()), MCPBPackCancelled);
    EXPECT_THROW(pipeline.next(), MCPBPackCancelled);
}

}  // namespace
}  // namespace vellumbry
