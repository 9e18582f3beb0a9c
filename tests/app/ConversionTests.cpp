/*
 * Runs the app model over temporary folders to test turning read-only collections into YAML
 * folders, copying requests as commands or code, pasting curl commands, and relinking or choosing
 * files. Tests set the answers of the fake dialogs first, call the model, then look at the files,
 * the keyring, the notice and the alert. The two redirect tests go further: the app sends a
 * request to local servers, the copied commands are run by their own programs, and the servers'
 * records are compared. Those records must be emptied between senders, or one sender's requests
 * would count for the next.
 */
#include "AppFakes.h"

#include "CollectionFilePicker.h"

#include "building/TextRules.h"
#include "curl/CurlReader.h"
#include "support/TestHTTPServer.h"

#include <QJsonObject>

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <mutex>

namespace vellumbry::app::testing {
namespace {

namespace fs = std::filesystem;

// Tests open a copy made by bruCollection, since they add requests to the folder and compare its
// text afterwards.
const fs::path bruFixture = fs::path(VELLUMBRY_FIXTURES) / "collections" / "bru";

bool contains(const std::string& text, std::string_view part)
{
    return text.find(part) != std::string::npos;
}

// Every file under the folder, read as text, one after another.
std::string allText(const fs::path& folder)
{
    std::string text;
    // Only contents are joined, not file names, and the order is whatever the directory gives.
    // That is enough for searching the text and for comparing an untouched folder with itself.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file())
            text += fileText(entry.path()) + "\n";
    }
    return text;
}

// A .bru request with a literal credential in its auth block.
struct BruRequest {
    // Serves as the file's stem, the request's name and the last part of its URL, so it must suit
    // all three.
    std::string name;
    std::string mode; // "bearer" or "basic"
    // Rows carry their own two-space indent and are joined by line breaks. The last has none,
    // because bruCollection adds it before the closing brace.
    std::string rows; // the auth block's rows
};

// A copy of the .bru fixture in a folder named api-bru, with the requests added.
fs::path bruCollection(const fs::path& home, const std::vector<BruRequest>& requests)
{
    // The folder name is fixed, so a home takes one copy: a second fs::copy would meet files that
    // exist already and throw.
    const fs::path folder = home / "api-bru";
    fs::copy(bruFixture, folder, fs::copy_options::recursive);
    for (const BruRequest& request : requests) {
        // The mode is written twice, as the "auth:" row of the method block and as the name of the
        // block with the credential, so the two cannot disagree.
        writeFileAtomically(folder / (request.name + ".bru"),
            "meta {\n  name: " + request.name + "\n  type: http\n  seq: 9\n}\n\nget {\n  url: http://127.0.0.1:8080/"
                + request.name + "\n  body: none\n  auth: " + request.mode + "\n}\n\nauth:" + request.mode + " {\n"
                + request.rows + "\n}\n");
    }
    return folder;
}

// The harness is declared before the model and so outlives it: the model is destroyed while its
// fakes, its keyring and its temporary folder still exist.
struct ConversionFixture : ::testing::Test {
    AppHarness harness;
    std::unique_ptr<AppModel> model;

    Workspace& open(const fs::path& folder)
    {
        // Not as the user opens it: the fixture's gRPC request would raise an alert.
        Workspace* workspace = model->openCollection(folder, false);
        EXPECT_TRUE(workspace);
        return *workspace;
    }
    void SetUp() override { model = harness.start(); }
};

} // namespace

TEST_F(ConversionFixture, ABruCollectionBecomesYAMLWithItsSecretsInTheKeyring)
{
    const fs::path old = bruCollection(harness.home.path(),
        { { "Login", "bearer", "  token: tok-LITERAL-1" },
            { "Admin", "basic", "  username: ada\n  password: pw-LITERAL-2" } });
    Workspace& workspace = open(old);
    // Copied out now, because after the conversion the model's list holds only the new workspace
    // and this one is no longer there to ask.
    const std::string oldID = workspace.secretID();
    // One secret is stored for the collection and one for its environment, whose scope is the
    // collection's id, "/environments/" and the environment's name. The conversion has to carry
    // both over to the new id.
    harness.secrets->set("stored-KEY", "apiKey", oldID);
    harness.secrets->set(
        "env-TOKEN", "token", oldID + "/environments/" + workspace.collection().environments.at(0).name);
    // Trust is given to the old id; the new collection gets a different id and is expected to be
    // trusted as well.
    model->trustScripts(oldID);
    const std::string oldFiles = allText(old);

    // The read-only alert's "Convert…" starts the conversion.
    model->refuseReadOnly(workspace);
    ASSERT_TRUE(model->alert() && model->alert()->action);
    EXPECT_EQ(model->alert()->action->title, "Convert\u2026");
    // The fake dialog hands this folder out once and then forgets it, so it must be set before the
    // alert's action asks for a place.
    harness.dialogs->nextFolder = harness.home / "api-bru (YAML)";
    // Accepting runs the whole conversion within this call, so the results are checked next
    // without running the event loop.
    model->answerAlert(true);

    EXPECT_EQ(harness.dialogs->suggestedNames, std::vector<std::string> { "api-bru (YAML)" });
    ASSERT_EQ(model->workspaces().size(), 1u);
    const Workspace& converted = *model->workspaces()[0];
    const std::string newID = converted.secretID();
    EXPECT_EQ(converted.root(), harness.home / "api-bru (YAML)");
    EXPECT_FALSE(converted.isReadOnly());
    // The copy has an id of its own, so its keyring values cannot mix with those of the old
    // folder, and the library must know that id under the new root.
    EXPECT_NE(newID, oldID);
    EXPECT_EQ(model->library().collectionID(converted.root()), newID);
    EXPECT_TRUE(model->trustsScripts(newID));
    EXPECT_EQ(converted.collection().name, "Fixture Bru");
    EXPECT_TRUE(fs::exists(converted.root() / "Users" / "Get user.yml"));

    // The files name the credentials; the keyring holds them, next to what was stored before.
    const std::string files = allText(converted.root());
    EXPECT_FALSE(contains(files, "tok-LITERAL-1"));
    EXPECT_FALSE(contains(files, "pw-LITERAL-2"));
    const APIRequest* login = converted.collection().request("Login.yml");
    ASSERT_TRUE(login);
    ASSERT_TRUE(login->auth.token.starts_with("{{"));
    // Cuts the two braces off each end: "{{token}}" has 9 characters, so substr(2, 5) leaves
    // "token". The check before it makes sure that the value is a placeholder at all.
    const std::string tokenName = login->auth.token.substr(2, login->auth.token.size() - 4);
    EXPECT_EQ(harness.secrets->get(tokenName, newID), "tok-LITERAL-1");
    const APIRequest* admin = converted.collection().request("Admin.yml");
    ASSERT_TRUE(admin);
    EXPECT_EQ(admin->auth.username, "ada");
    const std::string passwordName = admin->auth.password.substr(2, admin->auth.password.size() - 4);
    EXPECT_EQ(harness.secrets->get(passwordName, newID), "pw-LITERAL-2");
    // SPARQL's {{password}} names nothing stored: the moved password doesn't take that name.
    EXPECT_NE(passwordName, "password");
    EXPECT_EQ(converted.collection().request("Bodies/SPARQL.yml")->auth.password, "{{password}}");
    EXPECT_EQ(harness.secrets->get("apiKey", newID), "stored-KEY");
    EXPECT_EQ(harness.secrets->get("token", newID + "/environments/" + converted.collection().environments.at(0).name),
        "env-TOKEN");
    // The two are the literal token and the literal password. The values stored earlier under
    // apiKey and token were copied to the new id too, but they were never in the files and are not
    // counted.
    EXPECT_EQ(model->notice(),
        "Converted. The new folder has OpenCollection YAML you can edit. 2 passwords and tokens went to your "
        "keyring, not the files.");

    // The old folder and its keyring values stay as they were.
    EXPECT_EQ(allText(old), oldFiles);
    // The secrets were copied, not moved, so the old collection still works with its own.
    EXPECT_EQ(harness.secrets->get("apiKey", oldID), "stored-KEY");
}

