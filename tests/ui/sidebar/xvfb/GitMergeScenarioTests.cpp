#include "support/AppProcess.h"
#include "support/GitRepository.h"
#include "support/RecordingServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"

#include "base/UUID.h"
#include "building/KeyringSecretStore.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QJsonObject>

#include <csignal>
#include <fstream>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::commitAll;
using vellumbry::testing::git;
namespace fs = std::filesystem;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

const std::string teamHeader = "  headers:\n    - name: X-Team\n      value: platform\n";

// A collection of one request, Users (a GET of `base`/users), in a Git repository on "main".
void makeRepository(const fs::path& api, const std::string& base)
{
    fs::create_directories(api);
    git(api, { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main") });
    writeFile(api / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Team API\n");
    writeFile(api / "Users.yml", requestFile("Users", 1, "GET", base + "/users"));
    commitAll(api, "main");
}

void typeAtTheEndOfTheURL(const AppProcess& app, const QString& text)
{
    app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    XdoTool::type(text);
}

// The app's question (its alerts are titled with the app's name), drawn. The main window is
// titled so too for a moment while its request screen is made anew.
std::string question(const AppProcess& app)
{
    std::string alert;
    waitFor(
        [&] {
            for (const std::string& window : app.windowsNamed(QStringLiteral("^Vellumbry$"))) {
                if (window != app.window())
                    alert = window;
            }
            return !alert.empty();
        },
        patience);
    EXPECT_FALSE(alert.empty()) << "no question came";
    if (!alert.empty()) {
        EXPECT_TRUE(XWindows::still(alert, patience));
    }
    return alert;
}

// A question about an edit is answered on purpose: the focus rests on its text, and Tab takes its
// buttons left to right (the user's own version, then "Keep the File’s Version").
void choose(const std::string& alert, int tabs, const QString& screenshot)
{
    XWindows::focus(alert);
    for (int tab = 0; tab < tabs; ++tab)
        XdoTool::key({ QStringLiteral("Tab") });
    XWindows::screenshot(alert, screenshot);
    XdoTool::key({ QStringLiteral("space") });
}

// The server's address without the last "/": requests' URLs go on from it.
std::string baseURL(vellumbry::testing::RecordingServer& server)
{
    std::string base = server.url("/");
    base.pop_back();
    return base;
}

// Waits until the server got a request for `target`; every target it got goes into `sent`.
bool received(vellumbry::testing::RecordingServer& server, const std::string& target, std::vector<std::string>& sent)
{
    return waitFor(
        [&] {
            for (const auto& request : server.takeReceived())
                sent.push_back(request.target);
            return std::find(sent.begin(), sent.end(), target) != sent.end();
        },
        patience);
}

// What the URL field of the shown request holds, copied as a person copies it.
std::string shownURL(const AppProcess& app)
{
    QString shown;
    waitFor(
        [&] {
            QGuiApplication::clipboard()->clear();
            app.key({ QStringLiteral("ctrl+l"), QStringLiteral("ctrl+c") });
            shown = QGuiApplication::clipboard()->text();
            return !shown.isEmpty();
        },
        patience);
    return shown.toStdString();
}

// As a script that keeps timestamps writes: the same file (inode), the same size, the
// modification time put back.
void rewriteKeepingTimes(const fs::path& file, const std::string& text)
{
    const std::optional<FileIdentity> before = fileIdentity(file);
    ASSERT_TRUE(before);
    ASSERT_EQ(text.size(), before->size);
    const auto modified = fs::last_write_time(file);
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << text;
    }
    fs::last_write_time(file, modified);
    const std::optional<FileIdentity> after = fileIdentity(file);
    ASSERT_TRUE(after);
    ASSERT_EQ(after->inode, before->inode);
    ASSERT_EQ(after->size, before->size);
    ASSERT_EQ(after->modified, before->modified);
}

// Users with a bearer token: `token` as the file writes it.
std::string usersWithToken(const std::string& base, const std::string& token)
{
    return requestFile("Users", 1, "GET", base + "/users", "  auth:\n    type: bearer\n    token: " + token + "\n");
}

// Users holds `onMain` on "main" and `onBranch` on `branch`, each committed; "main" is checked out.
void commitUsers(const fs::path& api, const std::string& onMain, const QString& branch, const std::string& onBranch)
{
    writeFile(api / "Users.yml", onMain);
    commitAll(api, "Users on main");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), branch });
    writeFile(api / "Users.yml", onBranch);
    commitAll(api, "Users on the branch");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
}

