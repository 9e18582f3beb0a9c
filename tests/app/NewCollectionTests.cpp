#include "AppFakes.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    APICollection imported()
    {
        APIRequest login("Login.yml", "Login", RequestKind::http, "POST", "https://a.test/login");
        login.auth = Auth::bearer("tok-123456");
        Variable secret;
        secret.name = "password";
        secret.value = "hunter22";
        secret.secret = true;
        APICollection collection("Billing API", { CollectionItem(login) },
            { APIEnvironment("Prod.yml", "Prod", std::nullopt, { secret }) });
        return collection;
    }

}  // namespace

TEST(NewCollections, ANewCollectionIsWrittenOpenedAndTrusted)
{
    AppHarness harness;
    const auto model = harness.start();
    harness.dialogs->nextFolder = harness.home / "projects" / "My API";
    model->newCollection();
    ASSERT_EQ(model->workspaces().size(), 1u);
    const Workspace& workspace = *model->workspaces()[0];
    EXPECT_EQ(workspace.collection().name, "My API");
    EXPECT_TRUE(model->trustsScripts(workspace.secretID()));
    EXPECT_EQ(model->library().collectionID(harness.home / "projects" / "My API"), workspace.secretID());
}

TEST(NewCollections, AFolderWithFilesIsRefused)
{
    AppHarness harness;
    const auto model = harness.start();
    std::filesystem::create_directories(harness.home / "Taken");
    writeFileAtomically(harness.home / "Taken" / "notes.txt", "mine");
    harness.dialogs->nextFolder = harness.home / "Taken";
    model->newCollection();
    EXPECT_TRUE(model->workspaces().empty());
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "\u201CTaken\u201D already exists");
    EXPECT_FALSE(std::filesystem::exists(harness.home / "Taken" / "opencollection.yml"));
}

TEST(NewCollections, AnImportMovesItsSecretsBeforeWritingAndReports)
{
    AppHarness harness;
    const auto model = harness.start();
    model->setPendingImport(imported());
    harness.dialogs->nextFolder = harness.home / "Billing API";
    model->importCollection();
    EXPECT_FALSE(model->pendingImport());
    EXPECT_EQ(harness.dialogs->suggestedNames, std::vector<std::string> { "Billing API" });
    ASSERT_EQ(model->workspaces().size(), 1u);
    const Workspace& workspace = *model->workspaces()[0];
    EXPECT_FALSE(model->trustsScripts(workspace.secretID()));
    EXPECT_EQ(harness.secrets->get("token", workspace.secretID()), "tok-123456");
    EXPECT_EQ(harness.secrets->get("password", workspace.secretID() + "/Prod.yml"), "hunter22");
    const std::string request = fileText(harness.home / "Billing API" / "Login.yml");
    EXPECT_EQ(request.find("tok-123456"), std::string::npos);
    EXPECT_EQ(fileText(harness.home / "Billing API" / "environments" / "Prod.yml").find("hunter22"), std::string::npos);
    EXPECT_EQ(model->notice(), "1 request imported. 2 passwords and tokens went to your keyring, not the files.");
}

TEST(NewCollections, AnImportWhoseKeyringFailsKeepsTheValuesAndSaysSo)
{
    AppHarness harness;
    harness.secrets = std::make_shared<UnreachableSecretStore>();
    const auto model = harness.start();
    harness.dialogs->nextFolder = harness.home / "Billing API";
    APICollection collection = imported();
    collection.problems.push_back("A pre-request script was kept as text.");
    model->importCollection(collection);
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_NE(fileText(harness.home / "Billing API" / "Login.yml").find("tok-123456"), std::string::npos);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t store secrets in your keyring");
}

TEST(NewCollections, TheImportReportListsTheImportersNotes)
{
    AppHarness harness;
    const auto model = harness.start();
    APICollection collection = imported();
    collection.problems = { "Skipped one folder." };
    model->reportImport(collection, 1);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Imported \u201CBilling API\u201D");
    EXPECT_EQ(model->alert()->message,
        "1 request imported.\n1 password and token went to your keyring, not the files.\nSkipped one folder.");
}

}  // namespace vellumbry::app::testing