TEST(Conversion, TheNoticeCountsWhatMovedToTheKeyring)
{
    // Covers none, one and several, because the sentence is left out for none and uses the
    // singular for one. Each tail starts with the space that separates it from the fixed first
    // part.
    const struct {
        std::vector<BruRequest> requests;
        std::string tail;
    } cases[] = {
        { {}, "" },
        { { { "Login", "bearer", "  token: tok-1" } }, " 1 password and token went to your keyring, not the files." },
        { { { "Login", "bearer", "  token: tok-1" }, { "Other", "bearer", "  token: tok-2" },
              { "Admin", "basic", "  username: ada\n  password: pw-3" } },
            " 3 passwords and tokens went to your keyring, not the files." },
    };
    for (const auto& example : cases) {
        // Each case needs its own harness: bruCollection always uses the same folder name, and the
        // checks expect exactly one open workspace.
        AppHarness harness;
        const auto model = harness.start();
        Workspace* workspace = model->openCollection(bruCollection(harness.home.path(), example.requests), false);
        ASSERT_TRUE(workspace);
        // The counterpart of the trust check in the test above: a collection that was not trusted
        // must not become so by being converted.
        EXPECT_FALSE(model->trustsScripts(workspace->secretID()));
        harness.dialogs->nextFolder = harness.home / "converted";
        model->convertCollection(*workspace);
        ASSERT_EQ(model->workspaces().size(), 1u);
        EXPECT_FALSE(model->trustsScripts(model->workspaces()[0]->secretID()));
        EXPECT_EQ(model->notice(), "Converted. The new folder has OpenCollection YAML you can edit." + example.tail);
        EXPECT_FALSE(model->alert());
    }
}

TEST_F(ConversionFixture, ASingleFileCollectionBecomesAFolderOfFiles)
{
    const fs::path old = harness.home / "bundle";
    fs::copy(fs::path(VELLUMBRY_FIXTURES) / "collections" / "single-file", old, fs::copy_options::recursive);
    Workspace& workspace = open(old);
    // A collection bundled in one file is read-only, like a .bru one, which is why it goes through
    // the same conversion.
    ASSERT_TRUE(workspace.isReadOnly());
    harness.dialogs->nextFolder = harness.home / "bundle (YAML)";
    model->convertCollection(workspace);
    ASSERT_EQ(model->workspaces().size(), 1u);
    const Workspace& converted = *model->workspaces()[0];
    EXPECT_FALSE(converted.isReadOnly());
    EXPECT_EQ(converted.collection().allRequests().size(), 3u);
    EXPECT_EQ(converted.collection().environments.size(), 1u);
    EXPECT_TRUE(fs::exists(converted.root() / "environments" / "Staging.yml"));
    // The requests now have files of their own, so the marker of the bundled form must not be
    // carried into the new collection file.
    EXPECT_FALSE(contains(fileText(converted.root() / "opencollection.yml"), "bundled: true"));
}

