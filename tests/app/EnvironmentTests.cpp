/*
 * Drives an AppModel over a temporary home folder through saving, choosing, renaming, importing
 * and deleting environments, then compares what it left in the environment files, the secret store
 * and the settings. The fixture opens a collection with one request; the plain tests build their
 * own harness because they need files, settings or a secret store in place before the app starts.
 * Calling start() again on the same harness stands for a restart: the folders and the secret store
 * stay, while the model is new. A Workspace pointer comes from one model, so after a restart it
 * has to be fetched again.
 */
#include "AppFakes.h"

#include "support/TestHTTPServer.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    // The harness is declared before the model because the model's initializer calls
    // harness.start(), and because members are destroyed in reverse order, so the model goes while
    // its folders and fakes still exist.
    struct EnvironmentFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model = harness.start();
        Workspace* workspace = nullptr;

        void SetUp() override
        {
            // The only request has an empty URL; a test that sends it sets the URL first.
            makeCollection(harness.home / "api", "API", { { "a.yml", "" } });
            workspace = model->openCollection(harness.home / "api", true);
        }
        std::filesystem::path environments() const { return harness.home / "api" / "environments"; }

        // Fills the three fields the tests care about and leaves the rest of the row at its
        // defaults. A row is not marked secret unless the caller says so.
        static Variable variable(std::string name, std::string value, bool secret = false)
        {
            Variable row;
            row.name = std::move(name);
            row.value = std::move(value);
            row.secret = secret;
            return row;
        }
    };

}  // namespace

TEST_F(EnvironmentFixture, SecretValuesGoToTheEnvironmentsScopeNotTheFile)
{
    // Each row is a different case: password is marked secret, api_key is not marked but is moved
    // all the same, token only refers to another variable and so stays in the file, and host is an
    // ordinary value.
    const auto saved = model->saveEnvironment(APIEnvironment("Staging.yml", "Staging", std::nullopt,
                                                  { variable("password", "abc", true), variable("api_key", "k-123"),
                                                      variable("token", "{{shared}}"), variable("host", "a.test") }),
        *workspace);
    ASSERT_TRUE(saved);
    // The scope ends in the environment's name, "Staging", not in its file name, "Staging.yml".
    // The rename tests further down depend on this.
    const std::string scope = workspace->secretID() + "/environments/Staging";
    EXPECT_EQ(harness.secrets->get("password", scope), "abc");
    EXPECT_EQ(harness.secrets->get("api_key", scope), "k-123");
    EXPECT_FALSE(harness.secrets->get("token", scope));
    // The names come in alphabetical order, although password was the first row given.
    EXPECT_EQ(model->notice(), "Moved {{api_key}}, {{password}} to your keyring. The file only has the name.");
    const std::string file = fileText(environments() / "Staging.yml");
    EXPECT_EQ(file.find("abc"), std::string::npos);
    EXPECT_EQ(file.find("k-123"), std::string::npos);
    EXPECT_NE(file.find("{{shared}}"), std::string::npos);

    // The active values put the keyring's values back, and values set by scripts win.
    model->selectEnvironment("Staging.yml", *workspace);
    // Session values are grouped by the environment's file name, then by variable name. The file
    // says a.test for host, so b.test below can only come from here.
    workspace->setSessionEnvironment({ { "Staging.yml", { { "host", "b.test" } } } });
    const auto [values, name] = model->resolvedEnvironment(*workspace);
    EXPECT_EQ(name, "Staging");
    EXPECT_EQ(values.at("password"), "abc");
    EXPECT_EQ(values.at("api_key"), "k-123");
    EXPECT_EQ(values.at("host"), "b.test");
}

TEST_F(EnvironmentFixture, NoChosenEnvironmentGivesNoValues)
{
    // SetUp chooses no environment, so both the values and the name are empty, and the call still
    // succeeds.
    const auto [values, name] = model->resolvedEnvironment(*workspace);
    EXPECT_TRUE(values.empty());
    EXPECT_EQ(name, "");
}

