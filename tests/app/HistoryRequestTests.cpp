#include "AppFakes.h"
#include "HistoryRequests.h"

#include "building/SecretScrubber.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    const std::string mask(SecretScrubber::mask);

    APIRequest maskedRequest()
    {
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
    ASSERT_EQ(masked.auth.token, mask);
    const APIRequest taken = withoutMasks(masked);
    EXPECT_EQ(taken.auth.token, "");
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
    makeCollection(harness.home / "api", "API", { { "Login.yml", "" } });
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    model->setSidebarMode(SidebarMode::history);

    // Another collection's request: added as a copy under a free file name.
    model->addHistoryEntryToCollection(entryOf(std::string("Elsewhere")));
    const APIRequest* added = workspace->collection().request("Login 2.yml");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->seq, 2.0);
    EXPECT_EQ(model->sidebarMode(), SidebarMode::collections);
    EXPECT_EQ(model->selection()->item, "request:Login 2.yml");
    for (const std::string& name : harness.secrets->names(workspace->secretID()))
        EXPECT_NE(harness.secrets->get(name, workspace->secretID()), mask) << name;
    EXPECT_EQ(fileText(harness.home / "api" / "Login 2.yml").find(mask), std::string::npos);

    // Its own collection still has it: only selected.
    model->addHistoryEntryToCollection(entryOf(std::string("API")));
    EXPECT_EQ(model->selection()->item, "request:Login.yml");
    EXPECT_EQ(workspace->collection().items.size(), 2u);
}

TEST(HistoryRequests, WithNoCollectionOpenTheAlertOffersToOpenOne)
{
    AppHarness harness;
    const auto model = harness.start();
    model->addHistoryEntryToCollection(entryOf(std::nullopt));
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Open a collection first");
    model->answerAlert(true);
    EXPECT_FALSE(model->alert());
    EXPECT_EQ(harness.dialogs->panels.size(), 1u);
}

}  // namespace vellumbry::app::testing