TEST_F(ConversionFixture, TheOldFolderOtherFilesComeAlongAndTheNoticeSaysWhich)
{
    const fs::path old = harness.home / "api-bru";
    fs::copy(fs::path(VELLUMBRY_FIXTURES) / "collections" / "bru-conversion", old, fs::copy_options::recursive);
    Workspace& workspace = open(old);
    const fs::path target = harness.home / "api-bru (YAML)";
    harness.dialogs->nextFolder = target;
    model->convertCollection(workspace);

    ASSERT_FALSE(model->alert()) << model->alert()->title << model->alert()->message;
    ASSERT_EQ(model->workspaces().size(), 1u);
    // The converted folder has been read as a collection again, and none of the files brought
    // along may show up as a problem in it.
    EXPECT_TRUE(model->workspaces()[0]->collection().problems.empty());
    EXPECT_TRUE(fs::exists(target / "pictures" / "logo.png"));
    EXPECT_TRUE(fs::exists(target / "lib" / "greet.js"));
    // The .env file may hold secrets, so it is left where it was and the notice has to say so.
    EXPECT_FALSE(fs::exists(target / ".env"));
    ASSERT_TRUE(model->notice());
    // Only the start is compared, so the notice may go on after these sentences. The picture and
    // the script checked above are among the three files it counts.
    EXPECT_TRUE(model->notice()->starts_with("Converted. The new folder has OpenCollection YAML you can edit. 3 other "
                                             "files of the old folder came along (everything but .git, node_modules "
                                             "and the .bru files). Its .env file stayed behind, with its secrets."))
        << *model->notice();
}

namespace {

// The memory store, noting every scope written to.
class RecordingSecretStore final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& name, const std::string& scope) const override
    {
        return store_.get(name, scope);
    }
    void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override
    {
        // Noted before the value is passed on and also when the value is empty, so a scope stays
        // in the set after its secrets have been removed again.
        scopes.insert(scope);
        store_.set(value, name, scope);
    }
    std::vector<std::string> names(const std::string& scope) const override { return store_.names(scope); }

    // A set, so several writes to one scope count once; the test below relies on that when it
    // checks the size.
    std::set<std::string> scopes;

private:
    MemorySecretStore store_;
};

} // namespace

TEST(Conversion, ACancelledOrFailedConversionChangesNothing)
{
    AppHarness harness;
    const auto recording = std::make_shared<RecordingSecretStore>();
    // Must happen before start(), which hands the harness's store to the model.
    harness.secrets = recording;
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(
        bruCollection(harness.home.path(), { { "Login", "bearer", "  token: tok-LITERAL-1" } }), false);
    ASSERT_TRUE(workspace);
    const std::string oldID = workspace->secretID();
    recording->set("stored-KEY", "apiKey", oldID);
    recording->set("env-TOKEN", "token", oldID + "/environments/" + workspace->collection().environments.at(0).name);
    // No folder has been set in the fake dialogs, so the chooser returns nothing, as when the user
    // cancels.
    model->convertCollection(*workspace);
    EXPECT_EQ(harness.dialogs->suggestedNames.size(), 1u);
    EXPECT_FALSE(model->alert());
    // The two scopes are those the test wrote itself, the collection's and its environment's. A
    // third would mean that the cancelled conversion had touched the keyring.
    EXPECT_EQ(recording->scopes.size(), 2u);

    // A folder below a plain file cannot be made.
    writeFileAtomically(harness.home / "plain", "x");
    harness.dialogs->nextFolder = harness.home / "plain" / "converted";
    model->convertCollection(*workspace);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t convert \u201CFixture Bru\u201D");
    EXPECT_FALSE(model->alert()->message.empty());
    ASSERT_EQ(model->workspaces().size(), 1u);
    // Compares addresses: the very same workspace must still be open, not one read again from the
    // folder.
    EXPECT_EQ(model->workspaces()[0].get(), workspace);
    EXPECT_FALSE(model->notice());
    EXPECT_FALSE(model->library().collectionID(harness.home / "plain" / "converted"));
    // What was stored for the copy is gone again; the old collection keeps its own.
    EXPECT_GT(recording->scopes.size(), 2u);
    // The size check before this loop matters: it proves that the failed conversion had stored
    // something, without which the loop would pass with nothing to look at.
    for (const std::string& scope : recording->scopes) {
        // The environment scope of the old collection begins with its id as well, so this one test
        // leaves out both of the scopes written above.
        if (!scope.starts_with(oldID)) {
            EXPECT_TRUE(recording->names(scope).empty()) << scope;
        }
    }
    EXPECT_EQ(recording->get("apiKey", oldID), "stored-KEY");
}

namespace {

// A writable collection whose request uses an environment variable, a keyring secret of the
// collection and a secret of the environment, and has a script that would add a header.
struct CopyFixture : ConversionFixture {
    Workspace* workspace = nullptr;

    void SetUp() override
    {
        // The base creates the model, which open() and trustScripts() below need.
        ConversionFixture::SetUp();
        APIRequest users("Users.yml", "Users", RequestKind::http, "GET", "{{baseUrl}}/users");
        // Two kinds of secret in one request: token belongs to the collection's keyring scope,
        // apiKey is a secret variable of the environment.
        users.headers = { KeyValue("Authorization", "Bearer {{token}}"), KeyValue("X-Api-Key", "{{apiKey}}") };
        users.scripts.beforeRequest = "req.setHeader('X-Script', 'ran');";
        // The empty URL is what makes this request impossible to build, for the tests of the
        // failure alert.
        APIRequest broken("Broken.yml", "Broken", RequestKind::http, "GET", "");
        APIRequest plain("Plain.yml", "Plain", RequestKind::http, "GET", "{{baseUrl}}/plain");
        Variable baseURL;
        baseURL.name = "baseUrl";
        baseURL.value = "http://127.0.0.1:8080";
        Variable apiKey;
        apiKey.name = "apiKey";
        // Marked secret and given no value here. Its value, where a test wants one, goes into the
        // keyring through storeSecrets().
        apiKey.secret = true;
        APICollection collection("Copies", { CollectionItem(users), CollectionItem(broken), CollectionItem(plain) },
            { APIEnvironment("Local.yml", "Local", std::nullopt, { baseURL, apiKey }) });
        fs::create_directories(harness.home / "copies");
        CollectionFiles::save(collection, harness.home / "copies");
        workspace = &open(harness.home / "copies");
        // The environment is chosen by its file id, "Local.yml", while its keyring scope in
        // storeSecrets() uses its name, "Local".
        workspace->setEnvironmentID("Local.yml");
        // With the scripts trusted, a missing X-Script header shows that copying does not run
        // them, and not merely that they were blocked.
        model->trustScripts(workspace->secretID());
    }
    // Kept out of SetUp so that a test can also see what happens with nothing in the keyring.
    void storeSecrets()
    {
        harness.secrets->set("tok-SECRET", "token", workspace->secretID());
        harness.secrets->set("key-SECRET", "apiKey", workspace->secretID() + "/environments/Local");
    }
    // No language means the cURL command, which has its own call in the model; the others are
    // snippets.
    void copy(const std::string& requestID, std::optional<SnippetLanguage> language)
    {
        const APIRequest request = model->request(requestID, *workspace);
        if (language)
            model->copySnippet(request, *language, *workspace);
        else
            model->copyAsCurl(request, *workspace);
    }
};

// Shared by the two tests below. The words in "copied" stop before the sentence about keyring
// secrets, which one test adds and the other expects to be absent.
const struct CopyCase {
    std::optional<SnippetLanguage> language;
    std::string copied; // the notice's words after "Copied “Users” as "
    std::string failed; // the title of the alert when the request cannot be built
} copyCases[] = {
    { std::nullopt, "cURL, with its variables filled in.", "Couldn\u2019t make the cURL command" },
    { SnippetLanguage::swift, "Swift (URLSession).", "Couldn\u2019t make the Swift (URLSession) code" },
    { SnippetLanguage::python, "Python (requests).", "Couldn\u2019t make the Python (requests) code" },
    { SnippetLanguage::javascript, "JavaScript (fetch).", "Couldn\u2019t make the JavaScript (fetch) code" },
    { SnippetLanguage::httpie, "HTTPie.", "Couldn\u2019t make the HTTPie code" },
};

} // namespace