TEST_F(EnvironmentFixture, NewEnvironmentsGetFreeNamesAndFiles)
{
    const auto first = model->newEnvironment(*workspace);
    // The first environment is already saved by now, so this one gets the number 2 in both its
    // name and its file.
    const auto second = model->newEnvironment(*workspace);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->name, "New Environment");
    EXPECT_EQ(first->id, "New Environment.yml");
    EXPECT_EQ(second->name, "New Environment 2");
    EXPECT_EQ(second->id, "New Environment 2.yml");
    ASSERT_EQ(first->variables.size(), 1u);
    EXPECT_EQ(first->variables[0].name, "baseUrl");

    // A stray file takes the file name, not the environment's name.
    makeCollection(harness.home / "other", "Other");
    // A second collection is used because "New Environment" is still a free name there.
    Workspace* other = model->openCollection(harness.home / "other", true);
    std::filesystem::create_directories(harness.home / "other" / "environments");
    // Written behind the model's back after the collection was opened, so no loaded environment
    // has this name. The name and the file name are therefore picked separately: the name stays
    // without a number, while the file becomes "New Environment 2.yml".
    writeFileAtomically(harness.home / "other" / "environments" / "New Environment.yml", "stray");
    const auto third = model->newEnvironment(*other);
    ASSERT_TRUE(third);
    EXPECT_EQ(third->name, "New Environment");
    EXPECT_EQ(third->id, "New Environment 2.yml");
}

TEST_F(EnvironmentFixture, DeletingTheActiveEnvironmentForgetsItEverywhere)
{
    // The secret row puts something in the keyring, so that the empty scope checked after the
    // deletion means something.
    model->saveEnvironment(APIEnvironment("Prod.yml", "Prod", std::nullopt, { variable("secret", "x", true) }), *workspace);
    model->selectEnvironment("Prod.yml", *workspace);
    EXPECT_EQ(model->settings().stringValue(workspace->environmentKey()), "Prod.yml");

    model->deleteEnvironment("Prod.yml", *workspace);
    EXPECT_TRUE(workspace->collection().environments.empty());
    EXPECT_FALSE(workspace->environmentID());
    EXPECT_FALSE(model->settings().contains(workspace->environmentKey()));
    EXPECT_TRUE(harness.secrets->names(workspace->secretID() + "/environments/Prod").empty());
    EXPECT_FALSE(std::filesystem::exists(environments() / "Prod.yml"));
    EXPECT_FALSE(model->alert());
}

TEST_F(EnvironmentFixture, ImportedEnvironmentsGetAFreeNameAndTheirSecrets)
{
    model->saveEnvironment(APIEnvironment("Dev.yml", "Dev"), *workspace);
    // The import has no file name, and "dev" differs from the existing "Dev" only in case. That
    // counts as taken, so the result is "dev 2", and its file and its secret scope both use that
    // final name.
    const auto added = model->addEnvironment(APIEnvironment("", "dev"), { { "token", "t-1" } }, *workspace);
    ASSERT_TRUE(added);
    EXPECT_EQ(added->name, "dev 2");
    EXPECT_EQ(added->id, "dev 2.yml");
    EXPECT_EQ(harness.secrets->get("token", workspace->secretID() + "/environments/dev 2"), "t-1");
}

// Each environment's file is named after it: a new one is named "New Environment" until the user
// names it, and its file follows. The choice of the environment in use follows the file.
TEST_F(EnvironmentFixture, AnEnvironmentsFileFollowsTheNameItIsGiven)
{
    for (const std::string name : { "Local", "Dev", "Prod" }) {
        auto created = model->newEnvironment(*workspace);
        ASSERT_TRUE(created);
        // Holds in the second and third round only if the round before left neither the name nor
        // the file behind; otherwise the id would be "New Environment 2.yml".
        EXPECT_EQ(created->id, "New Environment.yml");
        // Chosen before the renaming, so the checks below show that the choice moves with the file
        // both in the workspace and in the settings.
        model->selectEnvironment(created->id, *workspace);
        created->name = name;
        const auto named = model->saveEnvironment(*created, *workspace);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->id, name + ".yml");
        EXPECT_EQ(workspace->environmentID(), named->id);
        EXPECT_EQ(model->settings().stringValue(workspace->environmentKey()), QString::fromStdString(name + ".yml"));
    }
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(environments()))
        files.push_back(entry.path().filename().string());
    // Directory iteration has no fixed order, so the names are sorted before they are compared.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string> { "Dev.yml", "Local.yml", "Prod.yml" }));
    EXPECT_EQ(CollectionFiles::load(harness.home / "api").environments.size(), 3u);
}

