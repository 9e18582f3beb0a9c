/*
 * Covers the ways a collection comes into being: made empty, imported, or written as the built-in
 * sample. The fake dialogs supply the chosen folder, the model writes and opens the collection,
 * and the tests then compare the files, the secret store, the script trust and the alert or
 * notice. Two rules run through them: files that already stand at the chosen place are kept, and
 * imported secrets go to the keyring instead of the files unless the keyring fails. The sample is
 * also checked for being reused, with the user's edits, when it is opened again.
 */
#include "AppFakes.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    // Carries one secret of each sort an import has to find: a bearer token in a request's auth
    // and a variable marked secret in an environment. Together they make the 2 in the import
    // notice.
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
    // The answer has to be in place before newCollection asks for a folder. The folder doesn't
    // exist yet, and its last part becomes the collection's name.
    harness.dialogs->nextFolder = harness.home / "projects" / "My API";
    model->newCollection();
    ASSERT_EQ(model->workspaces().size(), 1u);
    const Workspace& workspace = *model->workspaces()[0];
    EXPECT_EQ(workspace.collection().name, "My API");
    // The user made this collection here, so its scripts are trusted from the start. An import is
    // not.
    EXPECT_TRUE(model->trustsScripts(workspace.secretID()));
    EXPECT_EQ(model->library().collectionID(harness.home / "projects" / "My API"), workspace.secretID());
}

TEST(NewCollections, AFolderWithFilesIsRefused)
{
    AppHarness harness;
    const auto model = harness.start();
    // One file is enough to make the folder taken, and the refusal must come before anything is
    // written into it.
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
    // The import waits in the model until importCollection picks it up, which also clears it.
    model->setPendingImport(imported());
    harness.dialogs->nextFolder = harness.home / "Billing API";
    model->importCollection();
    EXPECT_FALSE(model->pendingImport());
    EXPECT_EQ(harness.dialogs->suggestedNames, std::vector<std::string> { "Billing API" });
    ASSERT_EQ(model->workspaces().size(), 1u);
    const Workspace& workspace = *model->workspaces()[0];
    // Scripts in an import come from somewhere else, so the collection opens without trust.
    EXPECT_FALSE(model->trustsScripts(workspace.secretID()));
    EXPECT_EQ(harness.secrets->get("token", workspace.secretID()), "tok-123456");
    // Environment secrets are stored under the collection's id followed by the environment's path,
    // so the same variable name in two environments can't collide.
    EXPECT_EQ(harness.secrets->get("password", workspace.secretID() + "/environments/Prod"), "hunter22");
    const std::string request = fileText(harness.home / "Billing API" / "Login.yml");
    // The store holding the token isn't enough: the written file must not contain it as well.
    EXPECT_EQ(request.find("tok-123456"), std::string::npos);
    EXPECT_EQ(fileText(harness.home / "Billing API" / "environments" / "Prod.yml").find("hunter22"), std::string::npos);
    EXPECT_EQ(model->notice(), "1 request imported. 2 passwords and tokens went to your keyring, not the files.");
}

TEST(NewCollections, AnImportWhoseKeyringFailsKeepsTheValuesAndSaysSo)
{
    AppHarness harness;
    // Replaced before start(), so that the model works with the failing store from its first use.
    harness.secrets = std::make_shared<UnreachableSecretStore>();
    const auto model = harness.start();
    harness.dialogs->nextFolder = harness.home / "Billing API";
    APICollection collection = imported();
    // The import also has a note to report, but the alert about the keyring is the one the user
    // must see.
    collection.problems.push_back("A pre-request script was kept as text.");
    model->importCollection(collection);
    ASSERT_EQ(model->workspaces().size(), 1u);
    // With no keyring to hold it, the token stays in the file, since removing it would lose it for
    // good.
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
    // The second argument is the number of secrets moved, and 1 has to give the singular wording.
    // The message puts the request count first, then the secrets, then the importer's notes, one
    // to a line.
    model->reportImport(collection, 1);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Imported \u201CBilling API\u201D");
    EXPECT_EQ(model->alert()->message,
        "1 request imported.\n1 password and token went to your keyring, not the files.\nSkipped one folder.");
}

}  // namespace vellumbry::app::testing

#include "SampleCollection.h"

