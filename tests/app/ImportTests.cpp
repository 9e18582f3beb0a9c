/*
 * Takes exports of other tools through the import and checks what ends up in the collection
 * folder, the keyring and the report. A file is read on a worker, so the tests pump events until
 * importing() turns false; a collection handed to offerImport needs no such wait. With a writable
 * collection current, the offer stays pending until importIntoCurrentCollection; otherwise the
 * import asks for a folder and becomes a collection of its own. ImportFixture shares one harness
 * and model within a test, so alerts and open workspaces carry over from case to case, while some
 * table tests build a fresh harness per case.
 */
#include "AppFakes.h"

#include "importers/OpenAPI.h"
#include "importers/Postman.h"
#include "model/FileNames.h"
#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumbry::app::testing {
namespace {

// Imports the file and waits until it has been read and taken in.
void importAndWait(AppModel& model, const std::filesystem::path& file, ImportKind kind)
{
    model.importFile(file, kind);
    // importing() is already true when importFile returns, so this wait can't end before the work
    // has begun.
    EXPECT_TRUE(pumpUntil([&] { return !model.importing(); }));
}

    std::filesystem::path fixture(const std::string& relative)
    {
        return std::filesystem::path(VELLUMBRY_FIXTURES) / relative;
    }

    // Every file below the folder with its text, by relative path.
    std::map<std::string, std::string> filesBelow(const std::filesystem::path& folder)
    {
        // Sorted by relative path, so two snapshots compare equal whatever order the file system
        // lists entries in. An added, removed or changed file makes them differ.
        std::map<std::string, std::string> files;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
            // Folders themselves are skipped, so an empty one leaves no trace in a snapshot.
            if (entry.is_regular_file())
                files[entry.path().lexically_relative(folder).string()] = fileText(entry.path());
        }
        return files;
    }

    bool anyFileHolds(const std::filesystem::path& folder, const std::string& text)
    {
        const auto files = filesBelow(folder);
        // Looks for the bytes as they stand, so callers pass the secret in the form the export
        // held.
        return std::any_of(files.begin(), files.end(),
            [&](const auto& file) { return file.second.find(text) != std::string::npos; });
    }

    // A Postman v2.1 collection of requests named after their auth blocks ("" for none).
    std::string postmanCollection(const std::string& name, const std::vector<std::pair<std::string, std::string>>& requests)
    {
        std::string items;
        for (const auto& [request, auth] : requests) {
            items += std::string(items.empty() ? "" : ",") + R"({"name":")" + request
                + R"(","request":{"method":"GET","url":"https://api.test/)" + request + "\""
                + (auth.empty() ? "" : R"(,"auth":)" + auth) + "}}";
        }
        return R"({"info":{"name":")" + name
            + R"(","schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"},"item":[)" + items
            + "]}";
    }

    // Counts as one moved secret in the reports below.
    const std::string bearer = R"({"type":"bearer","bearer":[{"key":"token","value":"tok-5f2a91c3","type":"string"}]})";
    // Also counts as one: the password moves to the keyring, the username doesn't.
    const std::string basic = R"({"type":"basic","basic":[{"key":"username","value":"sam","type":"string"},)"
                              R"({"key":"password","value":"pw-81c2d9e4","type":"string"}]})";
    // Holds no secret, but makes the importer leave a note for each request that uses it.
    const std::string oauth = R"({"type":"oauth2","oauth2":[{"key":"grant_type","value":"client_credentials"}]})";

    // The harness is declared before the model because the model is started from it; members are
    // destroyed in reverse, so the model also goes first.
    struct ImportFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model = harness.start();

        std::filesystem::path write(const std::string& name, const std::string& bytes)
        {
            // Kept apart from the collection folders, so that an export never shows up in a
            // snapshot of a collection.
            const auto file = harness.home / "downloads" / name;
            std::filesystem::create_directories(file.parent_path());
            writeFileAtomically(file, bytes);
            return file;
        }

        // Imports through the file panel into a new folder "Imported" in the home folder.
        void importAsNewCollection(const std::filesystem::path& file, ImportKind kind)
        {
            // Both answers must be in place before the import starts, since the fake dialogs reply
            // from these fields.
            harness.dialogs->nextFile = file;
            harness.dialogs->nextFolder = harness.home / "Imported";
            model->chooseImportFile(kind);
            EXPECT_TRUE(pumpUntil([&] { return !model->importing(); }));
        }

        Workspace& openShop(std::vector<APIEnvironment> environments = {})
        {
            const auto folder = harness.home / "shop";
            makeCollection(folder, "Shop", { { "Orders.yml", "https://shop.test/orders" } });
            // Saved before the folder is opened, so that opening it reads them along with the
            // request.
            for (const APIEnvironment& environment : environments)
                CollectionFiles::saveEnvironment(environment, folder);
            Workspace* workspace = model->openCollection(folder, true);
            // EXPECT rather than ASSERT, because a fatal assertion needs a function that returns
            // void and this one returns a reference.
            EXPECT_NE(workspace, nullptr);
            return *workspace;
        }
    };

    // One row of the table below: the import kind, a fixture, and the file types its panel should
    // offer.
    struct KindCase {
        ImportKind kind;
        std::string file;
        std::vector<FileType> offered;
    };

}  // namespace