// A name that would make a file starting with "-", which git and rm take for an option, gives a
// file without it, inside the environments folder; the name stays as typed.
TEST_F(EnvironmentFixture, ANameOfPathSignsGivesAFileNoCommandTakesForAnOption)
{
    // Path parts and leading dashes or spaces are dropped, so "../../x" gives x.yml and "-
    // Staging" gives Staging.yml. A name with nothing left, such as "/", becomes Untitled.yml, and
    // a dash inside a name, as in eu-west, stays.
    const std::pair<std::string, std::string> cases[] {
        { "../../x", "x.yml" },
        { "--force", "force.yml" },
        { "- Staging", "Staging.yml" },
        { "/", "Untitled.yml" },
        { "eu-west", "eu-west.yml" },
    };
    for (const auto& [name, file] : cases) {
        SCOPED_TRACE(name);
        auto created = model->newEnvironment(*workspace);
        ASSERT_TRUE(created);
        created->name = name;
        const auto named = model->saveEnvironment(*created, *workspace);
        ASSERT_TRUE(named);
        EXPECT_EQ(named->name, name);
        EXPECT_EQ(named->id, file);
        EXPECT_TRUE(std::filesystem::is_regular_file(environments() / file));
    }
    // Nothing else was written anywhere: only the collection's own files are in its folder.
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(harness.home / "api"))
        files.push_back(entry.path().lexically_relative(harness.home / "api").string());
    // Sorting is by byte, so capital letters come before small ones: Staging.yml and Untitled.yml
    // precede eu-west.yml. The environments folder is an entry of its own.
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files,
        (std::vector<std::string> { "a.yml", "environments", "environments/Staging.yml", "environments/Untitled.yml",
            "environments/eu-west.yml", "environments/force.yml", "environments/x.yml", "opencollection.yml" }));
}

// Secrets are kept under the environment's name: a teammate who renames its file (`git mv`)
// leaves them where the app finds them, and so does the next start; the environment in use stays
// in use.
TEST_F(EnvironmentFixture, ATeammateWhoRenamesTheFileLeavesTheSecretsFound)
{
    ASSERT_TRUE(model->saveEnvironment(
        APIEnvironment("Local.yml", "Local", std::nullopt, { variable("token", "t-42", true) }), *workspace));
    model->selectEnvironment("Local.yml", *workspace);
    // Only the file name changes. The name inside the file is still "Local", which is what leads
    // the app back to the secret and to the environment in use.
    std::filesystem::rename(environments() / "Local.yml", environments() / "local-laptop.yml");
    model->rereadFolder(*workspace);
    ASSERT_EQ(workspace->collection().environments.size(), 1u);
    EXPECT_EQ(workspace->collection().environments[0].id, "local-laptop.yml");
    // It stays the environment in use.
    EXPECT_EQ(workspace->environmentID(), "local-laptop.yml");
    EXPECT_EQ(model->resolvedEnvironment(*workspace).first.at("token"), "t-42");

    // Nothing is opened by hand after this start: the app brings back the collection and the
    // chosen environment itself.
    model = harness.start();
    workspace = model->workspaces().at(0).get();
    EXPECT_EQ(model->resolvedEnvironment(*workspace).first.at("token"), "t-42");
}

// Secrets an earlier version kept under the file's name move to the environment's name when the
// collection opens, so a later rename of the file keeps them too.
TEST_F(EnvironmentFixture, SecretsKeptUnderTheFileNameMoveToTheEnvironmentsName)
{
    // The name and the file differ on purpose, so the old scope and the new one can be told apart.
    // The row has no value; the next lines put it straight into the old scope.
    ASSERT_TRUE(model->saveEnvironment(
        APIEnvironment("New Environment.yml", "Local", std::nullopt, { variable("token", "", true) }), *workspace));
    // Copied out because the workspace is replaced by the restart, and both scopes are still
    // checked after it.
    const std::string collection = workspace->secretID();
    harness.secrets->set("t-7", "token", collection + "/New Environment.yml");
    model->selectEnvironment("New Environment.yml", *workspace);

    model = harness.start();
    workspace = model->workspaces().at(0).get();
    EXPECT_EQ(model->resolvedEnvironment(*workspace).first.at("token"), "t-7");
    // The secret is moved, not copied: the old scope ends up empty.
    EXPECT_TRUE(harness.secrets->names(collection + "/New Environment.yml").empty());
    EXPECT_EQ(harness.secrets->get("token", collection + "/environments/Local"), "t-7");

    std::filesystem::rename(environments() / "New Environment.yml", environments() / "Local.yml");
    model->rereadFolder(*workspace);
    model->selectEnvironment("Local.yml", *workspace);
    EXPECT_EQ(model->resolvedEnvironment(*workspace).first.at("token"), "t-7");
}

