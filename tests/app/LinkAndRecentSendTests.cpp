/*
 * Checks two ways a request reaches the user from outside the editor: a link that brings a
 * filled-in request, and the list of recently sent requests. Each test starts an AppModel from the
 * harness, sets the fake dialogs' answer in advance, calls the model, then reads back what the
 * model shows and what lies on disk. A linked request has to pass a question before it becomes a
 * file and the selection. Recent sends come from recorded history, matched against the collections
 * open at that moment.
 */
#include "AppFakes.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    struct LinksAndRecentSends : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model = harness.start();

        RequestPrefill prefill(std::string url) const
        {
            RequestPrefill prefill;
            prefill.method = "POST";
            prefill.url = std::move(url);
            prefill.name = "From link";
            return prefill;
        }
    };

}  // namespace

TEST_F(LinksAndRecentSends, ALinkedRequestIsAddedOnlyOnceTheUserHasSeenItAndAgreed)
{
    makeCollection(harness.home / "api", "API", { { "Users/list.yml", "https://a.test/users" } });
    model->openFolder(harness.home / "api");
    // The selected request decides where the linked one lands: with "Users/list.yml" selected, the
    // new file goes to the Users folder.
    model->setSelection(Selection { model->workspaces()[0]->id(), "request:Users/list.yml" });

    // The answer is an index into the offered buttons, so 1 is "Cancel" and 0, used further down,
    // is "Add Request".
    harness.dialogs->askAnswer = 1;
    model->addPrefilledRequest(prefill("https://evil.test/\u202Egpj.exe"));
    ASSERT_EQ(harness.dialogs->informatives.size(), 1u);
    // The right-to-left override in the URL has to appear as visible escape text. Shown raw, it
    // would reverse the characters after it and disguise the real address.
    EXPECT_NE(harness.dialogs->informatives[0].find("POST https://evil.test/\\u{202E}gpj.exe"), std::string::npos);
    EXPECT_EQ(harness.dialogs->askedButtons.back(), (std::vector<std::string> { "Add Request", "Cancel" }));
    EXPECT_FALSE(std::filesystem::exists(harness.home / "api" / "Users" / "From link.yml"));
    EXPECT_EQ(model->selection()->item, "request:Users/list.yml");

    harness.dialogs->askAnswer = 0;
    // Read before the call because focusURL is compared as a count: adding the request must raise
    // it by exactly one.
    const int focus = model->focusURL();
    model->addPrefilledRequest(prefill("https://a.test/items"));
    EXPECT_TRUE(std::filesystem::exists(harness.home / "api" / "Users" / "From link.yml"));
    EXPECT_EQ(model->selection()->item, "request:Users/From link.yml");
    EXPECT_EQ(model->focusURL(), focus + 1);
    EXPECT_EQ(model->notice(), "Filled in from a link. Check it, then send it yourself.");
    // Accepting the link adds the request but must not send it, so no response may exist yet.
    EXPECT_TRUE(model->runState("Users/From link.yml", *model->workspaces()[0]).response == std::nullopt);
}

TEST_F(LinksAndRecentSends, ALinkWithNowhereToGoAsksNothing)
{
    model->addPrefilledRequest(prefill("https://a.test"));
    EXPECT_EQ(model->notice(), "Open a collection first, then use the link again.");
    EXPECT_EQ(harness.dialogs->panels.size(), 1u);
    EXPECT_TRUE(harness.dialogs->informatives.empty());

    std::filesystem::create_directories(harness.home / "bru");
    // A folder with bruno.json does open as a workspace, but a linked request can't be added to
    // it. The refusal is an alert, and the question is not asked.
    writeFileAtomically(harness.home / "bru" / "bruno.json", R"({"version":"1","name":"Old","type":"collection"})");
    model->openFolder(harness.home / "bru");
    ASSERT_EQ(model->workspaces().size(), 1u);
    model->addPrefilledRequest(prefill("https://a.test"));
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "\u201COld\u201D is a .bru collection");
    EXPECT_TRUE(harness.dialogs->informatives.empty());
}

TEST_F(LinksAndRecentSends, RecentSendsListEachSendableRequestOnceNewestFirst)
{
    makeCollection(harness.home / "A", "Shop", { { "a.yml", "https://a.test" }, { "b.yml", "https://b.test" },
                                                  { "ws.yml", "wss://w.test" } });
    makeCollection(harness.home / "B", "Shop", { { "c.yml", "https://c.test" } });
    model->openFolder(harness.home / "A");
    model->openFolder(harness.home / "B");
    Workspace& first = *model->workspaces()[0];
    Workspace& second = *model->workspaces()[1];
    // Writes history entries directly, so nothing has to go over the network. The calls run from
    // oldest to newest.
    auto send = [&](Workspace& workspace, const std::string& id) {
        model->recordHistory(workspace, model->request(id, workspace), "https://x.test", std::nullopt, "x");
    };
    send(first, "a.yml");
    send(first, "b.yml");
    send(first, "a.yml");
    send(first, "ws.yml");
    // Same collection name: the entry resolves against the first collection of that name only.
    send(second, "c.yml");

    // The entry for ws.yml was recorded before this change, yet it drops out: the kind is judged
    // from the request as it is now, not as it was when sent.
    APIRequest socket = model->request("ws.yml", first);
    socket.kind = RequestKind::websocket;
    model->updateRequest(socket, first);

    const auto recent = model->recentSends(5);
    // Five entries leave two. Newest first they are c, ws, a, b, a: c.yml isn't in the first
    // "Shop", ws.yml is a websocket, and the older a.yml repeats the newer one.
    ASSERT_EQ(recent.size(), 2u);
    EXPECT_EQ(recent[0].request.id, "a.yml");
    EXPECT_EQ(recent[1].request.id, "b.yml");
    EXPECT_EQ(recent[0].workspace.get(), &first);
    ASSERT_EQ(model->recentSends(1).size(), 1u);

    // The list returns the request as it stands now, so an edit after sending shows up under the
    // same history entry.
    APIRequest renamed = model->request("a.yml", first);
    renamed.url = "https://a.test/edited";
    model->updateRequest(renamed, first);
    EXPECT_EQ(model->recentSends(1)[0].request.url, "https://a.test/edited");

    // With the first "Shop" gone, the name resolves to the second. Its c.yml now matches, while
    // a.yml and b.yml no longer do.
    model->closeWorkspace(first);
    const auto afterClosing = model->recentSends(5);
    ASSERT_EQ(afterClosing.size(), 1u);
    EXPECT_EQ(afterClosing[0].request.id, "c.yml");
}

}  // namespace vellumbry::app::testing