TEST_F(CopyFixture, CopiesFillInVariablesAndKeepKeyringSecretsAsNames)
{
    storeSecrets();
    for (const CopyCase& example : copyCases) {
        SCOPED_TRACE(example.copied);
        // The fake desktop keeps adding to its list, so it is emptied for each case; the size
        // check then proves that this call copied exactly one text.
        harness.desktop->copied.clear();
        copy("Users.yml", example.language);
        ASSERT_EQ(harness.desktop->copied.size(), 1u);
        const std::string& text = harness.desktop->copied[0];
        EXPECT_TRUE(contains(text, "http://127.0.0.1:8080/users"));
        // The plain variable baseUrl is filled in while both secrets stay as placeholders, and the
        // stored values must not appear anywhere in the text.
        EXPECT_TRUE(contains(text, "Bearer {{token}}"));
        EXPECT_TRUE(contains(text, "{{apiKey}}"));
        EXPECT_FALSE(contains(text, "tok-SECRET"));
        EXPECT_FALSE(contains(text, "key-SECRET"));
        EXPECT_FALSE(contains(text, "X-Script")); // scripts never run for a copy
        EXPECT_EQ(model->notice(),
            "Copied \u201CUsers\u201D as " + example.copied + " Keyring secrets stay as {{name}} placeholders.");
        EXPECT_FALSE(model->alert());
    }
    // Any keyring secret of the collection earns the sentence, used or not.
    copy("Plain.yml", std::nullopt);
    EXPECT_EQ(model->notice(),
        "Copied \u201CPlain\u201D as cURL, with its variables filled in. Keyring secrets stay as {{name}} "
        "placeholders.");
}

TEST_F(CopyFixture, WithoutSecretsTheNoticeIsShortAndABuildFailureIsAnAlert)
{
    // A secret variable of the environment counts even with nothing stored: it goes.
    APICollection collection = workspace->collection();
    // Removes apiKey, the last variable of the environment. As storeSecrets() was not called
    // either, nothing secret is left to mention in the notice.
    collection.environments.at(0).variables.pop_back();
    workspace->setCollection(collection);
    for (const CopyCase& example : copyCases) {
        SCOPED_TRACE(example.copied);
        copy("Users.yml", example.language);
        EXPECT_EQ(model->notice(), "Copied \u201CUsers\u201D as " + example.copied);
        // Clears the text just copied from "Users", so that the emptiness check below speaks about
        // "Broken" alone.
        harness.desktop->copied.clear();
        copy("Broken.yml", example.language);
        EXPECT_TRUE(harness.desktop->copied.empty());
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, example.failed);
        EXPECT_FALSE(model->alert()->message.empty());
        // Dismisses the alert, so that the next round has to raise its own.
        model->answerAlert(false);
    }
}

TEST_F(ConversionFixture, APastedCommandLandsInTheSelectedRequestsFolder)
{
    makeCollection(harness.home / "api", "API",
        { { "top.yml", "http://a.test/top" }, { "a/b/one.yml", "http://a.test/1" },
            { "a/b/two.yml", "http://a.test/2" } });
    Workspace& workspace = open(harness.home / "api");
    // The selection names a request by "request:" and its id. The paste goes by this request's
    // folder, a/b, and not by the top of the collection.
    model->setSelection(Selection { workspace.id(), "request:a/b/one.yml" });
    // The number goes up by one for the paste that succeeds. It is read before the two that fail,
    // so the check at the end also shows that those do not move the focus.
    const int focus = model->focusURL();

    // A failure comes back as the reader's own message, and an empty optional means success.
    // Comparing with what() keeps the test independent of the wording.
    EXPECT_EQ(model->importCurl("wget http://a.test"),
        std::string(Curl::ImportError(Curl::ImportError::Kind::notCurl).what()));
    EXPECT_EQ(model->importCurl("curl -H 'Accept: text/plain'"),
        std::string(Curl::ImportError(Curl::ImportError::Kind::noURL).what()));
    EXPECT_EQ(workspace.collection().allRequests().size(), 3u);

    EXPECT_EQ(model->importCurl("curl -X POST https://a.test/users -d 'name=ada'"), std::nullopt);
    const auto selected = model->selectedRequest();
    ASSERT_TRUE(selected);
    const APIRequest& pasted = selected->second;
    EXPECT_TRUE(pasted.id.starts_with("a/b/"));
    // Third place in a/b, after its two requests. Counting all three requests of the collection
    // would give 4.
    EXPECT_EQ(pasted.seq, 3.0);
    EXPECT_EQ(pasted.method, "POST");
    EXPECT_TRUE(fs::exists(harness.home / "api" / pasted.id));
    EXPECT_EQ(model->focusURL(), focus + 1);
}

