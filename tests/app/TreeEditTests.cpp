/*
 * Checks the edits that change a collection's tree, such as creating, duplicating, renaming and
 * trashing items or saving their settings, and that model, disk and selection agree afterwards.
 * Most tests share TreeFixture, which opens a collection from a real folder; they call AppModel
 * and then compare workspace->collection() with the files under root(). Items are addressed by
 * kind and path, as in "request:users/List.yml", so a rename or a move also changes an item's id
 * and whatever is kept under it. Failures are provoked by putting a folder or a file where the app
 * needs to write.
 */
#include "AppFakes.h"

#include "support/TestHTTPServer.h"
#include "support/TmpfsMount.h"

#include <unistd.h>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    // GoogleTest builds a new fixture for each test, so each begins with the same two requests in
    // users. The member order matters: model is started from harness, so harness must be declared
    // first, and it is then destroyed last.
    struct TreeFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model = harness.start();
        Workspace* workspace = nullptr;

        void SetUp() override
        {
            makeCollection(harness.home / "api", "API", { { "users/Get user.yml", "" }, { "users/List.yml", "" } });
            workspace = model->openCollection(harness.home / "api", true);
        }
        const std::filesystem::path root() const { return harness.home / "api"; }
    };

}  // namespace

TEST_F(TreeFixture, NewRequestsCountTheItemsBeforeThem)
{
    // newRequest gets no workspace below, so it takes the one that is selected.
    model->setSelection(Selection { workspace->id(), "folder:users" });
    for (int index = 0; index < 3; ++index)
        model->newRequest(RequestKind::http, nullptr, "users");
    const APIFolder* users = workspace->collection().folder("users");
    ASSERT_EQ(users->items.size(), 5u);
    // users starts with two items, so the new ones get 3, 4 and 5: the number of items already
    // there plus one. The first name has no number, and the next one that clashes gets 2.
    const std::vector<std::pair<std::string, double>> expected {
        { "users/New Request.yml", 3 }, { "users/New Request 2.yml", 4 }, { "users/New Request 3.yml", 5 }
    };
    for (const auto& [id, seq] : expected) {
        const APIRequest* request = workspace->collection().request(id);
        ASSERT_NE(request, nullptr) << id;
        EXPECT_EQ(request->seq, seq) << id;
        EXPECT_TRUE(std::filesystem::exists(root() / id)) << id;
    }
    EXPECT_EQ(model->selection()->item, "request:users/New Request 3.yml");
    // focusURL is a count and not a flag: three new requests have brought it to 3, so that
    // repeated requests for focus can be told apart.
    EXPECT_EQ(model->focusURL(), 3);
}

TEST_F(TreeFixture, NewRequestKindsStartAsTheirKindNeeds)
{
    // An empty folder path means the collection's root, so the ids below are bare file names.
    model->newRequest(RequestKind::graphql, workspace, "");
    model->newRequest(RequestKind::websocket, workspace, "");
    const APIRequest* graphql = workspace->collection().request("New GraphQL Query.yml");
    ASSERT_NE(graphql, nullptr);
    EXPECT_EQ(graphql->method, "POST");
    EXPECT_EQ(graphql->graphql.query, "query {\n  \n}");
    const APIRequest* socket = workspace->collection().request("New WebSocket.yml");
    ASSERT_NE(socket, nullptr);
    EXPECT_EQ(socket->url, "wss://");
    // A new WebSocket request brings one message that is already selected.
    ASSERT_EQ(socket->messages.size(), 1u);
    EXPECT_TRUE(socket->messages[0].selected);
}

TEST_F(TreeFixture, WithNothingOpenANewRequestAsksForAFolder)
{
    model->closeWorkspace(*workspace);
    model->newRequest(RequestKind::http);
    // With no workspace to hold the request, a single panel is shown instead.
    EXPECT_EQ(harness.dialogs->panels.size(), 1u);
}