// The app remembers the collection with its keyring scope of its own, as after a first start.
std::string rememberWithKeyringScope(AppProcess& app, const fs::path& api)
{
    const std::string scope = "git-merge-" + UUID::random().text();
    app.writeSettings(
        QJsonObject { { QStringLiteral("collectionIDs"),
            QJsonObject { { QString::fromStdString(fs::canonical(api).string()), QString::fromStdString(scope) } } } },
        { api });
    return scope;
}

// Starts the app on Users and types over what its Auth ▸ Token holds, the focus staying in the
// field: from the URL, Tab past Send and three tabs to Auth, chosen, then past the other tabs and
// the kind of auth.
void typeOverTheToken(AppProcess& app, const QString& text)
{
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));
    QStringList keys { QStringLiteral("ctrl+l") };
    for (int stop = 0; stop < 5; ++stop)
        keys << QStringLiteral("Tab");
    keys << QStringLiteral("space");
    for (int stop = 0; stop < 7; ++stop)
        keys << QStringLiteral("Tab");
    app.key(keys);
    app.key({ QStringLiteral("ctrl+a") });
    XdoTool::type(text);
}

// Sends the shown request and gives the Authorization header the server received.
std::string sentAuthorization(const AppProcess& app, vellumbry::testing::RecordingServer& server)
{
    app.key({ QStringLiteral("ctrl+Return") });
    std::string authorization;
    waitFor(
        [&] {
            for (const auto& request : server.takeReceived())
                authorization = request.header("Authorization");
            return !authorization.empty();
        },
        patience);
    return authorization;
}

} // namespace

// A token typed over the keyring's belongs to its edit until the edit is saved: the pause stores
// it under the name the file keeps, but when a teammate's pull changes the token's text too and the
// user gives the edit up ("Keep the File’s Version"), the keyring holds its own value again, the
// file stays as Git left it, and the file's token is what is sent.
TEST(GitMergeScenario, aTokenTypedOverTheKeyringsIsGivenUpWithItsEdit)
{
    vellumbry::testing::RecordingServer server;
    const std::string base = baseURL(server);
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    makeRepository(api, base);
    // The teammate writes the token's name with spaces: the same secret, another text.
    const std::string theirs = usersWithToken(base, "\"{{ token2 }}\"");
    commitUsers(api, usersWithToken(base, "\"{{token2}}\""), QStringLiteral("feature"), theirs);
    const std::string scope = rememberWithKeyringScope(app, api);
    KeyringSecretStore keyring;
    keyring.set("REAL-KR-1", "token2", scope);

    typeOverTheToken(app, QStringLiteral("MINE-TYPED-2"));
    // The pause stores the typed token under the name the file keeps; the file does not change.
    ASSERT_TRUE(waitFor([&] { return keyring.get("token2", scope) == "MINE-TYPED-2"; }, patience));
    EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), "");

    git(api, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("feature") });
    ASSERT_EQ(fileText(api / "Users.yml"), theirs);
    const std::string alert = question(app);
    ASSERT_FALSE(alert.empty());
    XWindows::screenshot(alert, QStringLiteral("git-merge-typed-token-question"));
    EXPECT_EQ(keyring.get("token2", scope), "REAL-KR-1");
    choose(alert, 2, QStringLiteral("git-merge-typed-token-files-version"));
    ASSERT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Vellumbry$")).empty(); }, patience));

    EXPECT_EQ(sentAuthorization(app, server), "Bearer REAL-KR-1");
    EXPECT_EQ(keyring.get("token2", scope), "REAL-KR-1");
    EXPECT_EQ(fileText(api / "Users.yml"), theirs);
    EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), "");
    EXPECT_EQ(app.stop(SIGTERM), 0);
    keyring.set(std::nullopt, "token2", scope);
}