TEST(Imports, EachKindBecomesANewCollectionFolderWithEveryRequest)
{
    const std::vector<FileType> any { FileType::json, FileType::yaml, FileType::anyData };
    const std::vector<KindCase> cases {
        { ImportKind::postmanCollection, "importers/postman/storefront.postman_collection.json", { FileType::json } },
        { ImportKind::insomnia, "importers/insomnia/acme-store.v5.yaml", any },
        { ImportKind::insomnia, "importers/insomnia/payments.v4.json", any },
        { ImportKind::openAPI, "importers/openapi/petstore-openapi-3.0.yaml", any },
        { ImportKind::openAPI, "importers/openapi/petstore-swagger-2.0.json", any },
        { ImportKind::singleFile, "collections/single-file/opencollection.yml", any },
    };
    for (const KindCase& entry : cases) {
        SCOPED_TRACE(entry.file);
        // A fresh harness per case keeps the counts of panels, suggested names and workspaces at
        // one.
        AppHarness harness;
        const auto model = harness.start();
        harness.dialogs->nextFile = fixture(entry.file);
        harness.dialogs->nextFolder = harness.home / "Imported";
        model->chooseImportFile(entry.kind);
        ASSERT_TRUE(pumpUntil([&] { return !model->importing(); }));

        ASSERT_EQ(harness.dialogs->filePanels.size(), 1u);
        EXPECT_EQ(harness.dialogs->filePanels[0].message, panelMessage(entry.kind));
        EXPECT_EQ(harness.dialogs->filePanels[0].allowedTypes, entry.offered);
        // The expected numbers come from parsing the same fixture directly, so the test compares
        // the written collection with the parser's result and needs no counts kept by hand.
        const APICollection read
            = readImportedCollection(entry.kind, readFileBytes(fixture(entry.file)).value_or(""));
        // The folder name offered is the collection's name after FileNames::safe, not the name of
        // the imported file.
        EXPECT_EQ(harness.dialogs->suggestedNames, std::vector<std::string> { FileNames::safe(read.name) });
        ASSERT_EQ(model->workspaces().size(), 1u);
        const Workspace& workspace = *model->workspaces()[0];
        // The chosen folder itself becomes the root; no subfolder is made in it.
        EXPECT_EQ(workspace.root(), harness.home / "Imported");
        EXPECT_FALSE(workspace.isReadOnly());
        EXPECT_EQ(workspace.collection().allRequests().size(), read.allRequests().size());
        EXPECT_EQ(workspace.collection().environments.size(), read.environments.size());
        // The plural is fixed, so a fixture with a single request would not match: its report says
        // "1 request imported."
        const std::string count = std::to_string(read.allRequests().size()) + " requests imported.";
        // An importer's notes turn the report into an alert, otherwise it is a notice. Both start
        // with the count.
        const std::string report = model->alert() ? model->alert()->message : model->notice().value_or("");
        EXPECT_TRUE(report.starts_with(count)) << report;
    }
}

