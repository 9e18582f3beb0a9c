/*
 * Checks what the sidebar's menus offer and what each command does once chosen. The first two
 * tests flatten menus built from a collection in memory into titles with enabled states and
 * compare them with full lists, so a moved, renamed or newly disabled item fails them. The others
 * hand commands to runSidebarCommand on a model over fakes, with a small collection opened anew
 * for each test, and read the outcome from the workspace, the model, the fake desktop or the disk.
 * Steps within one test share that state, so later expectations build on earlier commands.
 */
#include "SidebarFixture.h"

#include "shell/sidebar/SidebarMenus.h"

namespace vellumbry::app::testing {
namespace {

using Items = std::vector<std::pair<std::string, bool>>;

// Titles with enabled states, rules as "-"; a submenu adds its items after its own title, each
// prefixed "> ".
Items shown(const std::vector<SidebarMenuItem>& menu)
{
    Items items;
    for (const SidebarMenuItem& item : menu) {
        // A rule's enabled flag is compared as well, so the expected lists must give each "-" as
        // true.
        items.emplace_back(item.isRule() ? "-" : item.title, item.enabled);
        // Goes one level deep: a rule inside a submenu would show as "> " and its title, not as
        // "-".
        for (const SidebarMenuItem& nested : item.submenu)
            items.emplace_back("> " + nested.title, nested.enabled);
    }
    return items;
}

TEST(SidebarMenus, theCollectionMenuOffersConvertOnlyForReadOnlyCollections)
{
    APICollection collection("Shop");
    // The block both kinds of collection share, ending with its second rule; the convert item,
    // where there is one, comes directly after that rule.
    const Items common
        = { { "New Request", true }, { "New Folder", true }, { "-", true }, { "Collection Settings\u2026", true },
              { "Environments\u2026", true }, { "Rename\u2026", true }, { "-", true } };
    Items writable = common;
    writable.insert(writable.end(),
        { { "Reload from Disk", true }, { "Show in File Manager", true }, { "-", true },
            { "Close Collection", true } });
    EXPECT_EQ(shown(collectionMenu(collection)), writable);

    // The same collection is used again with nothing but its format changed, so the extra item can
    // come only from the format.
    for (const CollectionFormat format : { CollectionFormat::bru, CollectionFormat::bundle }) {
        collection.format = format;
        Items readOnly = common;
        readOnly.insert(readOnly.end(),
            { { "Convert to OpenCollection YAML\u2026", true }, { "Reload from Disk", true },
                { "Show in File Manager", true }, { "-", true }, { "Close Collection", true } });
        EXPECT_EQ(shown(collectionMenu(collection)), readOnly);
    }
}

TEST(SidebarMenus, anItemMenuHasTheBlocksOfWhatItStandsFor)
{
    const APICollection collection("Shop",
        { CollectionItem(APIFolder("Users", "Users")), CollectionItem(request("List.yml", "List")),
            CollectionItem(request("Query.yml", "Query", RequestKind::graphql, "POST")),
            CollectionItem(request("Chat.yml", "Chat", RequestKind::websocket)),
            CollectionItem(request("Tools.yml", "Tools", RequestKind::mcp)) });
    // Closes the menu of folders and requests alike, and is the whole menu when the target cannot
    // be found.
    const Items tail
        = { { "Rename\u2026", true }, { "Show in File Manager", true }, { "-", true }, { "Move to Trash", true } };
    const auto with = [&](Items head) {
        head.insert(head.end(), tail.begin(), tail.end());
        return head;
    };
    // For kinds that are not HTTP-like, sending and copying stay in the menu but disabled, down to
    // each language of the submenu; Duplicate stays enabled.
    const auto requestBlock = [](bool httpLike) {
        return Items { { "Send", httpLike }, { "Copy as cURL", httpLike }, { "Copy as Code", httpLike },
            { "> Swift (URLSession)", httpLike }, { "> Python (requests)", httpLike },
            { "> JavaScript (fetch)", httpLike }, { "> HTTPie", httpLike }, { "Duplicate", true }, { "-", true } };
    };

    EXPECT_EQ(shown(itemMenu("folder:Users", collection)),
        with({ { "New Request", true }, { "New Folder", true }, { "Folder Settings\u2026", true }, { "-", true } }));
    EXPECT_EQ(shown(itemMenu("request:List.yml", collection)), with(requestBlock(true)));
    EXPECT_EQ(shown(itemMenu("request:Query.yml", collection)), with(requestBlock(true)));
    EXPECT_EQ(shown(itemMenu("request:Chat.yml", collection)), with(requestBlock(false)));
    EXPECT_EQ(shown(itemMenu("request:Tools.yml", collection)), with(requestBlock(false)));
    // Gone from the collection, or naming neither a folder nor a request: the common block.
    EXPECT_EQ(shown(itemMenu("request:Gone.yml", collection)), tail);
    EXPECT_EQ(shown(itemMenu("collection", collection)), tail);
    // The prefix is matched by case: List.yml exists, yet "Request:" does not name a request.
    EXPECT_EQ(shown(itemMenu("Request:List.yml", collection)), tail);
}

struct SidebarCommands : SidebarFixture {
    // Points at a workspace reached through the model and not owned here; once a test closes the
    // collection, it must ask the model instead.
    Workspace* shop = nullptr;

    void SetUp() override
    {
        // IDs are paths from the collection's root, so the nested request carries its folder in
        // its ID: "Users/List.yml".
        shop = &open("Shop",
            { CollectionItem(folder("Users", "Users", { CollectionItem(request("Users/List.yml", "List")) })),
                CollectionItem(request("Status.yml", "Status")) });
    }