// A teammate's file with a literal token, edited, then given back by `git stash`: the app shows and
// sends the file as Git left it and never writes it back, neither while its question waits nor
// after "Keep the File’s Version", so Git's next merge goes through.
TEST(GitMergeScenario, aFileGitStashGaveBackIsNeverWrittenBackUnasked)
{
    vellumbry::testing::RecordingServer server;
    const std::string base = baseURL(server);
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    makeRepository(api, base);
    const std::string theirs = usersWithToken(base, "TOK-THEIRS-999");
    std::string later = theirs;
    later.replace(later.find("/users"), 6, "/v2/users");
    commitUsers(api, theirs, QStringLiteral("later"), later);
    const std::string scope = rememberWithKeyringScope(app, api);
    KeyringSecretStore keyring;

    typeOverTheToken(app, QStringLiteral("MINE-TYPED-3"));
    // The pause writes the edit with the typed token's name.
    ASSERT_TRUE(
        waitFor([&] { return fileText(api / "Users.yml").find("TOK-THEIRS-999") == std::string::npos; }, patience))
        << fileText(api / "Users.yml");

    git(api, { QStringLiteral("stash"), QStringLiteral("-q") });
    ASSERT_EQ(fileText(api / "Users.yml"), theirs);
    const std::string alert = question(app);
    ASSERT_FALSE(alert.empty());
    XWindows::screenshot(alert, QStringLiteral("git-stash-question"));
    EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), "");
    choose(alert, 2, QStringLiteral("git-stash-files-version"));
    ASSERT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Vellumbry$")).empty(); }, patience));

    EXPECT_EQ(sentAuthorization(app, server), "Bearer TOK-THEIRS-999");
    EXPECT_EQ(fileText(api / "Users.yml"), theirs);
    EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), "");
    // The typed token went with its edit; no literal of the file's was moved.
    EXPECT_TRUE(keyring.names(scope).empty()) << ::testing::PrintToString(keyring.names(scope));
    git(api, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("later") });
    EXPECT_EQ(fileText(api / "Users.yml"), later);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A teammate's commit changes the URL and adds a header while the user types into the URL: the