TEST(Environments, TheChosenEnvironmentIsRestoredOrForgotten)
{
    AppHarness harness;
    const auto folder = harness.home / "api";
    makeCollection(folder, "API");
    // With three environments, finding B chosen shows that the setting was read, not that the
    // first one was taken.
    for (const char* name : { "A", "B", "C" })
        CollectionFiles::saveEnvironment(APIEnvironment(std::string(name) + ".yml", name), folder);
    {
        // The block ends this Settings object before the app makes its own for the same file.
        Settings settings(harness.settingsFile());
        settings.set(QString::fromStdString("environment:" + folder.string()), "B.yml");
    }
    auto model = harness.start();
    Workspace* workspace = model->openCollection(folder, true);
    EXPECT_EQ(workspace->environmentID(), "B.yml");

    // Deleted while the app was closed: nothing has its file or its name.
    model.reset();
    std::filesystem::remove(folder / "environments" / "B.yml");
    model = harness.start();
    workspace = model->workspaces().at(0).get();
    EXPECT_FALSE(workspace->environmentID());
    // The stale choice is removed from the settings too, not just ignored in the workspace.
    EXPECT_FALSE(model->settings().contains(workspace->environmentKey()));
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// An imported environment whose secret the keyring refuses keeps the value in its file, and the
// user is told; nothing is lost.
TEST(Environments, AnAddedEnvironmentKeepsWhatTheKeyringRefused)
{
    AppHarness harness;
    // Has to be replaced before start(), which hands the store to the model.
    harness.secrets = std::make_shared<UnreachableSecretStore>();
    makeCollection(harness.home / "api", "API");
    auto model = harness.start();
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    // The row itself carries no value; "s-1" is passed separately, as the import's secret.
    Variable session;
    session.name = "session";
    session.secret = true;
    const auto added
        = model->addEnvironment(APIEnvironment("", "Dev", std::nullopt, { session }), { { "session", "s-1" } }, *workspace);
    ASSERT_TRUE(added);
    ASSERT_EQ(added->variables.size(), 1u);
    EXPECT_EQ(added->variables[0].value, "s-1");
    // Read again from disk, so the check covers the file and not just the returned environment.
    const APICollection reopened = CollectionFiles::load(harness.home / "api");
    ASSERT_EQ(reopened.environments.size(), 1u);
    ASSERT_EQ(reopened.environments[0].variables.size(), 1u);
    EXPECT_EQ(reopened.environments[0].variables[0].value, "s-1");
    ASSERT_TRUE(model->alert());
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

TEST_F(EnvironmentFixture, AFailedEnvironmentSaveLeavesTheKeyringAsItWas)
{
    using vellumbry::testing::TestHTTPServer;
    // Answers with the request's own target, so the body shows which password was put into the
    // URL.
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, {}, exchange.request.target);
    } };
    ASSERT_TRUE(model->saveEnvironment(
        APIEnvironment("Staging.yml", "Staging", std::nullopt, { variable("password", "old", true) }), *workspace));
    model->selectEnvironment("Staging.yml", *workspace);
    APIRequest request = model->request("a.yml", *workspace);
    request.url = server.url("/echo?p={{password}}");
    model->updateRequest(request, *workspace);
    const std::string scope = workspace->secretID() + "/environments/Staging";

    // A folder where the file is: the write fails.
    std::filesystem::remove(environments() / "Staging.yml");
    std::filesystem::create_directory(environments() / "Staging.yml");
    // One secret is changed and one is new, so the comparison of the whole scope below would catch
    // an overwritten value as well as an added one.
    EXPECT_FALSE(model->saveEnvironment(APIEnvironment("Staging.yml", "Staging", std::nullopt,
                                            { variable("password", "new", true), variable("token", "t-1", true) }),
        *workspace));
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t save the environment");
    EXPECT_EQ(harness.secrets->values(scope), (SecretStore::Values { { "password", "old" } }));

    // The value in use is also still the old one: a leftover "new" would show up as "/echo?p=new".
    EXPECT_EQ(sendAndWait(*model, "a.yml", *workspace), "/echo?p=old");
}

} // namespace vellumbry::app::testing