TEST_F(ImportFixture, SecretsOfAnImportGoToTheKeyringAndTheFilesKeepTheirNames)
{
    importAsNewCollection(fixture("importers/postman/storefront.postman_collection.json"), ImportKind::postmanCollection);
    ASSERT_EQ(model->workspaces().size(), 1u);
    const Workspace& workspace = *model->workspaces()[0];
    // Postman flags the variable secret; the file keeps a reference the keyring answers.
    EXPECT_EQ(harness.secrets->get("clientSecretValue", workspace.secretID()), "c84b2b9ae15c0b36");
    const auto& variables = workspace.collection().defaults.variables;
    const auto clientSecret = std::find_if(variables.begin(), variables.end(),
        [](const Variable& variable) { return variable.name == "clientSecret"; });
    // Must be fatal, because the iterator is dereferenced next.
    ASSERT_NE(clientSecret, variables.end());
    EXPECT_EQ(clientSecret->value, "{{clientSecretValue}}");
    EXPECT_FALSE(anyFileHolds(workspace.root(), "c84b2b9ae15c0b36"));
    EXPECT_FALSE(model->trustsScripts(workspace.secretID()));
}

TEST(Imports, TheReportCountsRequestsAndMovedSecrets)
{
    struct Case {
        std::vector<std::pair<std::string, std::string>> requests;
        std::string notice;
    };
    // Covers the wording at zero, one and two secrets: none leaves out the second sentence, one
    // bearer token gives the singular, and a bearer token plus a basic password gives 2.
    const std::vector<Case> cases {
        { { { "one", "" } }, "1 request imported." },
        { { { "one", bearer }, { "two", "" } }, "2 requests imported. 1 password and token went to your keyring, not the files." },
        { { { "one", bearer }, { "two", basic }, { "three", "" } },
            "3 requests imported. 2 passwords and tokens went to your keyring, not the files." },
    };
    for (const Case& entry : cases) {
        AppHarness harness;
        const auto model = harness.start();
        const auto file = harness.home / "export.json";
        writeFileAtomically(file, postmanCollection("Team API", entry.requests));
        harness.dialogs->nextFolder = harness.home / "Team API";
        importAndWait(*model, file, ImportKind::postmanCollection);
        // These exports cause no importer notes, so the report has to be the notice.
        EXPECT_FALSE(model->alert());
        EXPECT_EQ(model->notice(), entry.notice);
    }
}

TEST_F(ImportFixture, AnImportersNotesMakeTheReportAnAlert)
{
    const auto file = write("export.json",
        postmanCollection("Partner API", { { "Sign in", oauth }, { "Refresh", oauth }, { "Me", bearer } }));
    // Parsed once more on its own to get the notes' exact text. The count is asserted because both
    // are indexed below.
    const APICollection read = Postman::importCollection(readFileBytes(file).value_or(""));
    ASSERT_EQ(read.problems.size(), 2u);
    harness.dialogs->nextFolder = harness.home / "Partner API";
    importAndWait(*model, file, ImportKind::postmanCollection);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Imported \u201CPartner API\u201D");
    // In an alert each part has its own line, with the notes last in the importer's order; the
    // notice joins its sentences with spaces.
    EXPECT_EQ(model->alert()->message,
        "3 requests imported.\n1 password and token went to your keyring, not the files.\n" + read.problems[0] + "\n"
            + read.problems[1]);
}

