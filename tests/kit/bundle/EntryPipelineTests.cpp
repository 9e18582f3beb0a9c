#include "bundle/EntryPipeline.h"

#include "FolderBuilder.h"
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

TEST(EntryPipeline, HandsEntriesOverInOrderWhateverTheThreadsAndBudget)
{
    testing::TempDir dir;
    const std::vector<MCPBFile> files = makeFiles(dir.path(), 60);
    for (const unsigned threads : { 1u, 3u, 8u }) {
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

TEST(EntryPipeline, AFileThatFailsIsReportedWhenItsTurnComes)
{
    testing::TempDir dir;
    std::vector<MCPBFile> files = makeFiles(dir.path(), 10);
    files[4].path = "missing.txt";
    EntryPipeline pipeline(dir.path(), files, 4);
    for (std::size_t index = 0; index < 4; ++index)
        EXPECT_EQ(pipeline.next().name(), files[index].path);
    EXPECT_THROW(pipeline.next(), MCPBPackError);
    EXPECT_EQ(pipeline.next().name(), files[5].path);
}

TEST(EntryPipeline, StopsWithoutWaitingForEntriesNobodyTakes)
{
    testing::TempDir dir;
    const std::vector<MCPBFile> files = makeFiles(dir.path(), 40);
    EntryPipeline pipeline(dir.path(), files, 4);
    EXPECT_EQ(pipeline.next().name(), "f0.txt");
}  // the destructor must return

}  // namespace
}  // namespace vellumbry
