/*
 * Checks when an edited request reaches its file and what happens to secrets on the way.
 * updateRequest changes the model at once and starts a timer; when it runs out, the file is
 * written with names in place of secret literals, whose values go to the keyring. saveAll and
 * prepareToQuit then commit, which puts the names into the editor's copy as well. The harness's
 * timers only move when a test advances them, so a test has to advance by the delay or commit
 * before it looks at the file.
 */
#include "AppFakes.h"

#include "building/URLText.h"
#include "support/TestHTTPServer.h"
#include "support/WithoutRoot.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

    // The model starts empty, and open() has to run before the helpers below it are used. The
    // workspace pointer comes from the model, which is declared after the harness and so ends
    // before it.
    struct SavingFixture : ::testing::Test {
        AppHarness harness;
        std::unique_ptr<AppModel> model;
        Workspace* workspace = nullptr;

        // Returns void because ASSERT_NE needs that. A failed assertion leaves only this function,
        // not the test that called it. The files are written before the model starts.
        void open(const std::vector<std::pair<std::string, std::string>>& requests = { { "get.yml", "https://a.test" } })
        {
            makeCollection(harness.home / "api", "API", requests);
            model = harness.start();
            workspace = model->openCollection(harness.home / "api", true);
            ASSERT_NE(workspace, nullptr);
        }
        APIRequest current(const std::string& id = "get.yml") const { return model->request(id, *workspace); }
        std::string file(const std::string& id = "get.yml") const { return fileText(harness.home / "api" / id); }
        // The change is made on a copy and has no effect until updateRequest hands it back, which
        // is the path an editor's edit takes.
        void edit(const std::function<void(APIRequest&)>& change, const std::string& id = "get.yml")
        {
            APIRequest request = current(id);
            change(request);
            model->updateRequest(request, *workspace);
        }
    };

}  // namespace

TEST_F(SavingFixture, QuickEditsWriteOnceAfterTheLastPause)
{
    open();
    const std::string before = file();
    // The edits fall at 0, 200, 400, 600 and 800 ms, and the loop ends at 1000. The 699 ms below
    // lead to 1699, when nothing is written yet, and the last one to 1700: 900 ms after the last
    // edit. Each edit therefore restarts the wait, and one timer is left, not five.
    for (int index = 1; index <= 5; ++index) {
        edit([&](APIRequest& request) { request.url = "https://a.test/" + std::to_string(index); });
        harness.timers->advance(std::chrono::milliseconds(200));
    }
    EXPECT_EQ(harness.timers->pendingCount(), 1u);
    EXPECT_EQ(current().url, "https://a.test/5");  // every view sees the edit at once
    harness.timers->advance(std::chrono::milliseconds(699));
    EXPECT_EQ(file(), before);
    harness.timers->advance(std::chrono::milliseconds(1));
    EXPECT_NE(file().find("https://a.test/5"), std::string::npos);
    EXPECT_EQ(harness.timers->pendingCount(), 0u);
    EXPECT_TRUE(harness.secrets->names(workspace->secretID()).empty());
    EXPECT_FALSE(model->isUncommitted("get.yml", *workspace));
}

TEST_F(SavingFixture, AnEqualValueSchedulesNothing)
{
    open();
    // An unchanged copy must not count as an edit, or showing a request in an editor could already
    // rewrite its file.
    model->updateRequest(current(), *workspace);
    EXPECT_FALSE(model->hasPendingSave("get.yml", *workspace));
}

TEST_F(SavingFixture, APausedTokenGoesToTheKeyringAndTheEditReachesTheFile)
{
    open();
    edit([](APIRequest& request) {
        request.url = "https://a.test/v2";
        request.auth = Auth::bearer("s3cr3t-value");
    });
    harness.timers->advance(AppModel::saveDelay);

    // The pause writes the edit with the name, the value stored first; the editor keeps the literal.
    EXPECT_NE(file().find("https://a.test/v2"), std::string::npos);
    EXPECT_NE(file().find("{{token}}"), std::string::npos);
    EXPECT_EQ(file().find("s3cr3t-value"), std::string::npos);
    EXPECT_EQ(harness.secrets->get("token", workspace->secretID()), "s3cr3t-value");
    EXPECT_EQ(current().auth.token, "s3cr3t-value");
    // The file has the name while the editor has the literal, and isUncommitted reports that
    // difference until a commit ends it.
    EXPECT_TRUE(model->isUncommitted("get.yml", *workspace));
    EXPECT_FALSE(model->notice());

    // Typing on: the longer value takes the same name, no "token2".
    edit([](APIRequest& request) { request.auth = Auth::bearer("s3cr3t-value-2"); });
    harness.timers->advance(AppModel::saveDelay);
    EXPECT_EQ(harness.secrets->names(workspace->secretID()), std::vector<std::string> { "token" });
    EXPECT_EQ(harness.secrets->get("token", workspace->secretID()), "s3cr3t-value-2");

    // A crash now loses nothing: the next start reads the edit, and the value is behind the name.
    const APICollection reread = CollectionFiles::load(harness.home / "api");
    EXPECT_EQ(reread.request("get.yml")->url, "https://a.test/v2");
    EXPECT_EQ(reread.request("get.yml")->auth.token, "{{token}}");

    // The commit is the step that replaces the literal in the editor and tells the user; the
    // pauses before it did neither.
    model->saveAll();
    EXPECT_EQ(current().auth.token, "{{token}}");
    EXPECT_EQ(model->notice(), "Moved {{token}} to your keyring. Your files only have the name.");
    EXPECT_FALSE(model->isUncommitted("get.yml", *workspace));
}