// A command pasted twice into itself, or one with options a request has no place for, is still
// imported, and the notice names every word that was left out; curl's output options are no loss.
TEST_F(ConversionFixture, APastedCommandSaysWhatItLeftOut)
{
    makeCollection(harness.home / "api", "API");
    open(harness.home / "api");
    // In the first command the second paste is glued to the first URL, which becomes /basiccurl,
    // and the later URL is the one dropped. In the second the address after --url wins over the
    // bare one, and of the bundle -sSkL only -k is reported. The third has nothing to report, so
    // no notice at all.
    const struct {
        std::string command;
        std::optional<std::string> notice;
    } cases[] = {
        { "curl -u alice:pw http://127.0.0.1:18102/basiccurl -u alice:pw http://127.0.0.1:18102/basic",
            "Imported \u201CGET /basiccurl\u201D, leaving out \u201Chttp://127.0.0.1:18102/basic\u201D." },
        { "curl -sSkL --compressed -o out.json --cacert ca.pem -b jar.txt http://a.test/x --url http://a.test/y",
            "Imported \u201CGET /y\u201D, leaving out \u201C-k\u201D, \u201C--cacert\u201D, \u201C-b\u201D and "
            "\u201Chttp://a.test/x\u201D." },
        { "curl -s -v -i -L -o /dev/null -w '%{http_code}' http://a.test/quiet", std::nullopt },
    };
    for (const auto& entry : cases) {
        SCOPED_TRACE(entry.command);
        // The notice of the case before would otherwise still stand when the last case expects
        // none.
        model->clearNotice();
        EXPECT_EQ(model->importCurl(entry.command), std::nullopt);
        EXPECT_EQ(model->notice(), entry.notice);
    }
}

TEST_F(ConversionFixture, APasteNeedsAWritableCollection)
{
    // None open and none made.
    EXPECT_EQ(model->importCurl("curl https://a.test"), "Open or make a collection first.");
    // The model offered to make a collection with this name. The fake dialog had no folder to
    // give, so the paste ends with the message above.
    EXPECT_EQ(harness.dialogs->suggestedNames, std::vector<std::string> { "My API" });

    // A read-only one: its alert, and the sheet closes.
    Workspace& workspace = open(bruCollection(harness.home.path(), {}));
    const std::size_t requests = workspace.collection().allRequests().size();
    // Returns no message although nothing was imported: the empty result lets the sheet close, and
    // the alert tells the reason.
    EXPECT_EQ(model->importCurl("curl https://a.test"), std::nullopt);
    ASSERT_TRUE(model->alert() && model->alert()->action);
    EXPECT_EQ(model->alert()->title, "\u201CFixture Bru\u201D is a .bru collection");
    EXPECT_EQ(workspace.collection().allRequests().size(), requests);
}

TEST_F(ConversionFixture, APasteWithNoCollectionMakesOne)
{
    // Answers the chooser for a new folder, which the test before this one leaves cancelled; with
    // it the paste goes on into the collection just made.
    harness.dialogs->nextFolder = harness.home / "Fresh";
    EXPECT_EQ(model->importCurl("curl https://a.test/ping"), std::nullopt);
    ASSERT_EQ(model->workspaces().size(), 1u);
    const auto selected = model->selectedRequest();
    ASSERT_TRUE(selected);
    EXPECT_EQ(selected->second.url, "https://a.test/ping");
    EXPECT_EQ(selected->second.seq, 1.0);
}

TEST_F(ConversionFixture, RelinkingReplacesEveryUseOfTheOldFileAndClearsTheNote)
{
    makeCollection(harness.home / "api", "API", { { "upload.yml", "http://a.test/upload" } });
    fs::create_directories(harness.home / "api" / "assets");
    // The new file lies inside the collection, so the request should name it relative to the root.
    writeFileAtomically(harness.home / "api" / "assets" / "new.png", "png");
    Workspace& workspace = open(harness.home / "api");
    APIRequest request = model->request("upload.yml", workspace);
    request.body.mode = Body::Mode::file;
    // The old path appears once among the body's files and in two multipart fields, next to
    // keep.png, which must survive. Replacing just the first match would leave uses behind.
    request.body.files = { FileVariant("/gone/old.png", "image/png", true), FileVariant("keep.png", "image/png") };
    request.body.multipart = { MultipartField("photos", "", { "keep.png", "/gone/old.png" }, true),
        MultipartField("more", "", { "/gone/old.png" }, true) };
    model->updateRequest(request, workspace);
    // Puts the old path into the file on disk, so that the later check for its absence there means
    // something.
    model->saveRequest("upload.yml", workspace, true);
    RunState& state = model->runState("upload.yml", workspace);
    // Set by hand to stand for a send that failed on the old file; relinking is expected to clear
    // both fields.
    state.error = "Couldn\u2019t read the file.";
    state.unreadableFile = "/gone/old.png";

    // Cancelled: nothing changes.
    model->relinkFile("/gone/old.png", "upload.yml", workspace);
    EXPECT_EQ(model->request("upload.yml", workspace).body, request.body);
    // The note has to stay after a cancelled choice, since the file still cannot be read.
    EXPECT_TRUE(state.unreadableFile);

    harness.dialogs->nextFile = harness.home / "api" / "assets" / "new.png";
    model->relinkFile("/gone/old.png", "upload.yml", workspace);
    const APIRequest relinked = model->request("upload.yml", workspace);
    EXPECT_EQ(relinked.body.files.at(0).path, "assets/new.png");
    EXPECT_EQ(relinked.body.files.at(1).path, "keep.png");
    EXPECT_EQ(relinked.body.multipart.at(0).files, (std::vector<std::string> { "keep.png", "assets/new.png" }));
    EXPECT_EQ(relinked.body.multipart.at(1).files, std::vector<std::string> { "assets/new.png" });
    EXPECT_FALSE(contains(fileText(harness.home / "api" / "upload.yml"), "/gone/old.png"));
    // Relinking writes the request at once: the file has the new path already and no delayed save
    // is waiting.
    EXPECT_FALSE(model->hasPendingSave("upload.yml", workspace));
    EXPECT_FALSE(state.error);
    EXPECT_FALSE(state.unreadableFile);
}