TEST_F(TreeFixture, DuplicateSitsRightAfterTheOriginal)
{
    APIRequest original = model->request("users/Get user.yml", *workspace);
    // A known seq makes the copy's place predictable: 2 + 0.5 = 2.5, which is after the original
    // and before a neighbour at 3, without renumbering that neighbour.
    original.seq = 2;
    model->updateRequest(original, *workspace);
    model->duplicate(Selection { workspace->id(), "request:users/Get user.yml" });
    const APIRequest* copy = workspace->collection().request("users/Get user Copy.yml");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->name, "Get user Copy");
    EXPECT_EQ(copy->seq, 2.5);
    EXPECT_TRUE(std::filesystem::exists(root() / "users" / "Get user Copy.yml"));
    EXPECT_EQ(model->selection()->item, "request:users/Get user Copy.yml");
}

// The items of the tree in pre-order, as the sidebar lists them.
std::vector<std::string> treeOrder(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> order;
    for (const CollectionItem& item : items) {
        order.push_back(item.id());
        // folder() is null for a request, which has nothing below it. A folder's contents are
        // added straight after its own id, before its next sibling.
        if (const APIFolder* folder = item.folder()) {
            const std::vector<std::string> inner = treeOrder(folder->items);
            order.insert(order.end(), inner.begin(), inner.end());
        }
    }
    return order;
}

TEST_F(TreeFixture, NewAndDuplicatedItemsStandWhereAReloadPutsThem)
{
    APIRequest last("users/Last.yml", "Last", RequestKind::http, "GET", "");
    // 10 is far above the number of items, so a request numbered by counting must land before this
    // one although it is created later.
    last.seq = 10;
    CollectionFiles::saveRequest(last, root());
    // saveRequest wrote straight to disk, so the model learns of Last.yml through this reload.
    model->reload(*workspace);
    // The edits run in this order on the same tree, each building on the ones before it.
    const std::vector<std::pair<std::string, std::function<void()>>> edits {
        { "a duplicate",
            [&] {
                model->duplicate(Selection { workspace->id(), "request:users/Get user.yml" });
            } },
        { "a new request before a high seq", [&] { model->newRequest(RequestKind::http, workspace, "users"); } },
        { "a new folder among requests", [&] { model->newFolder(workspace, "users"); } },
        { "a new request at the top", [&] { model->newRequest(RequestKind::http, workspace, ""); } },
    };
    for (const auto& [what, edit] : edits) {
        edit();
        // The left side is the tree the model holds in memory, the right side a fresh load from
        // disk. An item shown in one place and reloaded into another would make them differ.
        EXPECT_EQ(treeOrder(workspace->collection().items), treeOrder(CollectionFiles::load(root()).items)) << what;
    }
    // The folder leads, as folders come before requests, and the copy follows its original. New
    // Request was created with four items present, so it got 4 + 1 = 5 and stands before Last with
    // its 10. The request made at the top isn't in this folder.
    const std::vector<std::string> users { "folder:users/New Folder", "request:users/Get user.yml",
        "request:users/Get user Copy.yml", "request:users/List.yml", "request:users/New Request.yml",
        "request:users/Last.yml" };
    std::vector<std::string> shown;
    for (const CollectionItem& item : workspace->collection().folder("users")->items)
        shown.push_back(item.id());
    EXPECT_EQ(shown, users);
}

TEST_F(TreeFixture, RenamingARequestKeepsItsLastResponse)
{
    // The response is planted directly, without a server; 204 makes it recognisable after the
    // rename.
    model->runState("users/List.yml", *workspace).response = HTTPResponse(204);
    model->rename(Selection { workspace->id(), "request:users/List.yml" }, "Login");
    ASSERT_TRUE(model->hasRunState("users/Login.yml", *workspace));
    const RunState& state = model->runState("users/Login.yml", *workspace);
    ASSERT_TRUE(state.response);
    EXPECT_EQ(state.response->status, 204);
    // The state moves with the request and isn't copied. Left under the old id, it could turn up
    // in another request that later takes that name.
    EXPECT_FALSE(model->hasRunState("users/List.yml", *workspace));
}