TEST_F(ImportFixture, AFileThatCannotBeImportedNamesItselfAndChangesNothing)
{
    struct Case {
        ImportKind kind;
        std::string name;
        std::optional<std::string> bytes;  // none: the file is missing
        std::string message;
    };
    // The rows fail at different points: the file can't be opened, it is JSON of the wrong shape,
    // or it doesn't parse.
    const std::vector<Case> cases {
        { ImportKind::postmanCollection, "missing.json", std::nullopt,
            "\u201Cmissing.json\u201D couldn\u2019t be read: No such file or directory." },
        { ImportKind::postmanCollection, "other.json", R"({"hello":1})",
            Postman::ImportError(Postman::ImportError::Kind::notACollection).what() },
        { ImportKind::openAPI, "api.json", R"({"info":{"title":"x"}})", OpenAPI::ImportError::notOpenAPI().what() },
        { ImportKind::singleFile, "broken.yml", "items: [1, 2\n", "This isn\u2019t valid YAML: " },
        { ImportKind::postmanEnvironment, "env.json", "{", "" },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.name);
        const auto file = harness.home / "downloads" / entry.name;
        if (entry.bytes)
            write(entry.name, *entry.bytes);
        // An environment needs a collection to go into. The shop is opened just for this last row,
        // so the earlier ones run with no collection open.
        if (entry.kind == ImportKind::postmanEnvironment)
            openShop();
        importAndWait(*model, file, entry.kind);
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "Couldn\u2019t import \u201C" + entry.name + "\u201D");
        // Compared as a prefix, because the YAML message goes on with details of the parser's own.
        EXPECT_TRUE(model->alert()->message.starts_with(entry.message)) << model->alert()->message;
        EXPECT_FALSE(model->pendingImport());
        // A failed import must stop before it asks where to put the collection.
        EXPECT_TRUE(harness.dialogs->suggestedNames.empty());
        // Clears the alert, so that the next round can't pass on this one.
        model->answerAlert(false);
    }
    // The one workspace is the shop opened for the environment row; no failed file added another.
    EXPECT_EQ(model->workspaces().size(), 1u);
    EXPECT_TRUE(model->workspaces()[0]->collection().environments.empty());
}

TEST_F(ImportFixture, ASingleFileWithInvalidUTF8IsStillRead)
{
    // The byte E9 followed by a line break is not valid UTF-8. The read replaces it with U+FFFD,
    // which then shows in the suggested name, and the rest of the file is taken in as usual.
    const auto file = write("bundle.yml",
        "opencollection: 1.0.0\ninfo:\n  name: Caf\xE9\nitems:\n  - info:\n      name: Get\n      type: http\n"
        "    http:\n      method: GET\n      url: https://a.test\nbundled: true\n");
    harness.dialogs->nextFolder = harness.home / "Cafe";
    importAndWait(*model, file, ImportKind::singleFile);
    ASSERT_EQ(model->workspaces().size(), 1u);
    EXPECT_EQ(model->workspaces()[0]->collection().allRequests().size(), 1u);
    EXPECT_EQ(harness.dialogs->suggestedNames, std::vector<std::string> { "Caf\uFFFD" });
}

TEST_F(ImportFixture, ACollectionImportedWhileAReadOnlyOneIsCurrentGetsItsOwnFolder)
{
    const auto folder = harness.home / "bru";
    std::filesystem::create_directories(folder);
    // This file alone makes the folder open as a read-only collection.
    writeFileAtomically(folder / "bruno.json", R"({"version":"1","name":"Old","type":"collection"})");
    ASSERT_NE(model->openCollection(folder, true), nullptr);
    harness.dialogs->nextFolder = harness.home / "Team API";
    // A read-only collection can't take the import, so there is nothing to ask: the offer goes
    // straight to choosing a folder and nothing stays pending.
    model->offerImport(Postman::importCollection(postmanCollection("Team API", { { "one", "" } })));
    EXPECT_FALSE(model->pendingImport());
    EXPECT_EQ(harness.dialogs->suggestedNames, std::vector<std::string> { "Team API" });
    // The read-only collection stays open beside the new one.
    EXPECT_EQ(model->workspaces().size(), 2u);
}

