// Edits kept aside for the user's choice while the app is closed: what the kept-edits file and the
// keyring keep of them when either fails.
#include "AppFakes.h"

#include "building/MemorySecretStore.h"
#include "support/GitRepository.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>

namespace vellumbry::app::testing {
namespace {

namespace fs = std::filesystem;

// A keyring that can be made to refuse what is stored, or to give nothing of the kept edits back
// (locked, or not answering), as a desktop's keyring does.
class FallibleKeyring final : public SecretStore {
public:
    std::optional<std::string> get(const std::string& name, const std::string& scope) const override
    {
        if (keptAsideUnreadable && scope.ends_with("/kept-aside"))
            throw SecretStoreError(SecretStoreError::Kind::locked, "The keyring is locked.");
        return memory.get(name, scope);
    }
    void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override
    {
        if (refusesWrites)
            throw SecretStoreError(SecretStoreError::Kind::failed, "The keyring refused the secret.");
        memory.set(value, name, scope);
    }
    std::vector<std::string> names(const std::string& scope) const override { return memory.names(scope); }

    std::atomic<bool> refusesWrites { false };
    std::atomic<bool> keptAsideUnreadable { false };
    MemorySecretStore memory;
};

const std::string bearerToken = "  auth:\n    type: bearer\n    token: \"{{token}}\"\n";
const std::string mask = "\u2022\u2022\u2022";

// Users (a bearer token from the keyring, {{token}}) in a Git repository; the app's keyring holds
// the token.
struct KeptEditFixture : ::testing::Test {
    AppHarness harness;
    std::shared_ptr<FallibleKeyring> keyring = std::make_shared<FallibleKeyring>();
    fs::path folder = harness.home / "api";
    fs::path data = harness.home / "data";
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;

    void SetUp() override
    {
        harness.secrets = keyring;
        makeTeamRepository(folder, "https://api.test");
        writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", "https://api.test/users", bearerToken));
        vellumbry::testing::commitAll(folder, "the token from the keyring");
    }

    void open()
    {
        model = harness.start();
        workspace = model->workspaces().empty() ? model->openCollection(folder, true) : model->workspaces()[0].get();
        ASSERT_NE(workspace, nullptr);
        keyring->memory.set("REAL-TOKEN", "token", workspace->secretID());
    }
    void quit()
    {
        model->prepareToQuit();
        model.reset();
    }
    bool waitForDisk(const std::function<bool()>& condition)
    {
        return pumpUntil([&] {
            harness.timers->advance(AppModel::watchDelay);
            return condition();
        });
    }
    const APIRequest* shown(const std::string& id) const { return workspace->collection().request(id); }

    // The user types a URL and a new token into Users, a teammate's script changes its URL: the
    // edit waits aside with the question.
    void keepAnEditAside()
    {
        APIRequest users = model->request("Users.yml", *workspace);
        users.url = "https://mine.test/users";
        users.auth.token = "typed-s3cr3t";
        model->updateRequest(users, *workspace);
        writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", "https://theirs.test/users", bearerToken));
        ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
        ASSERT_EQ(model->keptEdits().size(), 1u);
    }
};

} // namespace

// The token typed into a kept edit is masked in the kept-edits file and kept in the keyring. When
// the keyring refused it at quit, or does not give it back at the next start, the mask is no
// token: the question says the secret was not kept, "Keep My Version" keeps the file's token, and
// the keyring's value stays. A record the keyring did not give back keeps its keyring entry, so
// that a later start with the keyring answering brings the typed token back.
TEST_F(KeptEditFixture, AKeptEditWhoseSecretTheKeyringDidNotKeepNeverSavesTheMask)
{
    enum class Failure { refusedAtQuit, unreadableAtStart };
    for (const Failure failure : { Failure::refusedAtQuit, Failure::unreadableAtStart }) {
        SCOPED_TRACE(failure == Failure::refusedAtQuit ? "refused at quit" : "unreadable at the next start");
        vellumbry::testing::git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f") });
        fs::remove_all(data);
        open();
        keepAnEditAside();
        keyring->refusesWrites = failure == Failure::refusedAtQuit;
        quit();
        keyring->refusesWrites = false;
        EXPECT_EQ(fileText(data / "kept-edits.json").find("typed-s3cr3t"), std::string::npos);
        keyring->keptAsideUnreadable = failure == Failure::unreadableAtStart;

        open();
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "\u201CUsers.yml\u201D changed outside Vellumbry");
        EXPECT_NE(model->alert()->message.find("Secret values of your edit weren\u2019t kept"), std::string::npos)
            << model->alert()->message;
        ASSERT_EQ(model->keptEdits().size(), 1u);
        EXPECT_EQ(model->keptEdits()[0].mine.url, "https://mine.test/users");
        EXPECT_EQ(model->keptEdits()[0].mine.auth.token, "{{token}}");

        if (failure == Failure::unreadableAtStart) {
            // Closed again unanswered, then started with the keyring answering: the typed token
            // is back, and the question says nothing of a lost secret.
            quit();
            keyring->keptAsideUnreadable = false;
            open();
            ASSERT_EQ(model->keptEdits().size(), 1u);
            EXPECT_EQ(model->keptEdits()[0].mine.auth.token, "typed-s3cr3t");
            ASSERT_TRUE(model->alert());
            EXPECT_EQ(model->alert()->message.find("weren\u2019t kept"), std::string::npos);
            quit();
            continue;
        }
        model->answerAlert(true);
        const std::string users = fileText(folder / "Users.yml");
        EXPECT_EQ(users, requestFile("Users", 1, "GET", "https://mine.test/users", bearerToken));
        EXPECT_EQ(users.find(mask), std::string::npos);
        EXPECT_EQ(keyring->memory.get("token", workspace->secretID()), "REAL-TOKEN");
        EXPECT_EQ(shown("Users.yml")->auth.token, "{{token}}");
        quit();
    }
}

