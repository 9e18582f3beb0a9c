/*
 * Moves real files to a trash built inside temporary directories and then looks at the disk: where
 * the item landed, what its .trashinfo says, and whether the source is gone. The first two tests
 * keep item and trash under one temporary home. The last puts the item on a separate tmpfs mount
 * and runs a table of cases, each preparing the mount's trash folders before the move. When a move
 * is refused, the item has to be found unchanged at its old path.
 */
#include "base/Trash.h"

#include "base/AtomicFile.h"
#include "support/TempDir.h"
#include "support/TmpfsMount.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <unistd.h>

namespace vellumbry {
namespace {

namespace fs = std::filesystem;

Trash trashIn(const fs::path& folder)
{
    // 2024-05-06 07:08:09 UTC; the info file holds local time, so only its shape is checked.
    return Trash(folder / "Trash", [] { return std::chrono::system_clock::from_time_t(1714979289); });
}

TEST(Trash, MovesItemsWithAnInfoFileAndNeverOverwrites)
{
    const testing::TempDir home;
    const Trash trash = trashIn(home.path());
    fs::create_directories(home / "collection" / "environments");
    const fs::path file = home / "collection" / "environments" / "dev yml%.yml";
    writeFileAtomically(file, "first");

    const fs::path first = trash.moveToTrash(file);
    EXPECT_FALSE(fs::exists(file));
    EXPECT_EQ(first, home / "Trash" / "files" / "dev yml%.yml");
    EXPECT_EQ(readTextFile(first), "first");
    const std::optional<std::string> info = readTextFile(home / "Trash" / "info" / "dev yml%.yml.trashinfo");
    ASSERT_TRUE(info);
    EXPECT_EQ(info->rfind("[Trash Info]\nPath=", 0), 0u);
    // The stored file keeps its raw name while the path in the info file is percent-encoded: the
    // space becomes %20 and % becomes %25. Only the tail is searched for, since the temporary
    // directory in front of it varies.
    EXPECT_NE(info->find("/collection/environments/dev%20yml%25.yml\n"), std::string::npos);
    // Local time can move 07:08 UTC back to 5 May or leave it on 6 May, and both dates start with
    // 2024-05-0.
    EXPECT_NE(info->find("\nDeletionDate=2024-05-0"), std::string::npos);

    writeFileAtomically(file, "second");
    const fs::path second = trash.moveToTrash(file);
    // The name is taken by the first item, so .2 is added after the whole name, extension
    // included.
    EXPECT_EQ(second.filename(), "dev yml%.yml.2");
    EXPECT_EQ(readTextFile(first), "first");
    EXPECT_EQ(readTextFile(second), "second");
}

TEST(Trash, AnItemThatCannotBeMovedStaysWhole)
{
    const testing::TempDir home;
    // A regular file sits where the trash folder belongs, so no files or info folder can be
    // created beneath it.
    writeFileAtomically(home / "Trash", "a file where the trash folder should be");
    writeFileAtomically(home / "keep.yml", "data");
    EXPECT_THROW(trashIn(home.path()).moveToTrash(home / "keep.yml"), FileError);
    EXPECT_EQ(readTextFile(home / "keep.yml"), "data");
    EXPECT_THROW(trashIn(home.path()).moveToTrash(home / "missing.yml"), FileError);
}

}  // namespace
}  // namespace vellumbry

namespace vellumbry {
namespace {

// On another mount the item goes to that mount's own trash, as freedesktop.org lays trash out:
// the shared $topdir/.Trash/$uid when .Trash has its sticky bit, else the
// user's $topdir/.Trash-$uid; a trash that is a link or someone else's is never used, and
// without a usable one the item stays.
TEST(Trash, AnItemOnAnotherMountGoesToThatMountsTrashOrStays)
{
    const testing::TmpfsMount disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    const testing::TempDir home;
    const Trash trash = trashIn(home.path());
    const std::string uid = std::to_string(::getuid());
    const fs::path elsewhere = home / "elsewhere";
    fs::create_directories(elsewhere);

    struct Case {
        const char* label;
        std::function<void()> prepare;
        std::optional<fs::path> trashFolder; // relative to the mount; none: the item stays
    };
    const Case cases[] = {
        { "the user's own trash, made when missing", [] {}, ".Trash-" + uid },
        { "the shared trash with its sticky bit",
            [&] {
                fs::create_directory(disk / ".Trash");
                fs::permissions(disk / ".Trash", fs::perms::all | fs::perms::sticky_bit);
            },
            fs::path(".Trash") / uid },
        { "a shared trash without its sticky bit is passed over",
            [&] {
                fs::create_directory(disk / ".Trash");
                // Same folder as in the case before except for the sticky bit, so that bit alone
                // decides between .Trash/uid and .Trash-uid.
                fs::permissions(disk / ".Trash", fs::perms::all);
            },
            ".Trash-" + uid },
        { "a link in place of the user's trash",
            [&] { fs::create_directory_symlink(elsewhere, disk / (".Trash-" + uid)); }, std::nullopt },
        { "a file in place of the user's trash", [&] { writeFileAtomically(disk / (".Trash-" + uid), "x"); },
            std::nullopt },
        { "someone else's folder in place of the user's trash",
            [&] {
                fs::create_directory(disk / (".Trash-" + uid));
                ASSERT_EQ(::chown((disk / (".Trash-" + uid)).c_str(), 65534, 65534), 0);
            },
            std::nullopt },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.label);
        // The cases share one mount, so what the previous one left is cleared first; remove_all
        // takes away a link itself, not the folder it leads to.
        for (const fs::path& left : { disk / ".Trash", disk / (".Trash-" + uid), disk / "api" })
            fs::remove_all(left);
        entry.prepare();
        fs::create_directories(disk / "api");
        const fs::path file = disk / "api" / "get user.yml";
        writeFileAtomically(file, "data");

        if (!entry.trashFolder) {
            try {
                trash.moveToTrash(file);
                ADD_FAILURE() << "moved";
            } catch (const FileError& error) {
                EXPECT_EQ(std::string(error.what()),
                    "Couldn\u2019t move \u201Cget user.yml\u201D to the Trash: the disk it is on has no trash "
                    "Vellumbry "
                    "can use, so it was left where it is.");
            }
            EXPECT_EQ(readTextFile(file), "data");
            // Nothing may have been written through the link into the folder it points to.
            EXPECT_TRUE(fs::is_empty(elsewhere));
            continue;
        }
        const fs::path target = trash.moveToTrash(file);
        const fs::path folder = disk / *entry.trashFolder;
        EXPECT_EQ(target, folder / "files" / "get user.yml");
        EXPECT_FALSE(fs::exists(file));
        EXPECT_EQ(readTextFile(target), "data");
        // The trash folder has to be open to its owner alone, 0700, even inside a shared .Trash
        // that everybody can write to.
        EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
        // The path is kept relative to where the mount starts.
        const std::optional<std::string> info = readTextFile(folder / "info" / "get user.yml.trashinfo");
        ASSERT_TRUE(info);
        EXPECT_EQ(info->rfind("[Trash Info]\nPath=api/get%20user.yml\nDeletionDate=", 0), 0u) << *info;
    }
    // Neither the refused moves nor the successful ones fell back on the home trash.
    EXPECT_FALSE(fs::exists(home / "Trash" / "files"));
}

} // namespace
} // namespace vellumbry
