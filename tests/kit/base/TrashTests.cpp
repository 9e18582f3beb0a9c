#include "base/Trash.h"

#include "base/AtomicFile.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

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
    EXPECT_NE(info->find("/collection/environments/dev%20yml%25.yml\n"), std::string::npos);
    EXPECT_NE(info->find("\nDeletionDate=2024-05-0"), std::string::npos);

    writeFileAtomically(file, "second");
    const fs::path second = trash.moveToTrash(file);
    EXPECT_EQ(second.filename(), "dev yml%.yml.2");
    EXPECT_EQ(readTextFile(first), "first");
    EXPECT_EQ(readTextFile(second), "second");
}

TEST(Trash, AnItemThatCannotBeMovedStaysWhole)
{
    const testing::TempDir home;
    writeFileAtomically(home / "Trash", "a file where the trash folder should be");
    writeFileAtomically(home / "keep.yml", "data");
    EXPECT_THROW(trashIn(home.path()).moveToTrash(home / "keep.yml"), FileError);
    EXPECT_EQ(readTextFile(home / "keep.yml"), "data");
    EXPECT_THROW(trashIn(home.path()).moveToTrash(home / "missing.yml"), FileError);
}

}  // namespace
}  // namespace vellumbry
