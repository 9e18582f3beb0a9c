/*
 * Checks the values that the app keeps in its settings file, and small types beside them: sheets,
 * sidebar modes, workspaces and the list of collections whose scripts may run. Preferences reads
 * and writes through a Settings object, which stands for one JSON file in a temporary folder. To
 * prove that a value reached the disk, a test makes a second Settings on the same path and reads
 * it there.
 */
#include "AppFakes.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {

TEST(Preferences, StoredValuesOfTheWrongKindGiveTheDefaults)
{
    struct Case {
        QJsonObject stored;
        // The fields from here on are the values expected from Preferences. Rows that leave out
        // the last one expect 256.
        bool allowInsecure;
        double timeout;
        int historyLimit;
        bool responseBelow;
        int responseSizeLimit = 256;
    };
    // A value of the wrong kind is not converted: the text "30" doesn't become 30, and 2.5 is no
    // whole number for historyLimit. A size limit of 0 has the right kind but also gives the
    // default of 256.
    const std::vector<Case> cases {
        { {}, false, 60, 500, false },
        { { { "timeout", 30 }, { "historyLimit", 2000 }, { "allowInsecure", true }, { "responseBelow", true },
              { "responseSizeLimit", 1024 } },
            true, 30, 2000, true, 1024 },
        { { { "timeout", "30" }, { "historyLimit", 2.5 }, { "allowInsecure", "yes" }, { "responseSizeLimit", 0 } },
            false, 60, 500, false },
        { { { "responseSizeLimit", "64" } }, false, 60, 500, false },
    };
    for (const Case& testCase : cases) {
        // Each row gets a new folder, so no value stored for the row before can show through.
        vellumbry::testing::TempDir folder;
        Settings settings(folder / "settings.json");
        for (auto pair = testCase.stored.begin(); pair != testCase.stored.end(); ++pair)
            settings.set(pair.key(), pair.value());
        const Preferences prefs(settings);
        EXPECT_EQ(prefs.allowInsecure(), testCase.allowInsecure);
        EXPECT_EQ(prefs.timeout(), testCase.timeout);
        EXPECT_EQ(prefs.historyLimit(), testCase.historyLimit);
        EXPECT_EQ(prefs.responseBelow(), testCase.responseBelow);
        EXPECT_EQ(prefs.responseSizeLimit(), testCase.responseSizeLimit);
    }
}

TEST(Preferences, SettersWriteThroughToTheFile)
{
    vellumbry::testing::TempDir folder;
    {
        Settings settings(folder / "config" / "settings.json");
        Preferences prefs(settings);
        int changes = 0;
        QObject::connect(&prefs, &Preferences::timeoutChanged, [&] { ++changes; });
        prefs.setTimeout(45);
        // Setting the value it already has raises no second signal, so the count stays at 1.
        prefs.setTimeout(45);
        EXPECT_EQ(changes, 1);
    }
    // The block above has ended both objects, so 45 can only come from the file. Its folder
    // "config" didn't exist before either; storing the value had to create it.
    Settings reread(folder / "config" / "settings.json");
    EXPECT_EQ(Preferences(reread).timeout(), 45);
}

TEST(Settings, AMalformedFileGivesNoValues)
{
    vellumbry::testing::TempDir folder;
    writeFileAtomically(folder / "settings.json", "{ not json");
    Settings settings(folder / "settings.json");
    EXPECT_FALSE(settings.contains("timeout"));
    // A file that couldn't be read doesn't block later writes: the new value replaces the
    // malformed text.
    settings.set("environment:/a/b", "x.yml");
    EXPECT_EQ(Settings(folder / "settings.json").stringValue("environment:/a/b"), "x.yml");
}

TEST(Selection, SheetIdsAndSidebarModes)
{
    const UUID workspace = *UUID::parse("0f8fad5b-d9cb-469f-a165-70867728950e");
    // The id was parsed from lower case and is printed in upper case. Nothing follows the last
    // dash because the second field is empty.
    EXPECT_EQ((Sheet { Sheet::Defaults { workspace, std::nullopt } }.id()),
        "defaults-0F8FAD5B-D9CB-469F-A165-70867728950E-");
    EXPECT_EQ((Sheet { Sheet::Rename { Selection { workspace, "folder:a" } } }.id()), "rename-folder:a");
    EXPECT_EQ((Sheet { Sheet::ScriptAPI {} }.id()), "script-api");
    EXPECT_EQ(sidebarMode("history"), SidebarMode::history);
    EXPECT_FALSE(sidebarMode("History"));
    EXPECT_NE((Selection { workspace, "collection" }), (Selection { UUID::random(), "collection" }));
}

TEST(Workspace, FormatDescriptionReadsTheVersionItWasWrittenWith)
{
    vellumbry::testing::TempDir folder;
    Settings settings(folder / "settings.json");
    // The version may be stored as text or as a number, and is shown as written. An object in its
    // place, or no source at all, gives 1.0.0.
    const std::vector<std::pair<std::optional<Tree>, std::string>> cases {
        { Tree::object({ { "opencollection", Tree::string("2.0.0") } }), "OpenCollection YAML 2.0.0" },
        { Tree::object({ { "opencollection", Tree::number("1.5") } }), "OpenCollection YAML 1.5" },
        { Tree::object({ { "opencollection", Tree::object({}) } }), "OpenCollection YAML 1.0.0" },
        { std::nullopt, "OpenCollection YAML 1.0.0" },
    };
    for (const auto& [source, expected] : cases) {
        APICollection collection("C");
        collection.source = source;
        EXPECT_EQ(Workspace(folder.path(), collection, "id", settings).formatDescription(), expected);
    }
    APICollection bru("B");
    bru.format = CollectionFormat::bru;
    EXPECT_EQ(Workspace(folder.path(), bru, "id", settings).formatDescription(), "Bruno .bru files (read only)");
}

TEST(Workspace, OpensWithEveryFolderExpanded)
{
    vellumbry::testing::TempDir folder;
    Settings settings(folder / "settings.json");
    APIFolder inner("A/B", "B");
    APIFolder outer("A", "A", { CollectionItem(inner) });
    const Workspace workspace(folder.path(), APICollection("C", { CollectionItem(outer) }), "id", settings);
    // The inner folder is expanded too, so the ids are gathered at every depth, not only at the
    // top.
    EXPECT_EQ(workspace.expanded(), (std::set<std::string> { "A", "A/B" }));
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST(ScriptTrust, TheTrustedListOnlyGrowsAndStaysSorted)
{
    AppHarness harness;
    const auto model = harness.start();
    EXPECT_FALSE(model->trustsScripts("B"));
    model->trustScripts("B");
    model->trustScripts("A");
    model->trustScripts("B");
    EXPECT_TRUE(model->trustsScripts("B"));
    // B, A and B again were added, and the file holds A and B: sorted, without the duplicate.
    EXPECT_EQ(Settings(harness.settingsFile()).value("trustedScripts").toArray(), (QJsonArray { "A", "B" }));
}

}  // namespace vellumbry::app::testing