namespace {

    // An import as it stands before it has files: the ids are left empty and the paths come with
    // the saving. It sets headers, auth, a variable, a script and docs at collection level, so a
    // test can see where those go. Its two secrets are the bearer token and the Prod password.
    APICollection billing()
    {
        APIRequest get({}, "Get Invoice", RequestKind::http, "GET", "{{baseUrl}}/invoices/1");
        APIRequest list({}, "List Invoices", RequestKind::http, "GET", "{{baseUrl}}/invoices");
        // One request sits in a folder and the other beside it, which shows whether the nesting is
        // kept.
        APIFolder invoices({}, "Invoices", { CollectionItem(get) });
        APICollection collection("Billing API", { CollectionItem(invoices), CollectionItem(list) });
        collection.defaults.headers = { KeyValue("X-Team", "billing") };
        collection.defaults.auth = Auth::bearer("tok-9d8e7f6a");
        Variable region;
        region.name = "region";
        region.value = "eu";
        collection.defaults.variables = { region };
        collection.defaults.scripts.beforeRequest = "console.log(\"billing\");";
        collection.docs = "Invoices and payments.";
        Variable password;
        password.name = "password";
        password.value = "hunter22";
        password.secret = true;
        collection.environments = { APIEnvironment({}, "Prod", std::nullopt, { password }),
            APIEnvironment({}, "Dev", std::nullopt, {}) };
        return collection;
    }

}  // namespace

TEST_F(ImportFixture, APendingImportBecomesOneFolderOfTheCurrentCollection)
{
    // The shop's Dev has the same name as one of the imported environments, which forces a rename.
    Workspace& shop = openShop({ APIEnvironment("Dev.yml", "Dev", std::nullopt, {}) });
    const auto before = filesBelow(shop.root());
    model->offerImport(billing());
    ASSERT_TRUE(model->pendingImport());
    // Offering only asks: the shop's files stay as they were until the answer comes.
    EXPECT_EQ(filesBelow(shop.root()), before);
    EXPECT_TRUE(harness.dialogs->suggestedNames.empty());

    model->importIntoCurrentCollection();
    EXPECT_FALSE(model->pendingImport());
    // What the import had at collection level moves to this folder, so that it applies to the
    // imported requests and leaves the shop's own defaults alone.
    const APIFolder* added = shop.collection().folder("Billing API");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->defaults.headers, std::vector<KeyValue> { KeyValue("X-Team", "billing") });
    EXPECT_EQ(added->defaults.variables.size(), 1u);
    EXPECT_EQ(added->defaults.scripts.beforeRequest, "console.log(\"billing\");");
    EXPECT_EQ(added->docs, "Invoices and payments.");
    EXPECT_EQ(added->defaults.auth.token, "{{token}}");
    // The token is stored under the shop's id, because its requests now resolve their references
    // there.
    EXPECT_EQ(harness.secrets->get("token", shop.secretID()), "tok-9d8e7f6a");
    EXPECT_FALSE(anyFileHolds(shop.root(), "tok-9d8e7f6a"));
    ASSERT_NE(shop.collection().request("Billing API/Invoices/Get Invoice.yml"), nullptr);
    ASSERT_NE(shop.collection().request("Billing API/List Invoices.yml"), nullptr);
    ASSERT_NE(shop.collection().request("Orders.yml"), nullptr);
    EXPECT_TRUE(shop.expanded().contains("Billing API"));
    // The selection goes to the first request in tree order: the one inside Invoices, which stands
    // before List Invoices.
    EXPECT_EQ(model->selection(),
        (Selection { shop.id(), std::string(Selection::requestPrefix) + "Billing API/Invoices/Get Invoice.yml" }));

    std::vector<std::string> names;
    for (const APIEnvironment& environment : shop.collection().environments)
        names.push_back(environment.name);
    // Sorted because the names are what counts here, not their order.
    std::sort(names.begin(), names.end());
    // The shop keeps its Dev, and the imported one becomes "Dev 2".
    EXPECT_EQ(names, (std::vector<std::string> { "Dev", "Dev 2", "Prod" }));
    const auto prod = std::find_if(shop.collection().environments.begin(), shop.collection().environments.end(),
        [](const APIEnvironment& environment) { return environment.name == "Prod"; });
    ASSERT_NE(prod, shop.collection().environments.end());
    // An environment's secrets have a scope of their own, made of the collection's id and the
    // environment's name, so equal secret names in two environments don't collide.
    EXPECT_EQ(harness.secrets->get("password", shop.secretID() + "/environments/" + prod->name), "hunter22");
    EXPECT_FALSE(anyFileHolds(shop.root(), "hunter22"));
    // The 2 secrets are the collection's bearer token and the password of Prod.
    EXPECT_EQ(model->notice(), "2 requests imported. 2 passwords and tokens went to your keyring, not the files.");
}