TEST_F(ConversionFixture, RelinkingInAReadOnlyCollectionIsRefused)
{
    Workspace& workspace = open(bruCollection(harness.home.path(), {}));
    // A file is ready to be chosen, so if the panel were opened by mistake the relinking could go
    // ahead. The last check shows that the refusal comes before the panel.
    harness.dialogs->nextFile = harness.home / "api-bru" / "bruno.json";
    model->relinkFile("files/report.pdf", "Bodies/File.bru", workspace);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "\u201CFixture Bru\u201D is a .bru collection");
    EXPECT_TRUE(harness.dialogs->filePanels.empty());
}

TEST(CollectionFilePicker, KeepsInsideFilesRelativeAndCopiesOrRemembersOutsideOnes)
{
    vellumbry::testing::TempDir home;
    const fs::path root = home / "api";
    fs::create_directories(root / "assets");
    fs::create_directories(root / "files");
    // The name begins with "api", the name of the root beside it. A comparison of plain text
    // prefixes would take files in here for files of the collection.
    fs::create_directories(home / "api-old");
    fs::create_directories(home / "elsewhere");
    // Differs from the chosen report.pdf only in case. The expected "report 2.pdf" shows that such
    // a name counts as taken, also where the file system would keep the two apart.
    writeFileAtomically(root / "files" / "Report.pdf", "old");
    // Each file contains its own name, so a copy can be matched with its source even after it was
    // renamed.
    for (const char* name : { "report.pdf", "archive.tar.gz", "LICENSE", "a:b?.txt" })
        writeFileAtomically(home / "elsewhere" / name, name);
    writeFileAtomically(home / "api-old" / "x.txt", "x");

    // Answer 0 copies the file into "files", 1 keeps it where it is under its full path, and 2 or
    // no answer gives the choice up. The order matters because the cases share one root: the first
    // copy of report.pdf takes number 2, so the second gets 3.
    const struct {
        fs::path chosen;
        std::optional<std::size_t> answer; // to the question whether to copy the file
        std::optional<std::string> expected;
    } cases[] = {
        { root / "assets" / "logo.png", std::nullopt, "assets/logo.png" },
        { root / "files" / ".." / "assets" / "logo.png", std::nullopt, "assets/logo.png" },
        { home / "elsewhere" / "report.pdf", 0, "files/report 2.pdf" },
        { home / "elsewhere" / "report.pdf", 0, "files/report 3.pdf" },
        { home / "elsewhere" / "archive.tar.gz", 0, "files/archive.tar.gz" },
        { home / "elsewhere" / "LICENSE", 0, "files/LICENSE" },
        { home / "elsewhere" / "a:b?.txt", 0, "files/a-b-.txt" },
        { home / "api-old" / "x.txt", 1, (home / "api-old" / "x.txt").string() },
        { home / "elsewhere" / "LICENSE", 2, std::nullopt },
        { home / "elsewhere" / "LICENSE", std::nullopt, std::nullopt },
    };
    Settings settings(home / "settings.json");
    Library library(settings);
    for (const auto& example : cases) {
        SCOPED_TRACE(example.chosen.string());
        // Fresh dialogs for each case keep the answer and the list of panels from carrying over.
        FakeDialogs dialogs;
        dialogs.nextFile = example.chosen;
        dialogs.askAnswer = example.answer;
        EXPECT_EQ(pickFileForCollection(root, dialogs, library), example.expected);
        ASSERT_EQ(dialogs.filePanels.size(), 1u);
        EXPECT_EQ(dialogs.filePanels[0].startingFolder, root);
        if (example.expected && example.expected->starts_with("files/")) {
            // Reached only for files copied in; the content must be that of the file chosen,
            // whatever name the copy got.
            EXPECT_EQ(fileText(root / *example.expected), example.chosen.filename().string());
        }
    }
    // The file that was there first has not been overwritten by the copies.
    EXPECT_EQ(fileText(root / "files" / "Report.pdf"), "old");
    const QJsonObject bookmarks = settings.value("fileBookmarks").toObject();
    // Just the file used in place is remembered, under its full path. Those inside the collection
    // and those copied into it need no entry.
    EXPECT_EQ(bookmarks.keys(), QStringList { QString::fromStdString((home / "api-old" / "x.txt").string()) });
    // With no file set the panel returns nothing, which must give no path and ask no further
    // question.
    FakeDialogs cancelled;
    EXPECT_EQ(pickFileForCollection(root, cancelled, library), std::nullopt);
}

