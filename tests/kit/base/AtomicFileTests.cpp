/*
 * Checks that files are replaced whole or left as they were, and that reads refuse what is not a
 * regular file, is too large or is not UTF-8. Each test works in its own temporary folder and goes
 * through the real file system, with modes, links, pipes and owners. Several tests list the folder
 * afterwards, since a leftover temporary file would show up there.
 */
#include "base/AtomicFile.h"

#include "support/TempDir.h"
#include "support/WithoutRoot.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <sys/types.h>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;

// Sorted because directory_iterator gives entries in no particular order; hidden files are
// included, so a leftover temporary file is seen.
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

    // Set an hour back, so that a rewrite would show in the time stamp even on a file system with
    // coarse times.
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
    // Shows afterwards that the folder in the way kept its contents.
    fs::create_directory(target / "inside");
    EXPECT_THROW(writeFileAtomically(target, "text"), FileError);
    EXPECT_TRUE(fs::is_directory(target / "inside"));
    EXPECT_EQ(entries(folder.path()), std::vector<std::string> { "taken" });

    try {
        // The folder is missing here, so no temporary file can be created at all; the error must
        // still name the file that was asked for.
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
    // The target is relative, so it is resolved from the link's folder and not from the working
    // directory.
    fs::create_symlink("real.yml", folder / "link.yml");
    // A plain rename onto the link's path would replace the link and leave real.yml with its old
    // text.
    writeFileAtomically(folder / "link.yml", "b");
    EXPECT_TRUE(fs::is_symlink(folder / "link.yml"));
    EXPECT_EQ(readTextFile(real), "b");
    struct stat info { };
    ASSERT_EQ(::stat(real.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
}

TEST(AtomicFile, TextMustBeUTF8)
{
    const testing::TempDir folder;
    writeFileAtomically(folder / "bad", "caf\xE9");
    // In UTF-8, E9 opens a three-byte sequence, and here the text ends right after it. The bytes
    // can still be read as bytes.
    EXPECT_EQ(readTextFile(folder / "bad"), std::nullopt);
    EXPECT_EQ(readFileBytes(folder / "bad"), "caf\xE9");
    EXPECT_EQ(readTextFile(folder / "none"), std::nullopt);
    EXPECT_EQ(readTextFile(folder.path()), std::nullopt);
    // In order: an overlong form of NUL, the surrogate U+D800, U+110000 just past the last code
    // point, and a three-byte sequence cut short.
    for (const char* bad : { "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82" }) {
        writeFileAtomically(folder / "bad", bad);
        EXPECT_EQ(readTextFile(folder / "bad"), std::nullopt) << bad;
    }
    writeFileAtomically(folder / "good", "caf\xC3\xA9 \xF0\x9F\x98\x80");
    EXPECT_EQ(readTextFile(folder / "good"), "caf\xC3\xA9 \xF0\x9F\x98\x80");
}

TEST(AtomicFile, ReadsOnlyRegularFilesUnderTheLimitWithoutWaiting)
{
    using Failure = FileRead::Failure;
    const testing::TempDir folder;
    writeFileAtomically(folder / "small", "0123456789");
    writeFileAtomically(folder / "latin1", "caf\xE9");
    // An ordinary open of a pipe for reading blocks until a writer comes, and none does here, so a
    // read that waited would hang the test.
    ASSERT_EQ(::mkfifo((folder / "pipe").c_str(), 0600), 0);
    // This device never ends, so reading it to the end would not finish.
    fs::create_symlink("/dev/zero", folder / "zero");
    fs::create_symlink("pipe", folder / "to-pipe");
    // Sparse: its size says it all, and nothing of it is read.
    std::ofstream(folder / "huge").close();
    fs::resize_file(folder / "huge", std::uintmax_t { 1 } << 40);

    // The limit is inclusive: the ten bytes of "small" pass at 10 and fail at 9. A link is judged
    // by what it leads to, and a folder counts as unreadable, not as notRegularFile.
    const struct {
        const char* name;
        std::size_t limit;
        bool text;
        std::optional<std::string> contents;
        Failure failure;
    } cases[] = {
        { "small", 10, false, "0123456789", Failure::unreadable },
        { "small", 9, false, std::nullopt, Failure::tooLarge },
        { "latin1", 100, false, "caf\xE9", Failure::unreadable },
        { "latin1", 100, true, std::nullopt, Failure::notText },
        { "pipe", 100, false, std::nullopt, Failure::notRegularFile },
        { "to-pipe", 100, false, std::nullopt, Failure::notRegularFile },
        { "zero", 100, false, std::nullopt, Failure::notRegularFile },
        { "huge", 1 << 20, false, std::nullopt, Failure::tooLarge },
        { "missing", 100, false, std::nullopt, Failure::unreadable },
        { ".", 100, false, std::nullopt, Failure::unreadable },
    };
    for (const auto& row : cases) {
        const FileRead read = readRegularFile(folder / row.name, row.limit, row.text);
        EXPECT_EQ(read.contents, row.contents) << row.name;
        // Rows with contents carry a failure only to fill the field, so it is not compared.
        if (!row.contents) {
            EXPECT_EQ(read.failure, row.failure) << row.name;
        }
    }
    EXPECT_EQ(readFileBytes(folder / "pipe"), std::nullopt);
    EXPECT_EQ(readTextFile(folder / "zero"), std::nullopt);
}

TEST(AtomicFile, TellsItsOwnTemporaryFilesByName)
{
    for (const std::string name :
        { ".Get user.yml.a8Zk2Q.vellumbry-tmp", ".x.000000.vellumbry-tmp", ".dev.yml.AbCdEf.vellumbry-tmp" })
        EXPECT_TRUE(isAtomicWriteTemporary(name)) << name;
    // Each name breaks one part of the pattern: no leading dot, an empty file name, five
    // characters instead of six, a character that is neither letter nor digit, a missing or
    // different ending, text after the ending, seven characters.
    for (const std::string name : { "Get user.yml.a8Zk2Q.vellumbry-tmp", "..a8Zk2Q.vellumbry-tmp",
             ".x.yml.a8Zk2.vellumbry-tmp", ".x.yml.a8Zk-Q.vellumbry-tmp", ".x.yml.a8Zk2Q", ".notes.yml.backup",
             ".x.yml.a8Zk2Q.vellumbry-tmp~", ".x.yml.a8Zk2Qa.vellumbry-tmp" })
        EXPECT_FALSE(isAtomicWriteTemporary(name)) << name;
}

TEST(AtomicFile, AFileTheUserMayNotWriteIsNeverReplaced)
{
    const testing::TempDir folder;
    const fs::path locked = folder / "Locked.yml";
    writeFileAtomically(locked, "mine: no\n");
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    // Renaming over a file takes write permission on the folder, not on the file. With the folder
    // open to everyone, only a check of the file's own mode can refuse the write.
    fs::permissions(folder.path(), fs::perms::all);
    // Root writes everything: the write runs as an ordinary user, who may write the folder.
    EXPECT_TRUE(testing::holdsWithoutRoot([&] {
        try {
            writeFileAtomically(locked, "changed\n");
            return false;
        } catch (const FileError& error) {
            // The message must match exactly, and the refusal must leave no temporary file behind.
            return std::string(error.what())
                == "\u201CLocked.yml\u201D is read-only, so Vellumbry didn\u2019t change it."
                && entries(folder.path()) == std::vector<std::string> { "Locked.yml" };
        }
    }));
    EXPECT_EQ(readTextFile(locked), "mine: no\n");
}

TEST(AtomicFile, AFileOfAnotherOwnerKeepsItsOwnerAndGroup)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "giving a file to another user takes root";
    const testing::TempDir folder;
    fs::permissions(folder.path(), fs::perms::all);
    const auto owner = [](const fs::path& file) {
        struct stat info { };
        ::stat(file.c_str(), &info);
        return std::pair { info.st_uid, info.st_gid };
    };
    // Root writes nobody's file: the new file is given to nobody.
    const fs::path theirs = folder / "theirs.yml";
    writeFileAtomically(theirs, "a\n");
    // The ids are set by number, so no account has to exist under a given name.
    ASSERT_EQ(::chown(theirs.c_str(), 65534, 65534), 0);
    writeFileAtomically(theirs, "b\n");
    EXPECT_EQ(owner(theirs), (std::pair<uid_t, gid_t> { 65534, 65534 }));
    EXPECT_EQ(readTextFile(theirs), "b\n");

    // Nobody writes root's file that everyone may write: it cannot give a new file to root, so
    // the file is written in place.
    const fs::path shared = folder / "shared.yml";
    // Longer than the second text on purpose: writing in place without cutting the file to its new
    // length would leave the tail of this one.
    writeFileAtomically(shared, "a much longer first text\n");
    fs::permissions(shared, fs::perms(0666));
    EXPECT_TRUE(testing::holdsWithoutRoot([&] {
        writeFileAtomically(shared, "b\n");
        return true;
    }));
    EXPECT_EQ(owner(shared), (std::pair<uid_t, gid_t> { 0, 0 }));
    EXPECT_EQ(readTextFile(shared), "b\n");
    EXPECT_EQ(entries(folder.path()), (std::vector<std::string> { "shared.yml", "theirs.yml" }));
}

}  // namespace
}  // namespace vellumbry