// The kept-edits file is the only place an edit waits while the app is closed: one that is there
// but does not read (a FIFO, a folder, damaged JSON) is put aside whole, never over one put aside
// before, and the user is told why and where in a sentence that reads as one; the edits kept
// afterwards go into a new file.
TEST_F(KeptEditFixture, AKeptEditsFileThatDoesNotReadIsPutAsideNeverReplaced)
{
    const fs::path kept = data / "kept-edits.json";
    struct Case {
        const char* name;
        std::function<void()> make;
        fs::path aside;
        std::function<bool()> stillThere;
        std::string why;
    };
    const std::vector<Case> cases {
        { "a FIFO", [&] { ASSERT_EQ(::mkfifo(kept.c_str(), 0600), 0); }, fs::path(kept).concat(".damaged"),
            [&] { return fs::is_fifo(fs::path(kept).concat(".damaged")); }, "because it isn\u2019t a regular file." },
        { "a folder",
            [&] {
                fs::create_directories(kept);
                writeFile(kept / "mine.txt", "by hand");
            },
            fs::path(kept).concat(".damaged"),
            [&] { return fileText(fs::path(kept).concat(".damaged") / "mine.txt") == "by hand"; },
            "because it is a folder." },
        { "damaged a second time",
            [&] {
                writeFile(fs::path(kept).concat(".damaged"), "{\"first\": [");
                writeFile(kept, "{\"second\": [");
            },
            fs::path(kept).concat(".damaged-2"),
            [&] {
                return fileText(fs::path(kept).concat(".damaged")) == "{\"first\": ["
                    && fileText(fs::path(kept).concat(".damaged-2")) == "{\"second\": [";
            },
            "because it isn\u2019t the JSON Vellumbry writes there." },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        vellumbry::testing::git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f") });
        fs::remove_all(data);
        fs::create_directories(data);
        test.make();

        open();
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, "Edits kept aside couldn\u2019t be read");
        EXPECT_NE(model->alert()->message.find(
                      ", where edits wait for your choice, " + test.why + " It put the file aside as "
                      + test.aside.filename().string()),
            std::string::npos)
            << model->alert()->message;
        model->answerAlert(false);
        keepAnEditAside();
        quit();

        EXPECT_TRUE(test.stillThere());
        EXPECT_TRUE(fs::is_regular_file(kept));
        EXPECT_NE(fileText(kept).find("https://mine.test/users"), std::string::npos);
        open();
        ASSERT_EQ(model->keptEdits().size(), 1u);
        EXPECT_EQ(model->keptEdits()[0].mine.auth.token, "typed-s3cr3t");
        quit();
    }
}