// An import into the open collection sends what it was imported with: a literal moved to the
// keyring takes no name the open collection resolves (its variables, the environment in use's,
// what a script set), nor one it refers to with nothing stored, which would start sending it.
TEST_F(ImportFixture, ALiteralImportedIntoTheOpenCollectionIsSentAsItWas)
{
    // Replies with the request target, so the result of a send shows the api_key value that was
    // really sent.
    vellumbry::testing::TestHTTPServer server([](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, {}, exchange.request.target);
    });
    // Each row sets one flag, and each flag is another way for the name apiKey to be taken before
    // the import.
    struct Case {
        const char* name;
        bool environment = false;
        bool collectionVariable = false;
        bool scriptValue = false;
        bool referencedElsewhere = false;
    };
    const Case cases[] {
        { "the environment in use has a variable of its name", true },
        { "the collection has a variable of its name", false, true },
        { "a script set a value of its name", false, false, true },
        { "another request refers to its name, with nothing stored", false, false, false, true },
    };
    int index = 0;
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The home folder is shared by the rounds, so each gets its own: shop-0 to shop-3.
        const auto folder = harness.home / ("shop-" + std::to_string(index++));
        APICollection shop("Shop");
        if (test.collectionVariable)
            shop.defaults.variables = { Variable("apiKey", "COLLECTION-VALUE") };
        std::filesystem::create_directories(folder);
        CollectionFiles::saveCollectionFile(shop, folder);
        APIRequest orders("Orders.yml", "Orders", RequestKind::http, "GET",
            server.url("/orders") + (test.referencedElsewhere ? "?api_key={{apiKey}}" : ""));
        CollectionFiles::saveRequest(orders, folder);
        if (test.environment)
            CollectionFiles::saveEnvironment(
                APIEnvironment("Dev.yml", "Dev", std::nullopt, { Variable("apiKey", "ENV-VALUE") }), folder);
        Workspace* workspace = model->openCollection(folder, true);
        ASSERT_NE(workspace, nullptr);
        // Saving the environment isn't enough: its variables take part in resolving only while it
        // is the one in use.
        if (test.environment)
            model->selectEnvironment("Dev.yml", *workspace);
        if (test.scriptValue)
            workspace->setRuntime({ { "apiKey", "SCRIPT-VALUE" } });

        APIRequest list({}, "List", RequestKind::http, "GET", server.url("/list") + "?api_key=LIT-7f3e9a");
        // Repeats the query of the URL, since the two describe the same parameter and the import
        // has to clear the literal from both.
        list.params = { Param("api_key", "LIT-7f3e9a") };
        model->offerImport(APICollection("Billing", { CollectionItem(list) }));
        model->importIntoCurrentCollection();
        ASSERT_NE(workspace->collection().request("Billing/List.yml"), nullptr);
        // With the literal gone from the file, the send below can get it only through a reference
        // to the keyring.
        EXPECT_EQ(fileText(folder / "Billing" / "List.yml").find("LIT-7f3e9a"), std::string::npos);

        // A reference that took the name apiKey would send ENV-VALUE, COLLECTION-VALUE or
        // SCRIPT-VALUE in the first three cases.
        EXPECT_EQ(sendAndWait(*model, "Billing/List.yml", *workspace), "/list?api_key=LIT-7f3e9a");
        // What the open collection sent before, it sends still.
        EXPECT_EQ(sendAndWait(*model, "Orders.yml", *workspace).find("LIT-7f3e9a"), std::string::npos);
        // Leaves the next round's collection as the only one open.
        model->closeWorkspace(*workspace);
    }
}