TEST_F(SavingFixture, LiteralsInHeadersWithSecretNamesNeverReachTheFile)
{
    open();
    edit([](APIRequest& request) {
        // The names in the keyring come from the header names, without dashes and with a small
        // first letter: X-Client-Secret gives xClientSecret. X-Request-Id is there as the
        // counterexample and has to stay readable in the file.
        request.headers = { KeyValue("X-Client-Secret", "client-s3cr3t"), KeyValue("X-Goog-Api-Key", "AIza-g00g"),
            KeyValue("X-Request-Id", "req-7") };
    });
    model->saveAll();
    const std::string saved = file();
    for (const char* literal : { "client-s3cr3t", "AIza-g00g" })
        EXPECT_EQ(saved.find(literal), std::string::npos) << literal;
    EXPECT_NE(saved.find("{{xClientSecret}}"), std::string::npos);
    EXPECT_NE(saved.find("{{xGoogApiKey}}"), std::string::npos);
    EXPECT_NE(saved.find("req-7"), std::string::npos);
    EXPECT_EQ(harness.secrets->get("xClientSecret", workspace->secretID()), "client-s3cr3t");
    EXPECT_EQ(harness.secrets->get("xGoogApiKey", workspace->secretID()), "AIza-g00g");
}

TEST_F(SavingFixture, RemovingTheLiteralBeforeCommittingLeavesTheKeyringAlone)
{
    open();
    edit([](APIRequest& request) { request.auth = Auth::bearer("s3cr3t-value"); });
    harness.timers->advance(AppModel::saveDelay);
    // The first pause has already stored the token under a name. Once the literal is gone, that
    // entry must go as well, so the keyring ends up empty and the commit has nothing to announce.
    edit([](APIRequest& request) { request.auth = Auth::none(); });
    harness.timers->advance(AppModel::saveDelay);
    EXPECT_FALSE(model->isUncommitted("get.yml", *workspace));
    model->saveAll();
    EXPECT_TRUE(harness.secrets->names(workspace->secretID()).empty());
    EXPECT_FALSE(model->notice());
}

TEST_F(SavingFixture, QuittingCommitsAPendingEdit)
{
    open();
    edit([](APIRequest& request) { request.auth = Auth::bearer("s3cr3t-value"); });
    // No time has passed since the edit, so its save is still waiting. Quitting has to write it
    // now, because no timer fires after the app has ended.
    model->prepareToQuit();
    EXPECT_EQ(harness.secrets->get("token", workspace->secretID()), "s3cr3t-value");
    EXPECT_NE(file().find("{{token}}"), std::string::npos);
    EXPECT_EQ(harness.timers->pendingCount(), 1u);  // only the notice's timer
}

TEST(Saving, AKeyringFailureIsReportedAndTheSecretIsKept)
{
    AppHarness harness;
    // The store is exchanged before harness.start(), so the model is made with the one that fails.
    harness.secrets = std::make_shared<UnreachableSecretStore>();
    makeCollection(harness.home / "api", "API", { { "get.yml", "" } });
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(harness.home / "api", true);
    APIRequest request = model->request("get.yml", *workspace);
    request.auth = Auth::bearer("s3cr3t-value");
    model->updateRequest(request, *workspace);
    model->saveAll();

    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t store secrets in your keyring");
    EXPECT_NE(model->alert()->message.find("No keyring answers"), std::string::npos);
    EXPECT_FALSE(model->notice());
    EXPECT_EQ(model->request("get.yml", *workspace).auth.token, "s3cr3t-value");
    // The file keeps the value rather than a name that nothing stands behind.
    const std::string file = fileText(harness.home / "api" / "get.yml");
    EXPECT_NE(file.find("s3cr3t-value"), std::string::npos);
    EXPECT_EQ(file.find("{{token}}"), std::string::npos);
    // The literal is still in the editor, so the request stays marked as uncommitted.
    EXPECT_TRUE(model->isUncommitted("get.yml", *workspace));
}