TEST_F(TreeFixture, TrashingTheSelectedItemSelectsItsNeighbour)
{
    // Replaces the fixture's users folder on disk; the reload below brings the model in line with
    // it.
    std::filesystem::remove_all(root() / "users");
    makeCollection(root(), "API",
        { { "admin/X.yml", "" }, { "users/A.yml", "" }, { "users/B.yml", "" }, { "users/C.yml", "" },
            { "users/D.yml", "" }, { "health.yml", "" } });
    model->reload(*workspace);
    // One step: what is selected, what goes to the trash, and what must be selected afterwards.
    struct Case {
        std::string selected;
        std::string trashed;
        std::string then;
    };
    // The steps share one tree, so each depends on what the earlier ones removed. Once B is gone,
    // the neighbour after A is C. D, then last, falls back to C, and C, then alone, to its folder.
    // With admin gone too, health.yml has just the users folder before it, and when that goes the
    // collection itself is left. Reordering the rows would change the expected results.
    const std::vector<Case> cases {
        { "request:health.yml", "request:users/B.yml", "request:health.yml" }, // another item: kept
        { "request:users/A.yml", "request:users/A.yml", "request:users/C.yml" }, // the next
        { "request:users/D.yml", "request:users/D.yml", "request:users/C.yml" }, // the last: the one before
        { "request:users/C.yml", "request:users/C.yml", "folder:users" }, // the only one: its folder
        { "request:admin/X.yml", "folder:admin", "folder:users" }, // inside the folder that goes
        { "request:health.yml", "request:health.yml", "folder:users" },
        { "folder:users", "folder:users", "collection" }, // nothing left
    };
    for (const Case& step : cases) {
        model->setSelection(Selection { workspace->id(), step.selected });
        model->moveToTrash(Selection { workspace->id(), step.trashed });
        ASSERT_TRUE(model->selection()) << step.trashed;
        EXPECT_EQ(model->selection()->item, step.then) << step.trashed;
    }
}

TEST_F(TreeFixture, NewFolderIsOnDiskAndAwaitsItsName)
{
    model->newFolder(workspace, "");
    // The folder is written under its provisional name at once. The sheet opened next is a rename
    // of an existing folder, not a step that creates it.
    EXPECT_TRUE(std::filesystem::exists(root() / "New Folder" / "folder.yml"));
    EXPECT_EQ(model->selection()->item, "folder:New Folder");
    ASSERT_TRUE(model->sheet());
    EXPECT_EQ(model->sheet()->id(), "rename-folder:New Folder");
    EXPECT_TRUE(workspace->expanded().contains("New Folder"));

    // The name is free inside users, so it gets no number: clashes count within one folder, not
    // across the collection.
    model->newFolder(workspace, "users");
    EXPECT_TRUE(std::filesystem::exists(root() / "users" / "New Folder" / "folder.yml"));
    EXPECT_NE(workspace->collection().folder("users/New Folder"), nullptr);
    EXPECT_EQ(model->selection()->item, "folder:users/New Folder");
}

TEST_F(TreeFixture, RenamingARequestMovesItsFileAndSelection)
{
    // The spaces around the name are dropped both from the file name and from the name stored in
    // the request.
    model->rename(Selection { workspace->id(), "request:users/List.yml" }, "  Login  ");
    EXPECT_FALSE(std::filesystem::exists(root() / "users" / "List.yml"));
    EXPECT_TRUE(std::filesystem::exists(root() / "users" / "Login.yml"));
    EXPECT_EQ(model->selection()->item, "request:users/Login.yml");
    EXPECT_EQ(workspace->collection().request("users/Login.yml")->name, "Login");
}

TEST_F(TreeFixture, RenamingAFolderKeepsItSelectedAndOpen)
{
    model->rename(Selection { workspace->id(), "folder:users" }, "People");
    EXPECT_TRUE(std::filesystem::is_directory(root() / "People"));
    EXPECT_EQ(model->selection()->item, "folder:People");
    // The expanded folders are kept by path, so the entry has to change from users to People or
    // the folder would close in the sidebar.
    EXPECT_TRUE(workspace->expanded().contains("People"));
    // Ids contain the folder's path, so renaming the folder changes the id of each request in it
    // as well.
    EXPECT_NE(workspace->collection().request("People/List.yml"), nullptr);
}

TEST_F(TreeFixture, TrashingForgetsThePendingSaveAndTheRequestsState)
{
    const Selection selected { workspace->id(), "request:users/List.yml" };
    model->setSelection(selected);
    APIRequest edited = model->request("users/List.yml", *workspace);
    edited.url = "https://edited.test";
    // Leaves a save pending: the file is written once saveDelay has passed, and the request is
    // trashed before that.
    model->updateRequest(edited, *workspace);
    // Called for its effect alone: it gives the request a run state, so that there is one to
    // forget.
    model->runState("users/List.yml", *workspace);

    model->moveToTrash(selected);
    EXPECT_FALSE(std::filesystem::exists(root() / "users" / "List.yml"));
    EXPECT_TRUE(std::filesystem::exists(harness.trashFolder() / "files" / "List.yml"));
    EXPECT_EQ(workspace->collection().request("users/List.yml"), nullptr);
    // List.yml was the last item in the folder, so the selection falls back to the one before it.
    EXPECT_EQ(model->selection(), (Selection { workspace->id(), "request:users/Get user.yml" }));
    EXPECT_FALSE(model->hasPendingSave("users/List.yml", *workspace));
    EXPECT_FALSE(model->hasRunState("users/List.yml", *workspace));
    // Lets the time of the dropped save pass. Had it survived, it would write List.yml again and
    // bring the trashed request back.
    harness.timers->advance(AppModel::saveDelay);
    EXPECT_FALSE(std::filesystem::exists(root() / "users" / "List.yml"));

    // A file already gone outside the app leaves the tree without an error.
    std::filesystem::remove(root() / "users" / "Get user.yml");
    model->moveToTrash(Selection { workspace->id(), "request:users/Get user.yml" });
    EXPECT_FALSE(model->alert());
    EXPECT_EQ(workspace->collection().request("users/Get user.yml"), nullptr);
}

TEST_F(TreeFixture, FolderSettingsStoreTheirPasswordBeforeTheFileIsWritten)
{
    RequestDefaults defaults;
    defaults.auth = Auth::basic("ann", "hunter22");
    model->saveSettings(defaults, "Docs", "users", *workspace);
    const auto stored = harness.secrets->values(workspace->secretID());
    ASSERT_EQ(stored.size(), 1u);
    // The name the password is stored under isn't fixed in advance, so it is read from the
    // keyring. The notice, the file and the model must then all refer to that same name.
    const auto& [name, value] = *stored.begin();
    EXPECT_EQ(value, "hunter22");
    EXPECT_EQ(model->notice(), "Moved {{" + name + "}} to your keyring.");
    const std::string file = fileText(root() / "users" / "folder.yml");
    // The file must lack the plain password and hold the {{name}} reference in its place; either
    // check alone would miss half of that.
    EXPECT_EQ(file.find("hunter22"), std::string::npos);
    EXPECT_NE(file.find("{{" + name + "}}"), std::string::npos);
    EXPECT_EQ(model->requestDefaults("users", *workspace).auth.password, "{{" + name + "}}");
    EXPECT_EQ(workspace->collection().folder("users")->docs, "Docs");
}

TEST_F(TreeFixture, RenamingTheCollectionRewritesItsRootFile)
{
    model->rename(Selection { workspace->id(), "collection" }, "Billing");
    EXPECT_EQ(workspace->collection().name, "Billing");
    // The folder on disk keeps its name, as root() still leads to it. The new name is written
    // inside the collection's file.
    EXPECT_NE(fileText(root() / "opencollection.yml").find("Billing"), std::string::npos);
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST_F(TreeFixture, AFailedSettingsSaveLeavesTheModelAndTheKeyringAsTheyWere)
{
    using vellumbry::testing::TestHTTPServer;
    // The server answers with the token and the team header it received, as in "Bearer tok-1|a",
    // so the response body shows which settings a request really went out with.
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        const auto& request = exchange.request;
        exchange.respond(
            200, {}, request.header("Authorization").value_or("") + "|" + request.header("X-Team").value_or(""));
    } };
    APIRequest list = model->request("users/List.yml", *workspace);
    list.url = server.url("/list");
    model->updateRequest(list, *workspace);
    // Writes the new URL to disk now, so that no pending save is left to run during the cases
    // below.
    model->saveAll();
    const auto sent = [&] { return sendAndWait(*model, "users/List.yml", *workspace); };
    const auto defaults = [](std::string token, std::string team) {
        RequestDefaults made;
        made.auth = Auth::bearer(std::move(token));
        made.headers = { KeyValue("X-Team", std::move(team)) };
        return made;
    };

    struct Case {
        const char* label;
        std::optional<std::string> folder;
        std::filesystem::path file;
        std::string saved;
    };
    // Each case uses up two tokens, one for a save that works and one for a save that fails. The
    // collection gets tok-1 and tok-2, the folder tok-3 and tok-4, so tok-1 and tok-3 are the ones
    // that must remain in use.
    const Case cases[] = {
        { "collection", std::nullopt, "opencollection.yml", "Bearer tok-1|a" },
        // The folder's settings come before the collection's.
        { "folder", "users", "users/folder.yml", "Bearer tok-3|c" },
    };
    int next = 1;
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.label);
        const std::string first = "tok-" + std::to_string(next++);
        model->saveSettings(
            defaults(first, entry.label == std::string("collection") ? "a" : "c"), "", entry.folder, *workspace);
        ASSERT_FALSE(model->alert());
        // The settings and the keyring are recorded after the good save and before the failing
        // one, as the state to return to.
        const RequestDefaults stored = model->requestDefaults(entry.folder, *workspace);
        const SecretStore::Values keyring = harness.secrets->values(workspace->secretID());

        // A folder where the file is: the write fails.
        std::filesystem::remove(root() / entry.file);
        std::filesystem::create_directory(root() / entry.file);
        // A new token and the team "z" appear nowhere else, so anything this save leaves behind
        // shows in the settings, in the keyring or in the echoed headers.
        model->saveSettings(defaults("tok-" + std::to_string(next++), "z"), "", entry.folder, *workspace);
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "Couldn\u2019t save the settings");
        // Cleared so that the next case's check for no alert doesn't trip over this one.
        model->setAlert(std::nullopt);
        EXPECT_EQ(model->requestDefaults(entry.folder, *workspace), stored);
        EXPECT_EQ(harness.secrets->values(workspace->secretID()), keyring);
        EXPECT_EQ(sent(), entry.saved);

        // Takes away the folder in the way and writes the file again from the model, which still
        // holds the good settings. The next case then starts from a complete collection.
        std::filesystem::remove(root() / entry.file);
        if (!entry.folder)
            CollectionFiles::saveCollectionFile(workspace->collection(), root());
        else
            CollectionFiles::saveFolder(*workspace->collection().folder(*entry.folder), root());
    }
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// Linux allows 255 bytes in a name: 120 CJK characters (360 bytes) or emoji must still save.
TEST_F(TreeFixture, LongNamesInAnyScriptSaveCutBetweenWholeCharacters)
{
    std::string han;
    std::string thumbs;
    // 120 repeats give 3 * 120 = 360 bytes and 8 * 120 = 960 bytes, both far over the limit. The
    // 8-byte unit is made of two 4-byte code points, so a cut between code points can still split
    // one visible character.
    for (int index = 0; index < 120; ++index) {
        han += "\xE6\xBC\xA2";
        thumbs += "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"; // with a skin tone: one character
    }
    struct Case {
        std::string item;
        std::string name;
    };
    const Case cases[] = {
        { "request:users/List.yml", han },
        { "folder:users", thumbs },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.item);
        model->rename(Selection { workspace->id(), entry.item }, entry.name);
        // The alert's message is read just when the expectation fails, which is when there is an
        // alert to read.
        EXPECT_FALSE(model->alert()) << model->alert()->message;
        ASSERT_TRUE(model->selection());
        // Strips the "request:" or "folder:" in front and keeps the path below root().
        const std::string id = model->selection()->item.substr(model->selection()->item.find(':') + 1);
        const std::string fileName = std::filesystem::path(id).filename().string();
        EXPECT_TRUE(std::filesystem::exists(root() / id)) << id;
        // size() counts bytes, which is what the limit is about, not characters.
        EXPECT_LE(fileName.size(), 255u);
        // The name is cut between whole characters: what is left is a run of the same ones.
        const std::string unit = entry.name.substr(0, entry.name == han ? 3 : 8);
        // A request's file name ends in the 4 bytes of ".yml", while a folder's has no extension.
        // That leaves 251 bytes for the stem: 83 of the 3-byte characters make 249, and one more
        // would be too long.
        const std::string stem = fileName.substr(0, fileName.size() - (entry.item.starts_with("request") ? 4 : 0));
        // A remainder would mean that the last character was cut apart. The comparison below also
        // makes sure that the bytes kept are the beginning of the requested name.
        EXPECT_EQ(stem.size() % unit.size(), 0u) << stem;
        EXPECT_EQ(entry.name.substr(0, stem.size()), stem);
    }
    // The renamed request is still there after a reload.
    model->reload(*workspace);
    // Both requests must load again, although the second case renamed the folder they are in.
    EXPECT_EQ(workspace->collection().allRequests().size(), 2u);
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// A collection on another disk: Move to Trash uses that disk's trash, and where it has none the
// app can use, says so and keeps the request.
TEST(TreeEdits, MoveToTrashOnAnotherDiskUsesThatDisksTrashOrKeepsTheFile)
{
    // Declared first and so destroyed last: the model and the harness are gone before the disk is
    // taken away.
    const vellumbry::testing::TmpfsMount disk;
    if (!disk.mounted())
        GTEST_SKIP() << disk.skipReason();
    AppHarness harness;
    makeCollection(disk / "api", "API", { { "List.yml", "" }, { "Get.yml", "" } });
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(disk / "api", true);
    ASSERT_NE(workspace, nullptr);
    // The freedesktop.org trash layout gives each user a .Trash-<uid> folder at the top of a
    // mounted disk, which is why it is looked for beside the api folder and not inside it.
    const std::string ownTrash = ".Trash-" + std::to_string(::getuid());

    model->moveToTrash(Selection { workspace->id(), "request:List.yml" });
    EXPECT_FALSE(model->alert());
    EXPECT_EQ(workspace->collection().request("List.yml"), nullptr);
    EXPECT_FALSE(std::filesystem::exists(disk / "api" / "List.yml"));
    EXPECT_TRUE(std::filesystem::exists(disk / ownTrash / "files" / "List.yml"));

    // The disk's trash can't be used: a file stands where it would be.
    std::filesystem::remove_all(disk / ownTrash);
    writeFileAtomically(disk / ownTrash, "not a folder");
    model->moveToTrash(Selection { workspace->id(), "request:Get.yml" });
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t move it to the Trash");
    EXPECT_NE(model->alert()->message.find("has no trash Vellumbry can use"), std::string::npos);
    // The tree and the disk must agree after the failure: the request is still listed and its file
    // is still in place.
    EXPECT_NE(workspace->collection().request("Get.yml"), nullptr);
    EXPECT_TRUE(std::filesystem::exists(disk / "api" / "Get.yml"));
    // Neither move may fall back on the trash in the home folder, whether the disk's own trash
    // worked or not.
    EXPECT_FALSE(std::filesystem::exists(harness.trashFolder() / "files"));
}

} // namespace vellumbry::app::testing