namespace vellumbry::app::testing {

TEST(SampleCollection, IsWrittenOnceTrustedAndReopenedWithTheUsersEdits)
{
    AppHarness harness;
    const std::filesystem::path folder = harness.documentsFolder() / "Vellumbry Sample";
    {
        // This model lives in a scope of its own, so it is gone before the second start below,
        // which stands for the app being opened again.
        const auto model = harness.start();
        model->openSampleCollection();
        ASSERT_EQ(model->workspaces().size(), 1u);
        const Workspace& workspace = *model->workspaces()[0];
        EXPECT_EQ(workspace.root(), folder);
        EXPECT_TRUE(model->trustsScripts(workspace.secretID()));
        EXPECT_EQ(model->selection(), (Selection { workspace.id(), "request:Get a Todo.yml" }));

        // Cleared so that the selection checked afterwards can only come from opening the sample a
        // second time. That must not add a second workspace either.
        model->setSelection(std::nullopt);
        model->openSampleCollection();
        EXPECT_EQ(model->workspaces().size(), 1u);
        ASSERT_TRUE(model->selection());
        EXPECT_EQ(model->selection()->workspace, workspace.id());
        // Closed on purpose: the next start is expected to begin without workspaces, so that the
        // sample is opened by the call and not restored.
        model->closeWorkspace(*model->workspaces()[0]);
    }
    // The added line is a YAML comment, so the file still loads but differs from what the app
    // would write.
    const std::string edited = fileText(folder / "Get a Todo.yml") + "# mine\n";
    writeFileAtomically(folder / "Get a Todo.yml", edited);

    const auto model = harness.start();
    ASSERT_TRUE(model->workspaces().empty());
    model->openSampleCollection();
    ASSERT_EQ(model->workspaces().size(), 1u);
    // Trust has to hold although this run found the folder instead of writing it.
    EXPECT_TRUE(model->trustsScripts(model->workspaces()[0]->secretID()));
    EXPECT_EQ(fileText(folder / "Get a Todo.yml"), edited);
    EXPECT_FALSE(model->alert());
}

TEST(SampleCollection, HoldsTheFourRequestsAsWritten)
{
    vellumbry::testing::TempDir documents;
    // Prepares the files without a model, and the result is read back through the ordinary loader,
    // so the test sees what a user's collection would contain.
    const SampleCollection::Prepared prepared = SampleCollection::prepare(documents.path());
    EXPECT_TRUE(prepared.writtenNow);
    const APICollection sample = CollectionFiles::load(prepared.folder);
    EXPECT_EQ(sample.name, "Vellumbry Sample");
    EXPECT_TRUE(sample.problems.empty());
    EXPECT_TRUE(sample.environments.empty());
    EXPECT_TRUE(sample.docs.starts_with(
        "A sample collection to try Vellumbry. Each request is one YAML file in this folder.\n\n"));
    ASSERT_EQ(sample.items.size(), 4u);

    struct Expected {
        std::string id;
        RequestKind kind;
        std::string method;
        std::string url;
    };
    // In the order of their sequence numbers, not by name: sorted by file name, "Create a
    // Post.yml" would come first.
    const std::vector<Expected> expected {
        { "Get a Todo.yml", RequestKind::http, "GET", "https://jsonplaceholder.typicode.com/todos/1" },
        { "Posts by User.yml", RequestKind::http, "GET",
            "https://jsonplaceholder.typicode.com/posts?userId=1&_limit=5" },
        { "Create a Post.yml", RequestKind::http, "POST", "https://jsonplaceholder.typicode.com/posts" },
        { "Echo.yml", RequestKind::websocket, "GET", "wss://echo.websocket.org" },
    };
    for (std::size_t index = 0; index < expected.size(); ++index) {
        const APIRequest* request = sample.items[index].request();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->id, expected[index].id);
        // Sequence numbers start at 1, so the item at index 0 has 1. Such small whole numbers are
        // exact as doubles.
        EXPECT_EQ(request->seq, static_cast<double>(index + 1));
        EXPECT_EQ(request->kind, expected[index].kind);
        EXPECT_EQ(request->method, expected[index].method);
        EXPECT_EQ(request->url, expected[index].url);
        EXPECT_EQ(request->auth, Auth::inherit());
        EXPECT_EQ(request->settings, RequestSettings());
        EXPECT_FALSE(request->docs.empty());
    }
    const APIRequest& todo = *sample.items[0].request();
    EXPECT_EQ(todo.headers, std::vector<KeyValue> { KeyValue("Accept", "application/json") });
    EXPECT_NE(todo.scripts.tests.find("test(\"Status is 200\", function () {\n  expect(res.status).to.equal(200);\n});\n\n"
                                      "test(\"Has a title\""),
        std::string::npos);
    // The URL carries two parameters but the list has three: _sort is switched off, so it is kept
    // in the file and left out of the URL.
    const APIRequest& posts = *sample.items[1].request();
    EXPECT_EQ(posts.params,
        (std::vector<Param> { Param("userId", "1"), Param("_limit", "5"), Param("_sort", "id", Param::Kind::query, false) }));
    const APIRequest& create = *sample.items[2].request();
    EXPECT_EQ(create.body.mode, Body::Mode::json);
    // Compares parsed JSON, so the layout of the body in the file doesn't matter.
    EXPECT_EQ(Tree::parseJSON(create.body.raw),
        Tree::parseJSON(R"({"title":"Hello from Vellumbry","body":"Sent from a plain YAML file.","userId":1})"));
    EXPECT_EQ(create.assertions, (std::vector<Assertion> { Assertion("res.status", "eq", "201"),
                                     Assertion("res.body.title", "eq", "Hello from Vellumbry") }));
    // Position 0 means that the script begins with this line. More may follow.
    EXPECT_EQ(create.scripts.afterResponse.find("console.log(\"New post id: \" + res.body.id);"), 0u);
    const APIRequest& echo = *sample.items[3].request();
    EXPECT_EQ(echo.messages, (std::vector<WSMessage> { WSMessage("Hello", WSMessage::Kind::json,
                                                           "{\n  \"hello\": \"Vellumbry\"\n}", true),
                                 WSMessage("Ping", WSMessage::Kind::text, "ping", false) }));
}