// A kept-edits file that cannot be written when an edit is answered keeps naming that edit: the
// keyring keeps its secret as well, so that the question comes back whole rather than with a mask
// for a token.
TEST_F(KeptEditFixture, AKeptEditsFileThatCannotBeWrittenKeepsItsSecretsInTheKeyring)
{
    open();
    keepAnEditAside();
    quit();
    open();
    ASSERT_EQ(model->keptEdits().size(), 1u);

    // The data folder is gone and a file stands in its place: nothing can be written there.
    fs::rename(data, harness.home / "data-away");
    writeFile(data, "not a folder");
    model->answerAlert(false);
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->title, "Couldn\u2019t keep your edits aside");
    model.reset();
    fs::remove(data);
    fs::rename(harness.home / "data-away", data);

    open();
    ASSERT_EQ(model->keptEdits().size(), 1u);
    EXPECT_EQ(model->keptEdits()[0].mine.auth.token, "typed-s3cr3t");
    ASSERT_TRUE(model->alert());
    EXPECT_EQ(model->alert()->message.find("weren\u2019t kept"), std::string::npos);
}

// A password typed into the URL is kept aside as a typed token is: masked in the kept-edits file,
// the value in the keyring, and whole again at the next start.
TEST_F(KeptEditFixture, APasswordTypedIntoTheURLIsKeptAsideMasked)
{
    open();
    APIRequest users = model->request("Users.yml", *workspace);
    users.url = "https://alice:PW-URL-555@mine.test/users";
    model->updateRequest(users, *workspace);
    writeFile(folder / "Users.yml", requestFile("Users", 1, "GET", "https://theirs.test/users", bearerToken));
    ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
    quit();

    const std::string kept = fileText(data / "kept-edits.json");
    EXPECT_EQ(kept.find("PW-URL-555"), std::string::npos) << kept;
    EXPECT_NE(kept.find("https://alice:" + mask + "@mine.test/users"), std::string::npos) << kept;
    open();
    ASSERT_EQ(model->keptEdits().size(), 1u);
    EXPECT_EQ(model->keptEdits()[0].mine.url, "https://alice:PW-URL-555@mine.test/users");
    EXPECT_EQ(model->alert()->message.find("weren\u2019t kept"), std::string::npos);
}

// An edit kept aside whose typed token the keyring refused at quit comes back without it, and the
// next start says so: where the token was all the edit changed, in a notice that nothing of it is
// left; where it changed the URL too, in the question. Either way the file and the keyring stay
// as they were.
TEST_F(KeptEditFixture, AnEditWhoseSecretTheKeyringRefusedIsNeverDroppedWithoutAWord)
{
    struct Case {
        const char* name;
        bool changesTheURL;
        std::string title;
        std::string says;
    };
    const std::vector<Case> cases {
        { "only the token", false, "Your edit of \u201CUsers\u201D wasn\u2019t kept",
            "It changed only secret values, and the keyring didn\u2019t give them back" },
        { "the token and the URL", true, "\u201CUsers.yml\u201D changed outside Vellumbry",
            "Secret values of your edit weren\u2019t kept" },
    };
    // A teammate's change of the token's name puts the typed token's edit aside.
    const std::string theirs = requestFile(
        "Users", 1, "GET", "https://api.test/users", "  auth:\n    type: bearer\n    token: \"{{teamToken}}\"\n");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        vellumbry::testing::git(folder, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-f") });
        fs::remove_all(data);
        open();
        APIRequest users = model->request("Users.yml", *workspace);
        if (test.changesTheURL)
            users.url = "https://mine.test/users";
        users.auth.token = "typed-s3cr3t";
        model->updateRequest(users, *workspace);
        writeFile(folder / "Users.yml", theirs);
        ASSERT_TRUE(waitForDisk([&] { return model->alert().has_value(); }));
        keyring->refusesWrites = true;
        quit();
        keyring->refusesWrites = false;

        open();
        ASSERT_TRUE(model->alert());
        EXPECT_EQ(model->alert()->title, test.title);
        EXPECT_NE(model->alert()->message.find(test.says), std::string::npos) << model->alert()->message;
        EXPECT_NE(fileText(data / "kept-edits.json"), "{}");
        model->answerAlert(false);
        EXPECT_TRUE(model->keptEdits().empty());
        EXPECT_EQ(fileText(folder / "Users.yml"), theirs);
        EXPECT_EQ(keyring->memory.get("token", workspace->secretID()), "REAL-TOKEN");
        quit();
    }
}

} // namespace vellumbry::app::testing