TEST_F(ImportFixture, APendingImportIsNeverWrittenIntoAReadOnlyCollection)
{
    Workspace& shop = openShop();
    // Offered while the shop is current. Opening the read-only collection afterwards changes the
    // target before the question is answered.
    model->offerImport(billing());
    const auto folder = harness.home / "bru";
    std::filesystem::create_directories(folder);
    writeFileAtomically(folder / "bruno.json", R"({"version":"1","name":"Old","type":"collection"})");
    Workspace* old = model->openCollection(folder, true);
    ASSERT_NE(old, nullptr);
    ASSERT_EQ(model->currentWorkspace(), old);

    model->importIntoCurrentCollection();
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "\u201COld\u201D is a .bru collection");
    // The one file is the bruno.json written above.
    EXPECT_EQ(filesBelow(folder).size(), 1u);
    // The refusal keeps the import, so it can still be taken into another collection.
    EXPECT_TRUE(model->pendingImport());
    EXPECT_EQ(shop.collection().folder("Billing API"), nullptr);
}

TEST_F(ImportFixture, ACancelledQuestionLeavesNothingBehind)
{
    Workspace& shop = openShop();
    const auto before = filesBelow(shop.root());
    model->offerImport(billing());
    // Stands for cancelling: the pending import is dropped without being taken in.
    model->setPendingImport(std::nullopt);
    // With nothing pending this must do nothing: no files, no keyring entries and no notice.
    model->importIntoCurrentCollection();
    EXPECT_EQ(filesBelow(shop.root()), before);
    EXPECT_TRUE(harness.secrets->names(shop.secretID()).empty());
    EXPECT_FALSE(model->notice());
}

TEST_F(ImportFixture, APostmanEnvironmentJoinsTheCurrentCollectionAndBecomesActive)
{
    // Has the name the fixture's environment also carries, so the imported one must get a number.
    // The name has an en dash where the file name has a plain hyphen.
    Workspace& shop = openShop({ APIEnvironment("Storefront - Staging.yml", "Storefront \u2013 Staging", std::nullopt, {}) });
    harness.dialogs->nextFile = fixture("importers/postman/storefront-staging.postman_environment.json");
    model->chooseImportFile(ImportKind::postmanEnvironment);
    ASSERT_TRUE(pumpUntil([&] { return !model->importing(); }));
    EXPECT_EQ(harness.dialogs->filePanels.at(0).allowedTypes, std::vector<FileType> { FileType::json });

    ASSERT_EQ(shop.collection().environments.size(), 2u);
    const APIEnvironment& added = shop.collection().environments[1];
    EXPECT_EQ(added.name, "Storefront \u2013 Staging 2");
    // The imported environment is put to use at once, without a selectEnvironment call.
    EXPECT_EQ(shop.environmentID(), added.id);
    // The keyring scope goes by the environment's name, while its file is found by its id.
    const std::string scope = shop.secretID() + "/environments/" + added.name;
    EXPECT_EQ(harness.secrets->get("password", scope), "staging-pass-2024");
    EXPECT_EQ(harness.secrets->get("ordersKey", scope), "ok_test_51HqLyjWq");
    const std::string file = fileText(shop.root() / "environments" / added.id);
    EXPECT_EQ(file.find("staging-pass-2024"), std::string::npos);
    // A value that isn't secret stays readable in the file, so the missing password can't be
    // explained by an empty file.
    EXPECT_NE(file.find("staging.storefront.example.com"), std::string::npos);
    // Resolving brings the stored password back in place of the reference that the file keeps.
    EXPECT_EQ(model->resolvedEnvironment(shop).first.at("password"), "staging-pass-2024");
    EXPECT_FALSE(model->notice());
    EXPECT_FALSE(model->alert());
}