    void run(const std::string& item, SidebarCommand command, std::optional<SnippetLanguage> language = {})
    {
        // The menu item is made by hand and enabled, so a command can also run on a target whose
        // own menu lacks it, such as a request that is gone.
        runSidebarCommand(*model, *shop, item, { "item", command, true, language, {} });
    }
};

TEST_F(SidebarCommands, newItemsGoWhereTheMenuWasOpenedWhateverIsSelected)
{
    // The selection is a different row from the menu's target, so a command that followed it would
    // put the request into Users.
    select(*shop, "folder:Users");
    run("collection", SidebarCommand::newRequest);
    EXPECT_NE(shop->collection().request("New Request.yml"), nullptr) << "the collection's menu: the top level";
    run("folder:Users", SidebarCommand::newRequest);
    EXPECT_NE(shop->collection().request("Users/New Request.yml"), nullptr) << "a folder's menu: that folder";
    // Status.yml lies at the top level, so following the selection here would miss "Users/New
    // Folder".
    select(*shop, "request:Status.yml");
    run("folder:Users", SidebarCommand::newFolder);
    EXPECT_NE(shop->collection().folder("Users/New Folder"), nullptr);
    run("collection", SidebarCommand::newFolder);
    EXPECT_NE(shop->collection().folder("New Folder"), nullptr);
}

TEST_F(SidebarCommands, sheetsAreAskedForTheirTarget)
{
    const UUID id = shop->id();
    // The settings sheet takes the bare folder ID, "Users", or nullopt for the collection, while
    // the rename sheet keeps the prefixed item as the selection does.
    const std::pair<std::pair<std::string, SidebarCommand>, Sheet> cases[] = {
        { { "collection", SidebarCommand::settings }, Sheet { Sheet::Defaults { id, std::nullopt } } },
        { { "folder:Users", SidebarCommand::settings }, Sheet { Sheet::Defaults { id, "Users" } } },
        { { "collection", SidebarCommand::environments }, Sheet { Sheet::Environments { id } } },
        { { "collection", SidebarCommand::rename }, Sheet { Sheet::Rename { Selection { id, "collection" } } } },
        { { "request:Status.yml", SidebarCommand::rename },
            Sheet { Sheet::Rename { Selection { id, "request:Status.yml" } } } },
    };
    for (const auto& [target, sheet] : cases) {
        SCOPED_TRACE(target.first);
        // Cleared first, so a sheet left by the case before cannot pass for this one.
        model->setSheet(std::nullopt);
        run(target.first, target.second);
        ASSERT_TRUE(model->sheet());
        EXPECT_EQ(model->sheet()->id(), sheet.id());
    }
}

TEST_F(SidebarCommands, showInFileManagerRevealsTheCollectionFolderOrTheItem)
{
    run("collection", SidebarCommand::showInFileManager);
    run("folder:Users", SidebarCommand::showInFileManager);
    run("request:Users/List.yml", SidebarCommand::showInFileManager);
    // The fake desktop keeps the paths in the order of the calls, so this also fails on an extra
    // or a missing reveal.
    EXPECT_EQ(harness.desktop->revealed,
        (std::vector<std::filesystem::path> { shop->root(), shop->root() / "Users", shop->root() / "Users/List.yml" }));
}

TEST_F(SidebarCommands, sendSelectsTheRowFirstAndCopiesTakeTheRequestAsItIsNow)
{
    // Starts on another row, so the selection found after the send must have been moved by it.
    select(*shop, "request:Status.yml");
    run("request:Users/List.yml", SidebarCommand::send);
    EXPECT_EQ(model->selection(), (Selection { shop->id(), "request:Users/List.yml" }));
    EXPECT_TRUE(model->hasRunState("Users/List.yml", *shop));

    // List is still selected while Status is copied; the fixture builds each URL from the
    // request's name, so "/Status" in the text shows that the target was used.
    run("request:Status.yml", SidebarCommand::copyAsCurl);
    run("request:Status.yml", SidebarCommand::copyAsCode, SnippetLanguage::python);
    // Stops the test when a copy is missing, since the lines below index both entries.
    ASSERT_EQ(harness.desktop->copied.size(), 2u);
    EXPECT_NE(harness.desktop->copied[0].find("curl"), std::string::npos);
    EXPECT_NE(harness.desktop->copied[0].find("https://127.0.0.1/Status"), std::string::npos);
    EXPECT_NE(harness.desktop->copied[1].find("requests."), std::string::npos);

    // A request that is gone by the time the item is chosen is left alone.
    run("request:Gone.yml", SidebarCommand::copyAsCurl);
    run("request:Gone.yml", SidebarCommand::send);
    EXPECT_EQ(harness.desktop->copied.size(), 2u);
    EXPECT_EQ(model->selection(), (Selection { shop->id(), "request:Users/List.yml" }));
}

TEST_F(SidebarCommands, duplicateTrashReloadAndCloseActOnTheirTarget)
{
    run("request:Status.yml", SidebarCommand::duplicate);
    EXPECT_NE(shop->collection().request("Status Copy.yml"), nullptr);

    run("folder:Users", SidebarCommand::moveToTrash);
    EXPECT_EQ(shop->collection().folder("Users"), nullptr);
    EXPECT_TRUE(std::filesystem::is_directory(trashed("Users")));

    // Deleted behind the model's back, so that the reload has a change on disk to take up.
    std::filesystem::remove(shop->root() / "Status Copy.yml");
    run("collection", SidebarCommand::reload);
    EXPECT_EQ(shop->collection().request("Status Copy.yml"), nullptr);

    // Comes last, because it ends the workspace that the steps above work on.
    run("collection", SidebarCommand::closeCollection);
    EXPECT_TRUE(model->workspaces().empty());
}

} // namespace
} // namespace vellumbry::app::testing