TEST(Saving, ReadOnlyCollectionsAreNeverWritten)
{
    AppHarness harness;
    const auto folder = harness.home / "bru";
    std::filesystem::create_directories(folder);
    // The folder has a bruno.json and no opencollection.yml, which makes it a collection that the
    // app reads but doesn't write.
    writeFileAtomically(folder / "bruno.json", R"({"version":"1","name":"Old","type":"collection"})");
    const std::string bru = "meta {\n  name: Get\n  type: http\n  seq: 1\n}\n\nget {\n  url: https://a.test\n}\n";
    writeFileAtomically(folder / "Get.bru", bru);
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(folder, true);
    ASSERT_NE(workspace, nullptr);
    ASSERT_TRUE(workspace->isReadOnly());
    const std::string id = workspace->collection().allRequests().at(0)->id;

    APIRequest request = model->request(id, *workspace);
    request.url = "https://changed.test";
    // The edit is dropped in silence: the old URL stays and no alert appears. Creating a request,
    // further below, is refused with an alert.
    model->updateRequest(request, *workspace);
    model->saveAll();
    EXPECT_EQ(model->request(id, *workspace).url, "https://a.test");
    EXPECT_FALSE(model->alert());

    model->newRequest(RequestKind::http, workspace);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "\u201COld\u201D is a .bru collection");
    EXPECT_EQ(fileText(folder / "Get.bru"), bru);
    // Exactly bruno.json and Get.bru are left, so neither a new request nor a temporary file was
    // put beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 2);
}