TEST(SampleCollection, WhatStandsAtItsPlaceIsKept)
{
    struct Case {
        std::string name;
        std::function<void(const std::filesystem::path&)> make;
        std::string expectedFolder;
    };
    // A file or a folder with visible files makes the sample move on to a numbered name. Hidden
    // entries such as .git don't count as content, so that folder is used as it is.
    const std::vector<Case> cases {
        { "a file", [](const std::filesystem::path& at) { writeFileAtomically(at, "mine"); }, "Vellumbry Sample 2" },
        { "a folder with files",
            [](const std::filesystem::path& at) {
                std::filesystem::create_directories(at);
                writeFileAtomically(at / "notes.txt", "mine");
            },
            "Vellumbry Sample 2" },
        { "a folder with only hidden entries",
            [](const std::filesystem::path& at) { std::filesystem::create_directories(at / ".git"); },
            "Vellumbry Sample" },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        // A new folder for each case, since the sample left by one would change where the next is
        // written.
        vellumbry::testing::TempDir documents;
        const auto at = documents.path() / "Vellumbry Sample";
        entry.make(at);
        const SampleCollection::Prepared first = SampleCollection::prepare(documents.path());
        EXPECT_EQ(first.folder, documents.path() / entry.expectedFolder);
        EXPECT_TRUE(first.writtenNow);
        EXPECT_TRUE(CollectionFiles::isCollection(first.folder));
        // The checks follow what is on disk instead of the case: the first applies to the plain
        // file, the next to the folder with notes.txt, and neither to the hidden entries.
        if (std::filesystem::is_regular_file(at)) {
            EXPECT_EQ(fileText(at), "mine");
        }
        if (std::filesystem::exists(at / "notes.txt")) {
            EXPECT_EQ(fileText(at / "notes.txt"), "mine");
        }
        // A second call has to find the sample that the first one wrote, even under the name with
        // the 2, instead of writing yet another copy.
        const SampleCollection::Prepared again = SampleCollection::prepare(documents.path());
        EXPECT_EQ(again.folder, first.folder);
        EXPECT_FALSE(again.writtenNow);
    }
}

TEST(SampleCollection, AFolderThatCannotBeMadeIsReported)
{
    AppHarness harness;
    // A plain file where the documents folder belongs makes it impossible to create anything below
    // it.
    writeFileAtomically(harness.documentsFolder(), "not a folder");
    const auto model = harness.start();
    model->openSampleCollection();
    EXPECT_TRUE(model->workspaces().empty());
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t make the sample collection");
    EXPECT_EQ(fileText(harness.documentsFolder()), "not a folder");
    // Called directly, prepare reports failure by throwing, here for a relative path. Through the
    // model the user gets an alert instead.
    EXPECT_THROW(SampleCollection::prepare("Documents"), FileError);
}

}  // namespace vellumbry::app::testing
