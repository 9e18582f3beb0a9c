/*
 * Builds small folders in temporary directories and reads them back through MCPBFolderFiles,
 * checking bytes, permission bits and the exact text of each MCPBPackError. Three ways of reading
 * are covered: a whole file by its path below a folder, a file opened below a directory descriptor
 * and read in pieces, and a lenient read that gives nullopt instead of throwing. The tests share
 * no state, since each one makes its own folder.
 */
#include "bundle/FolderFiles.h"

#include "FolderBuilder.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace vellumbry {
namespace {

using testing::putFile;

TEST(FolderFiles, ReadsARegularFileWithItsPermissionBits)
{
    testing::TempDir dir;
    putFile(dir.path(), "server/bin/run", "#!/bin/sh\n", std::filesystem::perms(04755));
    putFile(dir.path(), "secret.txt", "s", std::filesystem::perms(0600));
    const MCPBFolderFile run = MCPBFolderFiles::readBeneath(dir.path(), "server/bin/run");
    EXPECT_EQ(run.bytes, "#!/bin/sh\n");
    // The file was made with 04755, so the set-user-ID bit is dropped and only 0755 of the mode
    // comes back.
    EXPECT_EQ(run.mode, 0755u);
    EXPECT_EQ(MCPBFolderFiles::readBeneath(dir.path(), "secret.txt").mode, 0600u);
}

TEST(FolderFiles, ReadsThroughLinksThatStayBelowTheFolder)
{
    testing::TempDir dir;
    putFile(dir.path(), "vendor/pkg/index.js", "module.exports = 1;", std::filesystem::perms(0640));
    // Only there to create the server folder, because create_symlink makes no parent folders.
    putFile(dir.path(), "server/placeholder");
    std::filesystem::create_symlink("../vendor/pkg", dir / "server/pkg");
    std::filesystem::create_symlink("index.js", dir / "vendor/pkg/main.js");
    // The second path crosses two links: server/pkg leads to vendor/pkg, and main.js there leads
    // to index.js. Both paths must end at the same file and report its 0640, not a mode of the
    // link.
    for (const char* relative : { "server/pkg/index.js", "server/pkg/main.js" }) {
        const MCPBFolderFile file = MCPBFolderFiles::readBeneath(dir.path(), relative);
        EXPECT_EQ(file.bytes, "module.exports = 1;") << relative;
        EXPECT_EQ(file.mode, 0640u) << relative;
    }
}

// What the walk listed may change before it is read: a link out of the folder, a pipe or a
// device in a listed file's place, at any step of its path, is refused rather than followed or
// read.
TEST(FolderFiles, RefusesWhatIsNoLongerARegularFileBelowTheFolder)
{
    testing::TempDir outside;
    putFile(outside.path(), "passwords.txt", "hunter2");
    putFile(outside.path(), "dir/index.js", "stolen");

    testing::TempDir dir;
    std::filesystem::create_symlink(outside / "passwords.txt", dir / "index.js");
    putFile(dir.path(), "server/placeholder");
    // Here the link is a middle step of the path, while index.js above is a link in the last step.
    // Checking only the last step would let server/lib/index.js through.
    std::filesystem::create_symlink(outside / "dir", dir / "server/lib");
    // A plain open of a pipe for reading waits for a writer, and none comes here, so a read that
    // doesn't guard against this would hang the test.
    testing::putPipe(dir.path(), "pipe.js");
    std::filesystem::create_directory(dir / "folder.js");

    for (const char* relative : { "index.js", "server/lib/index.js", "pipe.js", "folder.js" }) {
        try {
            (void)MCPBFolderFiles::readBeneath(dir.path(), relative);
            ADD_FAILURE() << relative << " was read";
        } catch (const MCPBPackError& error) {
            EXPECT_EQ(std::string(error.what()),
                std::string("“") + relative
                    + "” changed while the bundle was being made (it isn’t a regular file any more). Check the folder "
                      "and export again.");
        }
    }
}

// A big file is read in pieces after its size went into the entry's header: one that shrinks or
// grows meanwhile fails the export instead of giving an entry that contradicts its header.
TEST(FolderFiles, AFileReadInPiecesMustKeepItsSize)
{
    testing::TempDir dir;
    putFile(dir.path(), "data.bin", std::string(1000, 'd'));
    const FileDescriptor root(::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    char buffer[600];
    {
        // 1000 bytes through a buffer of 600: the second read asks for 600 at offset 600 and gets
        // the 400 that are left. A short last piece is fine as long as it ends at the size seen on
        // opening.
        const MCPBOpenFile file = MCPBFolderFiles::openBeneathForReading(root.get(), "data.bin");
        EXPECT_EQ(file.size, 1000u);
        EXPECT_EQ(file.read(buffer, 600, 0), 600u);
        EXPECT_EQ(file.read(buffer, 600, 600), 400u);
        EXPECT_EQ(std::string(buffer, 400), std::string(400, 'd'));
    }
    for (const std::size_t changed : { std::size_t { 700 }, std::size_t { 1200 } }) {
        // The file is opened before it is rewritten, so the size it holds is the old one. The
        // first round goes from 1000 to 700 bytes, and the second opens those 700 and grows them
        // to 1200. The test relies on putFile writing into the same file, as the open descriptor
        // would otherwise still see the old bytes.
        const MCPBOpenFile file = MCPBFolderFiles::openBeneathForReading(root.get(), "data.bin");
        putFile(dir.path(), "data.bin", std::string(changed, 'e'));
        // Both new sizes still have 600 bytes to give, so the first piece succeeds and the change
        // shows only in the second.
        EXPECT_EQ(file.read(buffer, 600, 0), 600u);
        try {
            (void)file.read(buffer, 600, 600);
            ADD_FAILURE() << "a file of " << changed << " bytes was taken for 1000";
        } catch (const MCPBPackError& error) {
            EXPECT_STREQ(error.what(),
                "“data.bin” changed while the bundle was being made (its size changed). Check the folder and export "
                "again.");
        }
    }
}

TEST(FolderFiles, AMissingFileIsReportedWithTheSystemsReason)
{
    testing::TempDir dir;
    try {
        (void)MCPBFolderFiles::readBeneath(dir.path(), "gone.js");
        FAIL() << "read a missing file";
    } catch (const MCPBPackError& error) {
        EXPECT_EQ(std::string(error.what()), "“gone.js” couldn’t be read: No such file or directory.");
    }
}

TEST(FolderFiles, ReadIfPossibleGivesNothingForWhatIsNotAReadableFile)
{
    testing::TempDir dir;
    putFile(dir.path(), "package.json", "{}");
    testing::putPipe(dir.path(), "pipe.json");
    EXPECT_EQ(MCPBFolderFiles::readIfPossible(dir / "package.json"), "{}");
    // As with readBeneath, the pipe must be turned down without waiting for a writer.
    EXPECT_EQ(MCPBFolderFiles::readIfPossible(dir / "pipe.json"), std::nullopt);
    EXPECT_EQ(MCPBFolderFiles::readIfPossible(dir / "missing.json"), std::nullopt);
    EXPECT_EQ(MCPBFolderFiles::readIfPossible(dir.path()), std::nullopt);
}

}  // namespace
}  // namespace vellumbry