// As root (as CI runs), the test runs again in a process of the user "nobody".
TEST(Saving, AFileTheUserMayNotWriteIsNeverReplacedAndTheEditIsKeptAside)
{
    // Root may write a file whatever its permissions say, so the save would succeed and the test
    // would prove nothing. The text passed on has to match this test's own name, or the other
    // process would run a different test or none.
    if (::geteuid() == 0) {
        EXPECT_TRUE(
            vellumbry::testing::passesAsNobody("Saving.AFileTheUserMayNotWriteIsNeverReplacedAndTheEditIsKeptAside"));
        return;
    }
    AppHarness harness;
    const auto folder = harness.home / "api";
    makeCollection(folder, "API", { { "Locked.yml", "https://a.test" } });
    const auto locked = folder / "Locked.yml";
    const std::string before = fileText(locked);
    namespace fs = std::filesystem;
    // Only the file loses its write permission; the folder stays writable. Renaming a new file
    // over the old one would therefore still work, and that is what a save must not do here.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    const auto model = harness.start();
    Workspace* workspace = model->openCollection(folder, true);
    ASSERT_NE(workspace, nullptr);

    APIRequest request = model->request("Locked.yml", *workspace);
    request.url = "https://changed.test";
    model->updateRequest(request, *workspace);
    harness.timers->advance(AppModel::saveDelay);
    // The edit waits aside, as one whose file changed does: the editor shows and sends what the
    // file holds, not an edit that looks saved.
    ASSERT_TRUE(pumpUntil([&] { return model->alert().has_value(); }));
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t save \u201CLocked\u201D");
    EXPECT_EQ(model->alert()->message,
        "\u201CLocked.yml\u201D is read-only, so Vellumbry didn\u2019t change it. Vellumbry shows the file\u2019s version "
        "now and kept your edit aside until you choose.");
    ASSERT_TRUE(model->alert()->action);
    EXPECT_EQ(model->alert()->action->title, "Try Again");
    EXPECT_EQ(model->alert()->dismissal->title, "Keep the File\u2019s Version");
    EXPECT_EQ(model->request("Locked.yml", *workspace).url, "https://a.test");
    ASSERT_EQ(model->keptEdits().size(), 1u);
    EXPECT_EQ(model->keptEdits()[0].mine.url, "https://changed.test");
    EXPECT_FALSE(model->hasPendingSave("Locked.yml", *workspace));

    // Trying again while the file is still read-only asks again; the file's version ends it.
    const UUID asked = model->alert()->id;
    model->answerAlert(true);
    ASSERT_TRUE(model->alert());
    // Both alerts have the same title, so only the new id shows that the user was asked a second
    // time.
    EXPECT_NE(model->alert()->id, asked);
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t save \u201CLocked\u201D");
    EXPECT_EQ(fileText(locked), before);
    // Choosing the file's version drops the edit that was kept aside, and with it the question.
    model->answerAlert(false);
    EXPECT_TRUE(model->keptEdits().empty());
    EXPECT_FALSE(model->alert());
    EXPECT_EQ(model->request("Locked.yml", *workspace).url, "https://a.test");

    // Nor is it moved by a rename.
    model->rename(Selection { workspace->id(), "request:Locked.yml" }, "Open");
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t rename it");
    EXPECT_FALSE(fs::exists(folder / "Open.yml"));
    EXPECT_EQ(fileText(locked), before);
    EXPECT_EQ(fs::status(locked).permissions() & fs::perms::all,
        fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
}

}  // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// A query value the history treats as secret is a secret on disk too: the keyring holds it as
// written, the file and the parameter rows the reference, and the send carries the same bytes.
TEST_F(SavingFixture, SecretQueryValuesGoToTheKeyringAsHeadersDo)
{
    using vellumbry::testing::TestHTTPServer;
    // The server answers with the target it received, so the body of a response shows the exact
    // bytes of the query.
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, {}, exchange.request.target);
    } };
    open({ { "get.yml", server.url("/q") } });
    // The value of sig is written with %2B, and the keyring must hold "a%2Bb", not the decoded
    // "a+b": the reference is replaced by just these characters when the request is sent. The
    // parameter page has no secret name and stays in the file.
    const std::string url = server.url("/q") + "?api_key=abc123&sig=a%2Bb&page=2";
    edit([&](APIRequest& request) {
        request.url = url;
        // The rows are derived from the same URL, so the two agree as they would after typing.
        request.params = URLText::params(url, {});
    });
    model->saveAll();

    const std::string saved = file();
    for (const char* literal : { "abc123", "a%2Bb" })
        EXPECT_EQ(saved.find(literal), std::string::npos) << literal;
    EXPECT_NE(saved.find("api_key={{apiKey}}&sig={{sig}}&page=2"), std::string::npos) << saved;
    EXPECT_EQ(harness.secrets->get("apiKey", workspace->secretID()), "abc123");
    EXPECT_EQ(harness.secrets->get("sig", workspace->secretID()), "a%2Bb");
    const APICollection reread = CollectionFiles::load(harness.home / "api");
    ASSERT_NE(reread.request("get.yml"), nullptr);
    EXPECT_EQ(reread.request("get.yml")->params,
        (std::vector<Param> { Param("api_key", "{{apiKey}}"), Param("sig", "{{sig}}"), Param("page", "2") }));

    EXPECT_EQ(sendAndWait(*model, "get.yml", *workspace), "/q?api_key=abc123&sig=a%2Bb&page=2");
}

// A password typed into the URL is a secret like the others: the pause writes the file with its
// name, the keyring holds it, the commit puts the name in the editor, and the server still gets
// the typed password. Nothing of it reaches the file, and Git.
TEST_F(SavingFixture, APasswordTypedIntoTheURLGoesToTheKeyring)
{
    using vellumbry::testing::TestHTTPServer;
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, {}, exchange.request.header("Authorization").value_or("none"));
    } };
    open({ { "get.yml", server.url("/users") } });
    const std::string typed = server.url("/users").replace(0, 7, "http://alice:PW-URL-555@");
    edit([&](APIRequest& request) { request.url = typed; });
    harness.timers->advance(AppModel::saveDelay);

    const std::string named = server.url("/users").replace(0, 7, "http://alice:{{password}}@");
    EXPECT_EQ(file().find("PW-URL-555"), std::string::npos) << file();
    EXPECT_NE(file().find(named), std::string::npos) << file();
    EXPECT_EQ(harness.secrets->get("password", workspace->secretID()), "PW-URL-555");
    EXPECT_EQ(current().url, typed);

    model->saveAll();
    EXPECT_EQ(current().url, named);
    EXPECT_EQ(model->notice(), "Moved {{password}} to your keyring. Your files only have the name.");
    EXPECT_EQ(file().find("PW-URL-555"), std::string::npos) << file();
    // The text after "Basic" is Base64 of the user, a colon and the typed password. The value has
    // thus come back from the keyring and moved from the URL into the header.
    EXPECT_EQ(sendAndWait(*model, "get.yml", *workspace), "Basic YWxpY2U6UFctVVJMLTU1NQ==");
}

} // namespace vellumbry::app::testing