TEST_F(ConversionFixture, ChoosingAnMCPServerFolderOpensTheBundleExport)
{
    // The first call finds no folder in the fake dialogs and stands for a cancelled panel, which
    // must not open the sheet.
    model->chooseMCPBundleFolder();
    EXPECT_FALSE(model->sheet());
    harness.dialogs->nextFolder = harness.home / "server";
    model->chooseMCPBundleFolder();
    ASSERT_TRUE(model->sheet());
    EXPECT_EQ(*model->sheet(), Sheet { Sheet::MCPBExport { harness.home / "server" } });
    EXPECT_EQ(harness.dialogs->panels.back().prompt, "Choose");
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {
namespace {

// "/hop/N" sends the client on to "/hop/N-1" until "/hop/0" answers; every request it meets
// is kept as its method and target.
struct RedirectChain {
    std::mutex mutex; // guards seen, filled on the server's connection threads
    std::vector<std::string> seen;
    // Declared last, so it is built after the mutex and the list that its handler uses, and
    // destroyed before them.
    vellumbry::testing::TestHTTPServer server { [this](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        const auto& request = exchange.request;
        {
            const std::lock_guard lock(mutex);
            seen.push_back(request.method + " " + request.target);
        }
        // The number after the last slash is the count of redirects left: "/hop/2" leads to
        // "/hop/1", then to "/hop/0", which answers with 200. A client that follows them all makes
        // three requests.
        const int left = std::stoi(request.target.substr(request.target.rfind('/') + 1));
        if (left == 0) {
            exchange.respond(200, {}, "end");
            return;
        }
        exchange.respond(302, { { "Location", "/hop/" + std::to_string(left - 1) } });
    } };

    // Hands out the record and leaves it empty, so that the next sender starts from nothing.
    std::vector<std::string> take()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(seen, {});
    }
};

// Asks the shell to run the program for its version; a program that is not installed gives a
// status other than 0.
bool available(const std::string& program)
{
    return std::system((program + " --version >/dev/null 2>&1").c_str()) == 0;
}

} // namespace

// What a copied command asks of the server, run by its own program, is what the request asks:
// the same hops, stopping at the same limit, a POST turned into a GET by a 302 as the request does.
TEST_F(ConversionFixture, CopiesFollowRedirectsExactlyAsTheRequestDoes)
{
    ASSERT_TRUE(available("curl"));
    ASSERT_TRUE(available("http")) << "HTTPie is missing: scripts/setup.sh installs it";
    RedirectChain chain;
    makeCollection(harness.home / "api", "API", { { "a.yml", "" } });
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    ASSERT_NE(workspace, nullptr);
    struct Case {
        std::string label;
        std::string method;
        int hops;
        bool follow;
        int limit;
    };
    // The first case needs exactly as many redirects as it may follow, the second needs 4 with a
    // limit of 2 and so has to stop on the way.
    const Case cases[] = {
        { "within the limit", "GET", 2, true, 2 },
        { "beyond the limit", "GET", 4, true, 2 },
        { "not following", "GET", 2, false, 5 },
        { "a POST after a 302", "POST", 1, true, 5 },
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.label);
        APIRequest request = model->request("a.yml", *workspace);
        request.method = entry.method;
        request.url = chain.server.url("/hop/" + std::to_string(entry.hops));
        request.settings.followRedirects = entry.follow;
        request.settings.maxRedirects = entry.limit;
        // The body stays in the model's request for later rounds, because each round starts from
        // the request as last updated. The POST case therefore comes last.
        if (entry.method == "POST") {
            request.body.mode = Body::Mode::text;
            request.body.raw = "payload";
        }
        model->updateRequest(request, *workspace);

        model->send("a.yml", *workspace);
        RunState& state = model->runState("a.yml", *workspace);
        // Waits for the end of the send but asks for no success: beyond the limit it may end with
        // an error, and only what reached the server counts.
        ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
        // Also empties the record, so the commands below are compared with the app's requests and
        // not added to them.
        const std::vector<std::string> sent = chain.take();
        ASSERT_FALSE(sent.empty());

        harness.desktop->copied.clear();
        model->copyAsCurl(model->request("a.yml", *workspace), *workspace);
        model->copySnippet(model->request("a.yml", *workspace), SnippetLanguage::httpie, *workspace);
        ASSERT_EQ(harness.desktop->copied.size(), 2u);
        for (const std::string& command : harness.desktop->copied) {
            // The exit status is left unchecked, as a command stopped by its redirect limit may
            // report a failure; the record of the server decides.
            std::system((command + " >/dev/null 2>&1").c_str());
            EXPECT_EQ(chain.take(), sent) << command;
        }
    }
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {
namespace {

// Two servers on the loopback, two origins: "/away" on the first sends the client on to the
// second. Every request either meets is kept.
struct TwoOrigins {
    struct Seen {
        int server = 0;
        std::string method;
        std::string target;
        std::map<std::string, std::string> headers; // lower-cased names, repeated ones joined
        std::string body;
    };
    std::mutex mutex; // guards seen, filled on the servers' connection threads
    std::vector<Seen> seen;

    void keep(int server, const vellumbry::testing::TestHTTPServer::Request& request)
    {
        Seen kept { server, request.method, request.target, {}, request.body };
        for (const auto& [name, value] : request.headers) {
            // Names are lower-cased so that repeats in different case meet in one entry: "Accept:
            // a" and "accept: b" become "accept" with "a, b".
            std::string& joined = kept.headers[text::lowercased(name)];
            joined += (joined.empty() ? "" : ", ") + value;
        }
        // The copy is built before the lock is taken, so connection threads wait for each other
        // only during the append.
        const std::lock_guard lock(mutex);
        seen.push_back(std::move(kept));
    }
    std::vector<Seen> take()
    {
        const std::lock_guard lock(mutex);
        return std::exchange(seen, {});
    }

    // Must stand before "first", whose handler asks it for its address. Being built earlier it is
    // also destroyed later, so that handler never outlives it.
    vellumbry::testing::TestHTTPServer other { [this](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        keep(2, exchange.request);
        exchange.respond(200, {}, "landed");
    } };
    vellumbry::testing::TestHTTPServer first { [this](vellumbry::testing::TestHTTPServer::Exchange& exchange) {
        keep(1, exchange.request);
        if (exchange.request.target == "/away") {
            exchange.respond(302, { { "Location", other.url("/landed") } });
            return;
        }
        exchange.respond(200, {}, "ok");
    } };
};

// What the sender adds of its own accord, whoever it is.
bool isSendersOwn(const std::string& name)
{
    // Compared in lower case, the form in which keep() stores the names. These headers differ from
    // program to program and say nothing about the copied request.
    return name == "host" || name == "user-agent" || name == "accept-encoding" || name == "connection"
        || name == "content-length" || name == "expect";
}

} // namespace

// Each copy, run by its own program, asks of the servers nothing the app did not ask: the same
// file sent as the body, no Authorization where an empty token left it out, the same Accept, and
// a secret header never carried to the other origin a redirect leads to.
TEST_F(ConversionFixture, CopiesSendNothingTheAppDidNotSend)
{
    ASSERT_TRUE(available("curl"));
    ASSERT_TRUE(available("http")) << "HTTPie is missing: scripts/setup.sh installs it";
    ASSERT_EQ(std::system("python3 -c 'import requests' >/dev/null 2>&1"), 0) << "python3 with requests is missing";
    TwoOrigins servers;

    const fs::path folder = harness.home / "copies";
    fs::create_directories(folder / "files");
    std::string blob;
    // As 7 and 256 have no common factor, 256 steps give every byte value once, and 1024 give each
    // four times. The upload thus contains zero bytes and line breaks, which a text-based copy
    // could damage.
    for (int index = 0; index < 1024; ++index)
        blob.push_back(static_cast<char>((index * 7) % 256));
    writeFileAtomically(folder / "files" / "blob.bin", blob);

    APIRequest upload("upload.yml", "upload", RequestKind::http, "POST", servers.first.url("/upload"));
    upload.body.mode = Body::Mode::file;
    upload.body.files = { FileVariant("files/blob.bin", "", true) };
    APIRequest key("key.yml", "key", RequestKind::http, "GET", servers.first.url("/away"));
    // A header that a client has no general reason to hold back at another origin, unlike
    // Authorization in the next request.
    key.headers = { KeyValue("X-Api-Key", "literal-key") };
    // Authorization alone: every peer drops it at another origin itself, so the copies follow.
    APIRequest bearer("bearer.yml", "bearer", RequestKind::http, "GET", servers.first.url("/away"));
    bearer.headers = { KeyValue("Authorization", "Bearer literal-token") };
    APIRequest json("json.yml", "json", RequestKind::http, "POST", servers.first.url("/json"));
    json.body = Body::json("{\"a\": 1}");
    Variable token;
    token.name = "token";
    // Secret and stored nowhere, so the default Bearer auth below has an empty token. Requests
    // without their own Authorization must then go out without that header, and so must their
    // copies.
    token.secret = true;
    APICollection collection("Copies", { CollectionItem(upload), CollectionItem(key), CollectionItem(bearer), CollectionItem(json) },
        { APIEnvironment("Local.yml", "Local", std::nullopt, { token }) });
    collection.defaults.auth = Auth::bearer("{{token}}");
    CollectionFiles::save(collection, folder);
    Workspace& workspace = open(folder);
    workspace.setEnvironmentID("Local.yml");

    for (const std::string id : { "upload.yml", "key.yml", "bearer.yml", "json.yml" }) {
        SCOPED_TRACE(id);
        model->send(id, workspace);
        RunState& state = model->runState(id, workspace);
        ASSERT_TRUE(pumpUntil([&] { return !state.running; }));
        // Here, unlike in the redirect test above, the app's own send has to succeed before its
        // record is used as the measure.
        ASSERT_FALSE(state.error) << *state.error;
        const std::vector<TwoOrigins::Seen> sent = servers.take();
        ASSERT_FALSE(sent.empty());

        harness.desktop->copied.clear();
        const APIRequest request = model->request(id, workspace);
        // The order of these three calls fixes the places in the copied list: 0 for curl, 1 for
        // Python and 2 for HTTPie.
        model->copyAsCurl(request, workspace);
        model->copySnippet(request, SnippetLanguage::python, workspace);
        model->copySnippet(request, SnippetLanguage::httpie, workspace);
        ASSERT_EQ(harness.desktop->copied.size(), 3u);
        // The Python copy is a program and not a shell command, so it is put in a file for python3
        // to run.
        writeFileAtomically(harness.home / "snippet.py", harness.desktop->copied[1]);
        const std::string commands[] = { harness.desktop->copied[0],
            "python3 '" + (harness.home / "snippet.py").string() + "'", harness.desktop->copied[2] };
        for (const std::string& command : commands) {
            SCOPED_TRACE(command);
            // Runs from the root folder, so a copy that named the uploaded file relative to the
            // collection would not find it.
            ASSERT_EQ(std::system(("cd / && " + command + " >/dev/null 2>&1").c_str()), 0);
            const std::vector<TwoOrigins::Seen> copied = servers.take();
            ASSERT_FALSE(copied.empty());
            // Goes through the hops of the copy, not those of the app: a copy may stop before the
            // redirect, but it may not make a request that the app did not make.
            for (std::size_t hop = 0; hop < copied.size(); ++hop) {
                // Must be an assertion that ends the test, since sent[hop] is read right after it.
                ASSERT_LT(hop, sent.size());
                EXPECT_EQ(copied[hop].server, sent[hop].server);
                EXPECT_EQ(copied[hop].method, sent[hop].method);
                EXPECT_EQ(copied[hop].target, sent[hop].target);
                EXPECT_EQ(copied[hop].body, sent[hop].body);
                // Checks one direction: whatever the copy sent must also have come from the app
                // with the same value. A header that just the app sent is no failure.
                for (const auto& [name, value] : copied[hop].headers) {
                    if (isSendersOwn(name))
                        continue;
                    const auto appSent = sent[hop].headers.find(name);
                    // Names and values must both agree, so a secret header carried to the second
                    // server fails here when the app had dropped it on that hop.
                    EXPECT_TRUE(appSent != sent[hop].headers.end() && appSent->second == value)
                        << name << ": " << value << " (the app sent "
                        << (appSent == sent[hop].headers.end() ? "none" : appSent->second) << ")";
                }
            }
        }
    }
}

} // namespace vellumbry::app::testing
