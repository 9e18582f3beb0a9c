/*
 * Tests the steps of installing an update: reading a tar archive, unpacking it, checking its
 * length, checksum and signature, replacing an install tree, and telling whether a program sits in
 * a tree it may replace. Archives come from TarBuilder or the system's tar command, and are read
 * into a Listing or unpacked into a temporary folder. Refusals arrive as UpdateInstallError, and
 * many cases compare its whole sentence, so rewording a message means changing its case here. The
 * tree tests compare snapshots, so a leftover file or a changed mode fails them as well as wrong
 * content.
 */
#include "update-banner/updater/ArchiveCheck.h"
#include "update-banner/updater/ArchiveUnpacker.h"
#include "update-banner/updater/InstallLocation.h"
#include "update-banner/updater/TarReader.h"
#include "update-banner/updater/TreeReplacement.h"
#include "update-banner/updater/UpdateInstallError.h"

#include "UpdateArchiveSupport.h"

#include "base/AtomicFile.h"
#include "support/TempDir.h"
#include "support/WithoutRoot.h"

#include <QProcess>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace vellumbry::app {
namespace {

using testing::TarBuilder;
using testing::TreeFiles;

namespace fs = std::filesystem;

// What an archive was read as: one line per entry.
class Listing final : public TarReader::Visitor {
public:
    void begin(const TarEntry& entry) override
    {
        lines.push_back((entry.kind == TarEntry::Kind::directory ? "folder "
                                : entry.executable               ? "program "
                                                                 : "file ")
            + entry.path);
    }
    // An entry's content may arrive in several pieces, so only the first gets a space before it:
    // "12" and "34" after begin for a give "file a 1234". It needs a begin before it, as it
    // appends to the last line, and end resets the count for the next entry.
    void data(std::string_view bytes) override { lines.back() += (content_++ == 0 ? " " : "") + std::string(bytes); }
    void end() override { content_ = 0; }

    std::vector<std::string> lines;

private:
    int content_ = 0;
};

// Turns the outcome into text so that a table of cases can compare it. An archive that is accepted
// gives "read", which equals none of the expected sentences and so fails its case.
std::string failureOf(const std::string& gzipped)
{
    Listing listing;
    try {
        TarReader::read(gzipped, listing);
    } catch (const UpdateInstallError& error) {
        return error.what();
    }
    return "read";
}

TEST(TarReader, readsTheTreesTarWritesInEachFormat)
{
    vellumbry::testing::TempDir folder;
    testing::writeTree(folder / "tree", { { "bin/vellumbry", "new program" }, { "share/a/b.txt", "bee" } });
    // A name past the 100 bytes of a ustar header's name field takes the long forms.
    const std::string deep = "share/" + std::string(60, 'd') + "/" + std::string(60, 'e') + ".txt";
    testing::writeTree(folder / "tree", { { deep, "deep" } });
    // The deep name has 131 bytes, and each format stores it differently: gnu in a long-name
    // entry, pax in an extended header, and ustar split at a slash into a 66-byte prefix and a
    // 64-byte name.
    for (const char* format : { "gnu", "pax", "ustar" }) {
        const QString archive = QString::fromStdString((folder / (std::string(format) + ".tar.gz")).string());
        QProcess tar;
        // Packing "." gives names that start with "./" and an entry for the top folder itself. The
        // expected lines have neither, so the reader must strip the one and pass over the other.
        tar.start(QStringLiteral("tar"),
            { QStringLiteral("--format=%1").arg(format), QStringLiteral("-czf"), archive, QStringLiteral("-C"),
                QString::fromStdString((folder / "tree").string()), QStringLiteral(".") });
        ASSERT_TRUE(tar.waitForFinished()) << format;
        ASSERT_EQ(tar.exitCode(), 0) << format << tar.readAllStandardError().toStdString();
        Listing listing;
        TarReader::read(readFileBytes(archive.toStdString()).value_or(""), listing);
        std::vector<std::string> expected { "folder bin", "folder share", "folder share/" + std::string(60, 'd'),
            "folder share/a", "file " + deep + " deep", "file share/a/b.txt bee", "program bin/vellumbry new program" };
        // tar writes entries in the order the file system lists them, which isn't fixed, so both
        // sides are sorted before they are compared.
        std::sort(expected.begin(), expected.end());
        std::sort(listing.lines.begin(), listing.lines.end());
        EXPECT_EQ(listing.lines, expected) << format;
    }
}

// Each archive an update may not be, with the one sentence that says why.
TEST(TarReader, refusesEverythingButFilesAndFoldersInsideItsFolder)
{
    // With "../" in front the name has 203 characters. The expected sentence shows the first 160,
    // which are "../" and 157 of the letters, and then an ellipsis.
    const std::string longLink(200, 'l');
    // Links are refused wherever they point, even share/inside, whose target ../bin stays within
    // the tree. Two cases end early at different layers: one is a complete gzip stream around a
    // tar cut after its first 1024 bytes, the other a gzip stream cut to 20 bytes. The path with a
    // NUL is given its length of 25, as the string would otherwise end at the NUL.
    const std::vector<std::pair<std::string, std::string>> cases {
        { TarBuilder().file("bin/ok", "x").file("../evil", "x").gzipped(),
            "The update’s archive holds “../evil”, which leads out of its folder." },
        { TarBuilder().file("./share/../../evil", "x").gzipped(),
            "The update’s archive holds “./share/../../evil”, which leads out of its folder." },
        { TarBuilder().file("/etc/evil", "x").gzipped(),
            "The update’s archive holds “/etc/evil”, which leads out of its folder." },
        { TarBuilder().paxPath("share/../../evil").file("innocent", "x").gzipped(),
            "The update’s archive holds “share/../../evil”, which leads out of its folder." },
        { TarBuilder().gnuLongName("../" + longLink).file("innocent", "x").gzipped(),
            "The update’s archive holds “../" + longLink.substr(0, 157) + "…”, which leads out of its folder." },
        { TarBuilder().symlink("bin/vellumbry", "/usr/bin/evil").gzipped(),
            "The update’s archive holds “bin/vellumbry”, which is neither a file nor a folder." },
        { TarBuilder().symlink("share/inside", "../bin").gzipped(),
            "The update’s archive holds “share/inside”, which is neither a file nor a folder." },
        { TarBuilder().file("a", "x").hardlink("b", "/etc/shadow").gzipped(),
            "The update’s archive holds “b”, which is neither a file nor a folder." },
        { TarBuilder().entry('3', "dev/tty").gzipped(),
            "The update’s archive holds “dev/tty”, which is neither a file nor a folder." },
        { TarBuilder().entry('6', "fifo").gzipped(),
            "The update’s archive holds “fifo”, which is neither a file nor a folder." },
        { TarBuilder::gzip(TarBuilder().file("a", std::string(3000, 'a')).tar().substr(0, 1024)),
            "The update’s archive ends before its last file." },
        { TarBuilder().file("a", "x").gzipped().substr(0, 20), "The update’s archive ends before its last file." },
        { TarBuilder::gzip(std::string(512, 'x')), "The update’s archive is damaged." },
        { std::string("PK\3\4 not a gzip file at all"), "The update’s archive is damaged." },
        // A NUL would end the path where the file is opened.
        { TarBuilder().paxPath(std::string("bin/vellumbry\0/../../evil", 25)).file("innocent", "x").gzipped(),
            "The update’s archive is damaged." },
    };
    for (const auto& [archive, sentence] : cases)
        EXPECT_EQ(failureOf(archive), sentence);
}

TEST(TarReader, anArchiveLargerThanTheLimitsIsRefusedBeforeItIsWritten)
{
    // The two files hold 4 bytes each, 8 in all. With a limit of 7 the first still fits and is
    // listed, and the second is refused before the visitor hears of it. The later limit of one
    // entry stops the same archive by count although its size is well within bounds.
    Listing listing;
    const std::string archive = TarBuilder().file("a", "1234").file("b", "5678").gzipped();
    EXPECT_THROW(TarReader::read(archive, listing, { .totalSize = 7, .entries = 10 }), UpdateInstallError);
    EXPECT_EQ(listing.lines, std::vector<std::string> { "file a 1234" });
    Listing counted;
    EXPECT_THROW(TarReader::read(archive, counted, { .totalSize = 100, .entries = 1 }), UpdateInstallError);
}

TEST(ArchiveUnpacker, writesFilesWithTheirModeAndNeverThroughALinkAlreadyThere)
{
    vellumbry::testing::TempDir folder;
    fs::create_directories(folder / "into");
    // share/x has no entry of its own, so the unpacker must make the missing parent folders
    // itself.
    unpackArchive(
        TarBuilder().folder("bin/").file("bin/tool", "run me", true).file("share/x/notes", "read me").gzipped(),
        folder / "into");
    EXPECT_EQ(testing::snapshot(folder / "into"),
        (std::map<std::string, std::string> { { "bin", "folder" }, { "bin/tool", "mode 493 run me" },
            { "share", "folder" }, { "share/x", "folder" }, { "share/x/notes", "mode 420 read me" } }));

    // A folder that is a link to somewhere else is not written through, nor a file that is one.
    fs::create_directories(folder / "outside");
    fs::create_directories(folder / "again");
    fs::create_directory_symlink(folder / "outside", folder / "again" / "share");
    EXPECT_THROW(unpackArchive(TarBuilder().file("share/evil", "x").gzipped(), folder / "again"), UpdateInstallError);
    // The link's target doesn't exist, so opening the file through the link would create
    // outside/target. The check that outside is empty covers this case and the linked folder
    // before it.
    fs::create_symlink(folder / "outside" / "target", folder / "again" / "file");
    EXPECT_THROW(unpackArchive(TarBuilder().file("file", "x").gzipped(), folder / "again"), UpdateInstallError);
    EXPECT_TRUE(fs::is_empty(folder / "outside"));
    // A name twice is refused rather than written over.
    fs::create_directories(folder / "twice");
    EXPECT_THROW(unpackArchive(TarBuilder().file("a", "first").file("a", "second").gzipped(), folder / "twice"),
        UpdateInstallError);
}

TEST(ArchiveCheck, passesOnlyTheArchiveTheFeedDescribesSignedWithTheBuildsKey)
{
    const testing::SigningKey key;
    const testing::SigningKey other;
    const std::string archive = TarBuilder().file("a", "content").gzipped();
    const ArchiveCheck::Expected right { archive.size(), ArchiveCheck::sha256(archive), key.sign(archive) };
    // The untouched archive has to pass first; otherwise the refusals below could come from a
    // check that refuses everything.
    EXPECT_NO_THROW(ArchiveCheck::check(archive, right, key.publicKey()));

    std::string changed = archive;
    // Flipping one bit keeps the length, so the length check can't be what catches the change.
    changed[changed.size() / 2] ^= 1;
    auto signedByOther = right;
    signedByOther.ed25519 = other.sign(archive);
    auto shorter = right;
    // The feed's length is 10 more than the archive's while checksum and signature still fit,
    // which leaves the length as the one thing wrong.
    shorter.length = archive.size() + 10;
    // Length and checksum describe the changed bytes but the signature is over the original ones,
    // so nothing but the signature check can refuse it.
    const ArchiveCheck::Expected changedButSigned { changed.size(), ArchiveCheck::sha256(changed), key.sign(archive) };
    // Where several things are wrong, the expected sentence also fixes the order of the checks:
    // the changed bytes with the right description fail both checksum and signature, and the
    // checksum must be the one reported. Without a key even a fully matching archive is refused.
    const std::vector<
        std::tuple<std::string, ArchiveCheck::Expected, std::optional<ArchiveCheck::PublicKey>, std::string>>
        cases {
            { archive, signedByOther, key.publicKey(),
                "The update isn’t signed with the key of this build, so it wasn’t installed." },
            { changed, changedButSigned, key.publicKey(),
                "The update isn’t signed with the key of this build, so it wasn’t installed." },
            { changed, right, key.publicKey(), "The download doesn’t match the checksum in the update feed." },
            { archive, shorter, key.publicKey(),
                "The download has " + std::to_string(archive.size()) + " bytes where the update feed says "
                    + std::to_string(archive.size() + 10) + "." },
            { archive, right, std::nullopt, "This build has no key to check updates with, so it installs none." },
        };
    for (const auto& [bytes, expected, publicKey, sentence] : cases) {
        try {
            ArchiveCheck::check(bytes, expected, publicKey);
            ADD_FAILURE() << "passed: " << sentence;
        } catch (const UpdateInstallError& error) {
            EXPECT_EQ(error.what(), sentence);
        }
    }
}

// Starts each test with version 1.0 written in prefix and an empty staging folder. A test calls
// stage to unpack a new tree there and then replace to put it in place. Members are initialised in
// the order they are declared, so folder must stay ahead of the paths built from it, and work
// ahead of staged.
class TreeReplacementTest : public ::testing::Test {
protected:
    TreeReplacementTest()
    {
        testing::writeTree(prefix, oldTree);
        fs::create_directories(work);
        fs::create_directories(staged);
    }
    // Goes through a real archive and the unpacker, so the staged files get their modes the way an
    // update's files do.
    void stage(const TreeFiles& files) { unpackArchive(testing::archiveOf(files), staged); }
    // The two versions match the trees: oldTree is made with 1.0, and newTree with withList's
    // default of 1.2.
    void replace() { TreeReplacement::replace(prefix, work, { "1.0", "1.2" }); }

    vellumbry::testing::TempDir folder;
    const fs::path prefix = folder / "prefix";
    // Beside the prefix here, so that what is left in the prefix is its tree alone.
    const fs::path work = folder / "work";
    // replace is handed work but not this path, so the folder's name has to be the one
    // TreeReplacement looks for there.
    const fs::path staged = work / "new";
    const TreeFiles oldTree = testing::withList(
        { { "bin/vellumbry", "old program" }, { "share/applications/vellumbry.desktop", "old desktop" },
            { "share/gone/old-only", "old only" } },
        "1.0");
    const TreeFiles newTree = testing::withList({ { "bin/vellumbry", "new program" },
        { "share/applications/vellumbry.desktop", "new desktop" }, { "share/doc/vellumbry/NEWS", "news" } });
};

TEST_F(TreeReplacementTest, everyFileOfTheTreeBecomesTheNewOneAndWhatItNoLongerHoldsGoes)
{
    // Someone else's file in the prefix is left alone.
    std::ofstream(prefix / "share" / "theirs") << "theirs";
    stage(newTree);
    replace();
    // share/gone isn't expected: its one file isn't in the new tree, so the folder is left empty
    // and must go too. share/theirs is in neither tree's list and has to survive.
    auto expected = std::map<std::string, std::string> { { "bin", "folder" }, { "share", "folder" },
        { "share/applications", "folder" }, { "share/doc", "folder" }, { "share/doc/vellumbry", "folder" },
        { "share/vellumbry", "folder" }, { "share/theirs", "mode 420 theirs" } };
    for (const auto& [path, content] : newTree)
        expected[path] = (path.starts_with("bin/") ? "mode 493 " : "mode 420 ") + content;
    EXPECT_EQ(testing::snapshot(prefix), expected);
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(TreeReplacementTest, aStepThatFailsLeavesTheOldTreeAsItWas)
{
    // Where the new tree has a file, the old one has a folder of someone's: it isn't replaced,
    // and what was put in before it is taken back.
    fs::create_directories(prefix / "share" / "doc" / "vellumbry" / "NEWS");
    std::ofstream(prefix / "share" / "doc" / "vellumbry" / "NEWS" / "mine") << "mine";
    // Taken after the obstacle is in place, so the folder NEWS and the file in it are part of what
    // must be left. Staging afterwards doesn't disturb it, as work lies outside prefix.
    const auto before = testing::snapshot(prefix);
    stage(newTree);
    try {
        replace();
        ADD_FAILURE() << "replaced";
    } catch (const UpdateInstallError& error) {
        EXPECT_EQ(std::string(error.what()), "The update couldn’t replace “share/doc/vellumbry/NEWS”: Is a directory.");
    }
    // Paths, contents and modes are compared, so a new file left behind, an old one missing or an
    // extra empty folder such as one made for the new tree would show. The work folder must go
    // after a failure just as after a success.
    EXPECT_EQ(testing::snapshot(prefix), before);
    EXPECT_FALSE(fs::exists(work));
}

TEST_F(TreeReplacementTest, onlyAnInstallTreeWhoseListNamesExactlyItsFilesIsPutInPlace)
{
    const auto before = testing::snapshot(prefix);
    // The first tree has no file list and the second has a list but no program, and both get the
    // same sentence. The third has both, but holds one file more than its list.
    const std::vector<std::pair<TreeFiles, std::string>> cases {
        { { { "bin/vellumbry", "no list" } }, "The update’s archive isn’t a Vellumbry install tree." },
        { testing::withList({ { "share/x", "no program" } }), "The update’s archive isn’t a Vellumbry install tree." },
        { [&] {
             // The file is added to a copy after withList has built the list, so the list doesn't
             // name it. Adding it before withList would make the tree valid.
             auto files = newTree;
             files["share/unlisted"] = "more than the list says";
             return files;
         }(),
            "The update’s archive doesn’t hold exactly the files its list names." },
    };
    for (const auto& [files, sentence] : cases) {
        // The folders are made anew in each round because the round before removed them; in the
        // first they exist already and the calls do nothing.
        fs::create_directories(work);
        fs::create_directories(staged);
        stage(files);
        try {
            replace();
            ADD_FAILURE() << "replaced";
        } catch (const UpdateInstallError& error) {
            EXPECT_EQ(error.what(), sentence);
        }
        // Clears whatever a refusal may have left, so that files staged for one case can't turn up
        // in the next.
        fs::remove_all(work);
        EXPECT_EQ(testing::snapshot(prefix), before);
    }
}

TEST(InstallLocation, aCopyReplacesItselfOnlyInATreeMakeInstallWroteWhereTheUserMayWrite)
{
    vellumbry::testing::TempDir folder;
    testing::writeTree(folder / "prefix", testing::withList({ { "bin/vellumbry", "program" } }));
    testing::writeTree(folder / "build", { { "VellumbryApp/vellumbry", "program" } });
    testing::writeTree(folder / "unlisted", { { "bin/vellumbry", "program" } });
    // The list names the program, as it should, but also a path that climbs out of the prefix.
    // That one line makes the whole tree count as not made by make install.
    testing::writeTree(folder / "escaping",
        { { "bin/vellumbry", "program" }, { "share/vellumbry/installed-files", "bin/vellumbry\n../../etc/passwd\n" } });
    // The build tree has neither a bin folder nor a list, and the unlisted one has the right
    // layout but no list, so the layout alone isn't enough.
    const std::vector<std::pair<fs::path, InstallLocation::Refusal>> cases {
        { folder / "prefix/bin/vellumbry", InstallLocation::Refusal::none },
        { folder / "build/VellumbryApp/vellumbry", InstallLocation::Refusal::notMadeInstall },
        { folder / "unlisted/bin/vellumbry", InstallLocation::Refusal::notMadeInstall },
        { folder / "escaping/bin/vellumbry", InstallLocation::Refusal::notMadeInstall },
    };
    for (const auto& [program, refusal] : cases)
        EXPECT_EQ(InstallLocation::of(program).refusal, refusal) << program;
    const auto found = InstallLocation::of(folder / "prefix/bin/vellumbry");
    EXPECT_EQ(found.prefix, folder / "prefix");
    // The files come in the order of the list, which withList wrote sorted.
    EXPECT_EQ(found.files,
        (std::vector<std::string> { "bin/vellumbry", "share/vellumbry/installed-files", "share/vellumbry/version" }));

    // A prefix the user can't write to, as an ordinary user meets it (as root, as CI runs, the
    // check runs as "nobody" in a tree that stays root's).
    fs::permissions(folder.path(), fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    // Both the prefix and its bin folder lose write permission for everyone, the owner included,
    // so owning the tree doesn't help. Root isn't held back by these bits, which is why the check
    // runs through holdsWithoutRoot.
    fs::permissions(folder / "prefix", fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
        fs::perm_options::remove);
    fs::permissions(folder / "prefix" / "bin",
        fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
    EXPECT_TRUE(vellumbry::testing::holdsWithoutRoot([&] {
        return InstallLocation::of(folder / "prefix/bin/vellumbry").refusal == InstallLocation::Refusal::notWritable;
    }));
    // Deleting an entry needs write permission on the folder that holds it, so an ordinary user
    // couldn't remove the temporary tree without this.
    fs::permissions(folder / "prefix", fs::perms::owner_write, fs::perm_options::add);
    fs::permissions(folder / "prefix" / "bin", fs::perms::owner_write, fs::perm_options::add);
}

} // namespace
} // namespace vellumbry::app
