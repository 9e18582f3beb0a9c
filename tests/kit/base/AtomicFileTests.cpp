#include "base/AtomicFile.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> entries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST(AtomicFile, WritesNewTextAndLeavesEqualTextUntouched)
{
    const testing::TempDir folder;
    const fs::path file = folder / "a.yml";
    EXPECT_TRUE(writeFileIfChanged(file, "one\n"));
    EXPECT_EQ(readTextFile(file), "one\n");

    const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(file, old);
    EXPECT_FALSE(writeFileIfChanged(file, "one\n"));
    EXPECT_EQ(fs::last_write_time(file), old);

    EXPECT_TRUE(writeFileIfChanged(file, "two\n"));
    EXPECT_EQ(readTextFile(file), "two\n");
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "a.yml" });  // no temporary file left
}

TEST(AtomicFile, FailedWriteKeepsTheOldFileAndRemovesTheTemporaryFile)
{
    const testing::TempDir folder;
    const fs::path target = folder / "taken";
    fs::create_directory(target);  // renaming a file over a directory fails after the temporary file exists
    fs::create_directory(target / "inside");
    EXPECT_THROW(writeFileAtomically(target, "text"), FileError);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "taken" });

    try {
        writeFileAtomically(folder / "missing" / "a.yml", "text");
        FAIL() << "a missing folder must fail";
    } catch (const FileError& error) {
        EXPECT_NE(std::string(error.what()).find("a.yml"), std::string::npos);
    }
}

TEST(AtomicFile, KeepsModeAndSymbolicLinks)
{
    const testing::TempDir folder;
    const fs::path real = folder / "real.yml";
    writeFileAtomically(real, "a");
    ::chmod(real.c_str(), 0640);
    fs::create_symlink("real.yml", folder / "link.yml");
    writeFileAtomically(folder / "link.yml", "b");
    EXPECT_TRUE(fs::is_symlink(folder / "link.yml"));
    EXPECT_EQ(readTextFile(real), "b");
    struct stat info { };
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFile, TextMustBeUTF8)
{
    const testing::TempDir folder;
    writeFileAtomically(folder / "bad", "caf\xE9");
    EXPECT_EQ(readTextFile(folder / "bad"), std::nullopt);
    EXPECT_EQ(readFileBytes(folder / "bad"), "caf\xE9");
    EXPECT_EQ(readTextFile(folder / "none"), std::nullopt);
    EXPECT_EQ(readTextFile(folder.path()), std::nullopt);
    for (const char* bad : { "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82" }) {
        writeFileAtomically(folder / "bad", bad);
        EXPECT_EQ(readTextFile(folder / "bad"), std::nullopt) << bad;
    }
    writeFileAtomically(folder / "good", "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(readTextFile(folder / "good"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

}  // namespace
}  // namespace vellumbry
