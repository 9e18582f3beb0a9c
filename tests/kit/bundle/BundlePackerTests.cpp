/*
 * Packs small server folders built in temporary directories and reads the finished archive back to
 * check what went in, in which order and with which attributes. The usual path is that putFile
 * fills one directory, MCPBPacker::pack writes the bundle into a second, and listZip takes the
 * written bytes apart. Because source and destination are separate, folderNames can show whether a
 * pack left anything beside the bundle. The later tests turn to packs that fail, report progress
 * or are stopped, where an earlier bundle must keep its bytes.
 */
#include "bundle/BundlePacker.h"

#include "FolderBuilder.h"
#include "ZipListing.h"
#include "bundle/FolderFiles.h"
#include "bundle/ZipWriter.h"
#include "support/TempDir.h"
#include "support/WithoutRoot.h"

#include <gtest/gtest.h>

#include <set>

namespace vellumbry {
namespace {

using testing::listZip;
using testing::putFile;
using testing::readWholeFile;

// The entry point names server/index.js, which only the first test puts in its folder. The others
// rely on a pack going through without that file.
MCPBManifest form()
{
    MCPBManifest manifest;
    manifest.name = "weather";
    manifest.description = "Forecasts";
    manifest.authorName = "Ann";
    manifest.entryPoint = "server/index.js";
    manifest.command = "node";
    manifest.args = { "${__dirname}/server/index.js" };
    return manifest;
}

// Keeps the archive's own order, so comparing the result with a vector checks the sequence of
// entries as well as their presence.
std::vector<std::string> names(const testing::ZipListing& listing)
{
    std::vector<std::string> out;
    for (const auto& entry : listing.entries)
        out.push_back(entry.name);
    return out;
}

// What lies beside the destination: the bundle and nothing half-written.
std::set<std::string> folderNames(const std::filesystem::path& folder)
{
    // A set, because directory_iterator promises no order. It doesn't descend either: a folder
    // counts as one name, whatever it holds.
    std::set<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        out.insert(entry.path().filename().string());
    return out;
}

TEST(BundlePacker, TheManifestComesFirstAndTheFolderFilesFollow)
{
    testing::TempDir server;
    testing::TempDir out;
    const std::string script(3000, 'a');
    putFile(server.path(), "server/index.js", script);
    putFile(server.path(), "icon.png", "folder icon");
    // Neither this file nor .env may reach the bundle: the listing below has one manifest.json,
    // and its data is the JSON made from the struct.
    putFile(server.path(), "manifest.json", "{\"old\": true}");
    putFile(server.path(), ".env", "TOKEN=secret");

    MCPBManifest manifest = form();
    manifest.icon = "";
    const MCPBPackResult result = MCPBPacker::pack(manifest, server.path(), std::nullopt, out / "weather.mcpb");
    const auto listing = listZip(readWholeFile(out / "weather.mcpb"));
    EXPECT_EQ(names(listing), (std::vector<std::string> { "manifest.json", "icon.png", "server/index.js" }));
    EXPECT_EQ(listing.entries[0].data, manifest.manifestJSON());
    EXPECT_EQ(listing.entries[1].data, "folder icon");
    EXPECT_EQ(listing.entries[2].data, script);
    EXPECT_EQ(listing.entries[2].method, 8);
    // The byte count is of uncompressed data: the manifest's JSON, 11 for "folder icon" and 3000
    // for the script, although the script is stored deflated (method 8).
    EXPECT_EQ(result,
        (MCPBPackResult { 3, static_cast<std::int64_t>(manifest.manifestJSON().size() + 11 + script.size()) }));
    EXPECT_EQ(folderNames(out.path()), std::set<std::string> { "weather.mcpb" });
}

TEST(BundlePacker, AChosenIconGoesSecondAndReplacesTheFoldersIcon)
{
    testing::TempDir server;
    testing::TempDir out;
    putFile(server.path(), "icon.png", "folder icon");
    // Only the icon.png at the top of the folder gives way to the chosen one. This one has the
    // same file name but another path, so it stays, and the count is 3: manifest, chosen icon,
    // nested icon.
    putFile(server.path(), "assets/icon.png", "nested icon");
    const std::string chosen = "\x89PNG chosen";
    const MCPBPackResult result = MCPBPacker::pack(form(), server.path(), chosen, out / "b.mcpb");
    const auto listing = listZip(readWholeFile(out / "b.mcpb"));
    EXPECT_EQ(names(listing), (std::vector<std::string> { "manifest.json", "icon.png", "assets/icon.png" }));
    EXPECT_EQ(listing.entries[1].data, chosen);
    const auto manifest = MCPBManifest::parse(listing.entries[0].data);
    ASSERT_TRUE(manifest);
    EXPECT_EQ(manifest->icon, "icon.png");
    EXPECT_EQ(result.files, 3);
}

TEST(BundlePacker, AnEmptyFolderGivesTheManifestAlone)
{
    testing::TempDir server;
    testing::TempDir out;
    EXPECT_EQ(MCPBPacker::pack(form(), server.path(), std::nullopt, out / "a.mcpb").files, 1);
    EXPECT_EQ(names(listZip(readWholeFile(out / "a.mcpb"))), std::vector<std::string> { "manifest.json" });
    // Packs to the same path again, so the two names listed next also show that the second bundle
    // took the place of the first.
    EXPECT_EQ(MCPBPacker::pack(form(), server.path(), "png", out / "a.mcpb").files, 2);
    EXPECT_EQ(names(listZip(readWholeFile(out / "a.mcpb"))), (std::vector<std::string> { "manifest.json", "icon.png" }));
}

TEST(BundlePacker, ModesKeepTheirPermissionBitsOnlyAndEveryEntryHasOneTime)
{
    testing::TempDir server;
    testing::TempDir out;
    putFile(server.path(), "private.txt", "p", std::filesystem::perms(0600));
    putFile(server.path(), "run.sh", "#!/bin/sh\n", std::filesystem::perms(0755));
    // The set-user-ID bit must be dropped: 04755 on disk comes back as 0100755, where 0100000
    // marks a regular file and 0755 are the permission bits.
    putFile(server.path(), "setuid", "x", std::filesystem::perms(04755));
    MCPBPacker::pack(form(), server.path(), std::nullopt, out / "a.mcpb", std::chrono::system_clock::now());
    const auto listing = listZip(readWholeFile(out / "a.mcpb"));
    // An assertion rather than an expectation, since the lines below index entries 0 to 3. Unix
    // modes sit in the upper 16 bits of the external attributes, hence the shifts.
    ASSERT_EQ(listing.entries.size(), 4u);
    EXPECT_EQ(listing.entries[0].externalAttributes >> 16, 0100644u);
    EXPECT_EQ(listing.entries[1].externalAttributes >> 16, 0100600u);
    EXPECT_EQ(listing.entries[2].externalAttributes >> 16, 0100755u);
    EXPECT_EQ(listing.entries[3].externalAttributes >> 16, 0100755u);
    for (const auto& entry : listing.entries) {
        EXPECT_EQ(entry.date, listing.entries[0].date);
        EXPECT_EQ(entry.time, listing.entries[0].time);
    }
}

TEST(BundlePacker, AnExistingBundleIsReplacedWhole)
{
    testing::TempDir server;
    testing::TempDir out;
    putFile(server.path(), "a.js", "new");
    putFile(out.path(), "a.mcpb", "old bundle");
    MCPBPacker::pack(form(), server.path(), std::nullopt, out / "a.mcpb");
    EXPECT_EQ(names(listZip(readWholeFile(out / "a.mcpb"))), (std::vector<std::string> { "manifest.json", "a.js" }));
    EXPECT_EQ(folderNames(out.path()), std::set<std::string> { "a.mcpb" });
}

// Three failures at different points: putting the bundle in place, creating the temporary file,
// and reading a source file. The first two surface as ZipWriter::ZipError, the third as
// MCPBPackError.
TEST(BundlePacker, AFailedExportLeavesTheOldBundleAndNoTemporaryFile)
{
    testing::TempDir server;
    testing::TempDir out;
    putFile(server.path(), "a.js");

    // The destination can't be replaced: a folder stands there.
    std::filesystem::create_directory(out / "taken.mcpb");
    putFile(out.path(), "taken.mcpb/keep", "k");
    try {
        MCPBPacker::pack(form(), server.path(), std::nullopt, out / "taken.mcpb");
        FAIL() << "replaced a folder";
    } catch (const ZipWriter::ZipError& error) {
        EXPECT_EQ(error.kind(), ZipWriter::ZipError::Kind::cantWrite);
    }
    EXPECT_EQ(readWholeFile(out / "taken.mcpb/keep"), "k");
    EXPECT_EQ(folderNames(out.path()), std::set<std::string> { "taken.mcpb" });

    // The temporary file can't be made: the destination folder is missing.
    EXPECT_THROW(MCPBPacker::pack(form(), server.path(), std::nullopt, out / "missing/a.mcpb"), ZipWriter::ZipError);

    // A folder file can't be read. Root reads everything, so the packing runs as an ordinary
    // user, who may read the server's folder and write the destination's.
    putFile(out.path(), "old.mcpb", "old bundle");
    putFile(server.path(), "locked.js", "x", std::filesystem::perms::none);
    // Gives the server's folder mode 0755, so that another user can list it but not write to it.
    // With locked.js at mode 0, that file is then the one thing in the way of the pack.
    std::filesystem::permissions(server.path(), std::filesystem::perms::all & ~std::filesystem::perms::others_write
            & ~std::filesystem::perms::group_write);
    std::filesystem::permissions(out.path(), std::filesystem::perms::all);
    EXPECT_TRUE(testing::holdsWithoutRoot([&] {
        try {
            MCPBPacker::pack(form(), server.path(), std::nullopt, out / "old.mcpb");
        } catch (const MCPBPackError&) {
            return true;
        }
        return false;
    }));
    EXPECT_EQ(readWholeFile(out / "old.mcpb"), "old bundle");
    // taken.mcpb is still here from the first failure. Any third name would be a leftover
    // temporary file.
    EXPECT_EQ(folderNames(out.path()), (std::set<std::string> { "old.mcpb", "taken.mcpb" }));
}

// Progress counts every entry, from none written to all of them, and the last report is the
// pack's own count.
TEST(BundlePacker, ProgressCountsEveryEntryUpToTheWhole)
{
    testing::TempDir server;
    testing::TempDir out;
    for (int index = 0; index < 30; ++index)
        putFile(server.path(), "lib/f" + std::to_string(index) + ".js", std::string(500, 'x'));
    std::vector<MCPBPackProgress> seen;
    MCPBPackHooks hooks;
    hooks.progress = [&](const MCPBPackProgress& progress) { seen.push_back(progress); };
    const MCPBPackResult result = MCPBPacker::pack(form(), server.path(), "png bytes", out / "a.mcpb", hooks);
    ASSERT_EQ(result.files, 32);
    // 30 files, the icon and the manifest make 32 entries, and the report of 0 written comes on
    // top, so 33 reports run from 0 to 32.
    ASSERT_EQ(seen.size(), 33u);
    for (std::size_t index = 0; index < seen.size(); ++index)
        EXPECT_EQ(seen[index], (MCPBPackProgress { static_cast<std::int64_t>(index), 32 }));
}

// A stop asked for at any point before the bundle is in place ends the pack there: nothing more
// is written, the old bundle keeps every byte, and no temporary file stays beside it.
TEST(BundlePacker, AStopLeavesTheOldBundleAsItWasWhereverItComes)
{
    testing::TempDir server;
    for (int index = 0; index < 200; ++index)
        putFile(server.path(), "node_modules/p/f" + std::to_string(index) + ".js", std::string(2000, 'a' + index % 26));
    // The 200 files and the manifest.
    const std::int64_t total = 201;
    struct Case {
        const char* when;
        std::optional<std::int64_t> at;  // entries written when the stop comes; none: before the pack starts
    };
    for (const Case& stopCase : { Case { "before the walk", std::nullopt }, Case { "before the manifest", 0 },
             Case { "after the manifest", 1 }, Case { "half way", 100 }, Case { "after the last entry", total } }) {
        SCOPED_TRACE(stopCase.when);
        // Made afresh for each case, so that nothing one stop leaves behind can hide in the next.
        // The server's folder is shared, as packing only reads it.
        testing::TempDir out;
        const std::string old = "an earlier bundle, byte for byte";
        putFile(out.path(), "weather.mcpb", old);
        std::stop_source stop;
        if (!stopCase.at)
            stop.request_stop();
        // Stays -1 if progress is never called, which is what the case without a count expects:
        // its stop is requested before pack runs.
        std::int64_t lastSeen = -1;
        MCPBPackHooks hooks;
        hooks.stop = stop.get_token();
        hooks.progress = [&](const MCPBPackProgress& progress) {
            EXPECT_FALSE(stop.stop_requested()) << "wrote on after the stop, at " << progress.written;
            lastSeen = progress.written;
            // An empty optional equals no number, so this never fires for the first case. With
            // 201, the stop comes in the very last report, and pack must still throw instead of
            // replacing the old bundle.
            if (progress.written == stopCase.at)
                stop.request_stop();
        };
        EXPECT_THROW(MCPBPacker::pack(form(), server.path(), std::nullopt, out / "weather.mcpb", hooks), MCPBPackCancelled);
        EXPECT_EQ(lastSeen, stopCase.at.value_or(-1));
        EXPECT_EQ(readWholeFile(out / "weather.mcpb"), old);
        EXPECT_EQ(folderNames(out.path()), std::set<std::string> { "weather.mcpb" });
    }
}

}  // namespace
}  // namespace vellumbry