// question names the URL with both values; Return and Escape, typed as it comes up, answer
// nothing; "Keep My Version", chosen, writes the typed URL with the teammate's header, which the
// user never touched.
TEST(GitMergeScenario, keepMyVersionKeepsTheTeammatesHeaderAndTheTypedURL)
{
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    const std::string base = "http://127.0.0.1:9";
    makeRepository(api, base);
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature") });
    writeFile(api / "Users.yml", requestFile("Users", 1, "GET", base + "/v2/users", teamHeader));
    commitAll(api, "the teammate's change");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    app.writeSettings({}, { api });

    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));

    typeAtTheEndOfTheURL(app, QStringLiteral("/x"));
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature") });
    const std::string alert = question(app);
    ASSERT_FALSE(alert.empty());
    XWindows::screenshot(alert, QStringLiteral("git-merge-question"));
    // Nothing is written while the question waits.
    EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), "");

    // The Return meant for the URL, and an Escape, arrive as the question comes up.
    XWindows::focus(alert);
    XdoTool::key({ QStringLiteral("Return"), QStringLiteral("Escape") });
    choose(alert, 1, QStringLiteral("git-merge-question-keep-mine"));
    ASSERT_TRUE(waitFor(
        [&] { return fileText(api / "Users.yml").find("/users/x") != std::string::npos; }, patience))
        << fileText(api / "Users.yml");
    const auto [removed, added] = changedLines(api);
    EXPECT_EQ(removed, std::vector<std::string> { "  url: " + base + "/v2/users" });
    EXPECT_EQ(added, std::vector<std::string> { "  url: " + base + "/users/x" });
    EXPECT_NE(fileText(api / "Users.yml").find("X-Team"), std::string::npos);
    XWindows::screenshot(app.window(), QStringLiteral("git-merge-kept-mine"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A script that rewrites the request with the same size and puts the modification time back: the
// app shows and sends it; with an edit of the URL waiting, "Keep the File’s Version" shows and
// sends the file's version, not the edit given up.
TEST(GitMergeScenario, aRewriteThatKeepsItsTimesIsShownAndTheFilesVersionIsSent)
{
    vellumbry::testing::RecordingServer server;
    const std::string base = baseURL(server);
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    makeRepository(api, base);
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));

    std::vector<std::string> sent;
    const auto sends = [&](const std::string& target) {
        app.key({ QStringLiteral("ctrl+Return") });
        return received(server, target, sent);
    };

    rewriteKeepingTimes(api / "Users.yml", requestFile("Userz", 1, "GET", base + "/userz"));
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Userz \u2014 Team API"), patience));
    EXPECT_TRUE(sends("/userz")) << ::testing::PrintToString(sent);

    // The app held still while the keys and the rewrite reach it, so that it takes up the keys
    // first, as they came, on a busy machine too.
    app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    ::kill(static_cast<pid_t>(app.pid()), SIGSTOP);
    XdoTool::type(QStringLiteral("/mine"));
    rewriteKeepingTimes(api / "Users.yml", requestFile("Usery", 1, "GET", base + "/usery"));
    ::kill(static_cast<pid_t>(app.pid()), SIGCONT);
    const std::string alert = question(app);
    ASSERT_FALSE(alert.empty());
    XWindows::screenshot(alert, QStringLiteral("git-merge-rewrite-question"));
    choose(alert, 2, QStringLiteral("git-merge-rewrite-files-version-chosen"));
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Usery \u2014 Team API"), patience));
    EXPECT_TRUE(sends("/usery")) << ::testing::PrintToString(sent);
    XWindows::screenshot(app.window(), QStringLiteral("git-merge-rewrite-files-version"));
    EXPECT_EQ(std::count_if(sent.begin(), sent.end(), [](const std::string& target) { return target.ends_with("/mine"); }), 0)
        << ::testing::PrintToString(sent);
    EXPECT_EQ(fileText(api / "Users.yml"), requestFile("Usery", 1, "GET", base + "/usery"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// A pull that leaves conflict markers in opencollection.yml while a request's URL is being typed:
// the typed edit goes aside with its question at once; chosen, it is written into its own file;
// the editor is read-only until the root file reads, so keys typed meanwhile change nothing, and
// what it shows is what is sent.
TEST(GitMergeScenario, aConflictArrivingWhileARequestIsEditedKeepsTheEditAsideAndTheEditorReadOnly)
{
    vellumbry::testing::RecordingServer server;
    const std::string base = baseURL(server);
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    makeRepository(api, base);
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("other") });
    writeFile(api / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Other API\n");
    commitAll(api, "other");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    writeFile(api / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Main API\n");
    commitAll(api, "main again");
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Main API"), patience)) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));

    // The app held still while the keys and the pull reach it, so that it takes the keys first.
    app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    ::kill(static_cast<pid_t>(app.pid()), SIGSTOP);
    XdoTool::type(QStringLiteral("/mine"));
    git(api, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("other") });
    ::kill(static_cast<pid_t>(app.pid()), SIGCONT);
    ASSERT_NE(fileText(api / "opencollection.yml").find("<<<<<<<"), std::string::npos);
    const std::string alert = question(app);
    ASSERT_FALSE(alert.empty());
    XWindows::screenshot(alert, QStringLiteral("git-root-conflict-question"));
    const fs::path kept = app.dataFolder() / "vellumbry" / "kept-edits.json";
    EXPECT_NE(fileText(kept).find(base + "/users/mine"), std::string::npos) << fileText(kept);
    EXPECT_EQ(fileText(api / "Users.yml"), requestFile("Users", 1, "GET", base + "/users"));

    choose(alert, 1, QStringLiteral("git-root-conflict-try-again"));
    ASSERT_TRUE(waitFor([&] { return fileText(api / "Users.yml").find("/users/mine") != std::string::npos; }, patience))
        << fileText(api / "Users.yml");
    EXPECT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Vellumbry$")).empty(); }, patience));

    // Typed while the root file does not read: nothing changes, and the send sends what is shown.
    app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    XdoTool::type(QStringLiteral("/typed-during-conflict"));
    XWindows::screenshot(app.window(), QStringLiteral("git-root-conflict-read-only"));
    EXPECT_EQ(shownURL(app), base + "/users/mine");
    app.key({ QStringLiteral("ctrl+Return") });
    std::vector<std::string> sent;
    EXPECT_TRUE(received(server, "/users/mine", sent));
    EXPECT_EQ(sent, std::vector<std::string> { "/users/mine" });
    EXPECT_EQ(fileText(api / "Users.yml").find("typed-during-conflict"), std::string::npos);
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing
