/*
 * Follows requests from the history back into a collection when their recorded copy has masks
 * where credentials stood. The first tests build such a request by hand and pass it through
 * withoutMasks or the model's addHistoryEntryToCollection. The last test goes the full round: it
 * sends to a local server, takes the entry that send recorded, adds it again and sends once more.
 * The results are read from the collection, the file on disk, the fake keyring and the model's
 * notice, alert and selection.
 */
#include "AppFakes.h"
#include "HistoryRequests.h"

#include "building/SecretScrubber.h"
#include "building/URLText.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    const std::string mask(SecretScrubber::mask);

    APIRequest maskedRequest()
    {
        // The file name matters: the tests below rely on it meeting a Login.yml that the open
        // collection already has.
        APIRequest request("Login.yml", "Login", RequestKind::http, "POST", "https://a.test/login");
        request.auth = Auth::bearer("real-token-value");
        request.headers.push_back(KeyValue("Authorization", "Bearer real-token-value"));
        request.headers.push_back(KeyValue("X-API-Key", "k-123456"));
        Variable password;
        password.name = "password";
        password.value = "hunter22";
        request.variables.push_back(password);
        return SecretScrubber::maskedForHistory(request);
    }

}  // namespace

TEST(HistoryRequests, MasksBecomeEmptyFieldsAndEverythingElseStays)
{
    const APIRequest masked = maskedRequest();
    // Shows that the input really holds a mask; without this the empty token below would prove
    // nothing.
    ASSERT_EQ(masked.auth.token, mask);
    const APIRequest taken = withoutMasks(masked).request;
    EXPECT_EQ(taken.auth.token, "");
    // The scheme word survives and loses its trailing space, so the user has just the token to
    // fill in.
    EXPECT_EQ(taken.headers.at(0).value, "Bearer");
    EXPECT_EQ(taken.headers.at(1).value, "");
    EXPECT_EQ(taken.variables.at(0).value, "");
    EXPECT_EQ(taken.url, masked.url);
    EXPECT_EQ(taken.method, "POST");
}

// A history entry of the masked request, recorded for the named collection.
HistoryEntry entryOf(std::optional<std::string> collectionName)
{
    return HistoryEntry(std::chrono::system_clock::now(), maskedRequest(), std::move(collectionName), std::nullopt,
        "https://api.example.com/login", std::nullopt, std::nullopt);
}

TEST(HistoryRequests, ReopeningAMaskedRequestStoresNoMaskInTheKeyring)
{
    AppHarness harness;
    // Login.yml is taken from the start, which forces the copied entry to become "Login 2.yml".
    makeCollection(harness.home / "api", "API", { { "Login.yml", "" } });
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    // Set first so that the check below can show the switch back to the collections.
    model->setSidebarMode(SidebarMode::history);

    // Another collection's request: added as a copy under a free file name.
    model->addHistoryEntryToCollection(entryOf(std::string("Elsewhere")));
    const APIRequest* added = workspace->collection().request("Login 2.yml");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->seq, 2.0);
    EXPECT_EQ(model->sidebarMode(), SidebarMode::collections);
    EXPECT_EQ(model->selection()->item, "request:Login 2.yml");
    // Goes through whatever names were stored, because a mask kept under an unexpected name would
    // later be sent as if it were the credential.
    for (const std::string& name : harness.secrets->names(workspace->secretID()))
        EXPECT_NE(harness.secrets->get(name, workspace->secretID()), mask) << name;
    EXPECT_EQ(fileText(harness.home / "api" / "Login 2.yml").find(mask), std::string::npos);

    // Its own collection still has it: only selected.
    model->addHistoryEntryToCollection(entryOf(std::string("API")));
    EXPECT_EQ(model->selection()->item, "request:Login.yml");
    // The two are the original and the copy added above; a third would mean the entry was copied
    // again instead of selected.
    EXPECT_EQ(workspace->collection().items.size(), 2u);
}

TEST(HistoryRequests, WithNoCollectionOpenTheAlertOffersToOpenOne)
{
    AppHarness harness;
    const auto model = harness.start();
    model->addHistoryEntryToCollection(entryOf(std::nullopt));
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Open a collection first");
    // Accepting the alert must both clear it and open the panel, which the fake dialogs record.
    model->answerAlert(true);
    EXPECT_FALSE(model->alert());
    EXPECT_EQ(harness.dialogs->panels.size(), 1u);
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// Open Request never sends a mask: a literal the send took from the keyring comes back as its
// reference, any other hidden value comes back empty, and the notice names those.
TEST(HistoryRequests, AReopenedRequestSendsNoMaskAndSaysWhatToFillIn)
{
    using vellumbry::testing::TestHTTPServer;
    // The reply repeats the target and the Authorization header, so the body of a send shows what
    // really went over the wire.
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(
            200, {}, exchange.request.target + "|" + exchange.request.header("Authorization").value_or(""));
    } };
    AppHarness harness;
    makeCollection(harness.home / "api", "API", { { "Login.yml", server.url("/login") } });
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    // Stored before the send so that the recorded header can be matched with it and turned into
    // {{token}}. The other two literals have no keyring entry and are masked.
    harness.secrets->set("s3cret-token", "token", workspace->secretID());
    const auto sent = [&](const std::string& id) { return sendAndWait(*model, id, *workspace); };

    // Sent before its literals were saved away.
    APIRequest request = model->request("Login.yml", *workspace);
    request.url = server.url("/login") + "?api_key=abc123&page=2";
    // The list has to agree with the query of the new URL; api_key comes first, which the checks
    // at index 0 rely on.
    request.params = URLText::params(request.url, {});
    request.headers = { KeyValue("Authorization", "Bearer s3cret-token"), KeyValue("X-API-Key", "k-literal") };
    model->updateRequest(request, *workspace);
    EXPECT_EQ(sent("Login.yml"), "/login?api_key=abc123&page=2|Bearer s3cret-token");
    ASSERT_EQ(model->history().entries.size(), 1u);
    // A copy, because the list it comes from can change while the entry is still in use.
    const HistoryEntry entry = model->history().entries.front();
    EXPECT_EQ(entry.request.headers.at(0).value, "Bearer {{token}}");
    EXPECT_EQ(entry.request.headers.at(1).value, mask);
    EXPECT_EQ(entry.request.params.at(0).value, mask);

    // Frees the file name and leaves no request to select, so the entry is added as Login.yml
    // without a number.
    model->moveToTrash(Selection { workspace->id(), "request:Login.yml" });
    model->addHistoryEntryToCollection(entry);
    const APIRequest* added = workspace->collection().request("Login.yml");
    ASSERT_NE(added, nullptr);
    // Authorization isn't named, since its reference leaves nothing to fill in.
    EXPECT_EQ(model->notice(),
        "Added \u201CLogin\u201D from the history. Fill in what the history hid: the header X-API-Key, the query "
        "parameter api_key.");
    EXPECT_EQ(added->headers.at(0).value, "Bearer {{token}}");
    EXPECT_EQ(added->headers.at(1).value, "");
    EXPECT_EQ(added->params.at(0).value, "");
    EXPECT_EQ(fileText(harness.home / "api" / "Login.yml").find(mask), std::string::npos);
    // The reference resolves from the keyring again, while the hidden parameter goes out with its
    // name and no value.
    EXPECT_EQ(sent("Login.yml"), "/login?api_key=&page=2|Bearer s3cret-token");
}

} // namespace vellumbry::app::testing