TEST_F(ImportFixture, APostmanEnvironmentNeedsAWritableCollection)
{
    const auto file = fixture("importers/postman/storefront-staging.postman_environment.json");
    // No collection is open yet, so a well-formed environment has nowhere to go.
    importAndWait(*model, file, ImportKind::postmanEnvironment);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Open a collection first");
    EXPECT_EQ(model->alert()->message, "Environments belong to a collection.");

    const auto folder = harness.home / "bru";
    std::filesystem::create_directories(folder);
    writeFileAtomically(folder / "bruno.json", R"({"version":"1","name":"Old","type":"collection"})");
    ASSERT_NE(model->openCollection(folder, true), nullptr);
    // The first alert was left unanswered, so the title checked next also shows that the new one
    // took its place.
    importAndWait(*model, file, ImportKind::postmanEnvironment);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "\u201COld\u201D is a .bru collection");
    EXPECT_FALSE(std::filesystem::exists(folder / "environments"));
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// An import file is read as collection files are, off the main thread: what is no regular file
// (a FIFO with no writer, a device that never ends) is refused at once, and so is a file larger
// than the cap, each with the sentence that says why.
TEST_F(ImportFixture, WhatIsNoFileOrTooLargeIsRefusedWithoutWaitingOrReadingItAll)
{
    const auto fifo = harness.home / "downloads" / "pipe.json";
    std::filesystem::create_directories(fifo.parent_path());
    // Opening a FIFO for reading normally blocks until there is a writer, and here none ever
    // comes.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const auto large = harness.home / "downloads" / "large.json";
    {
        const int descriptor = ::open(large.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(descriptor, 0);
        // Sets the length without writing the data. One byte over the cap is the smallest size
        // refused; with the 64 MiB named in the message that makes 67,108,865 bytes.
        EXPECT_EQ(::ftruncate(descriptor, static_cast<off_t>(maxImportFileSize) + 1), 0);
        ::close(descriptor);
    }
    struct Case {
        std::filesystem::path file;
        std::string message;
    };
    // The first two are refused for what they are, whatever their size, and the last for its size
    // alone.
    const Case cases[] = {
        { fifo, "\u201Cpipe.json\u201D isn\u2019t a regular file, so Vellumbry can\u2019t import it." },
        { "/dev/zero", "\u201Czero\u201D isn\u2019t a regular file, so Vellumbry can\u2019t import it." },
        { large, "\u201Clarge.json\u201D is larger than 64 MiB, so Vellumbry can\u2019t import it." },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.file.string());
        model->importFile(entry.file, ImportKind::postmanCollection);
        // Read on a worker: the window goes on meanwhile.
        EXPECT_TRUE(model->importing());
        // A read that waited on the pipe or tried to reach the end of the device would not finish,
        // and the test would stop here.
        ASSERT_TRUE(pumpUntil([&] { return !model->importing(); }));
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "Couldn\u2019t import \u201C" + entry.file.filename().string() + "\u201D");
        EXPECT_EQ(model->alert()->message, entry.message);
        // Dismissed so that the next case is judged by its own alert.
        model->answerAlert(false);
    }
    EXPECT_FALSE(model->pendingImport());
}

} // namespace vellumbry::app::testing
