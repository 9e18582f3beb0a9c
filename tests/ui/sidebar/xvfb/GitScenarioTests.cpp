#include "support/AppProcess.h"
#include "support/GitRepository.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"

#include <gtest/gtest.h>

#include <csignal>
#include <functional>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::commitAll;
using vellumbry::testing::git;
namespace fs = std::filesystem;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// Keys typed at the end of the shown request's URL, as a person types them.
void typeAtTheEndOfTheURL(const AppProcess& app, const QString& text)
{
    app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
    XdoTool::type(text);
}

// The app held still (SIGSTOP) while keys and another program's change reach it, so that no
// save or look of its own comes between them: it takes them up in the order they came once it
// goes on.
void whileHeld(const AppProcess& app, const std::function<void()> steps)
{
    ::kill(static_cast<pid_t>(app.pid()), SIGSTOP);
    steps();
    ::kill(static_cast<pid_t>(app.pid()), SIGCONT);
}

// Where the tree's first row is in the window as the app lays it out on the test display (its
// default size and font): the first item under the collection's header.
constexpr QPoint firstRow { 100, 130 };

// A click on the tree's first row (the folder "admin"), then keys in the tree.
void inTheTree(const AppProcess& app, const QStringList& keys)
{
    XWindows::click(app.window(), firstRow);
    XdoTool::key(keys);
}

// The app's question, once it is up: its one window titled as the app (the main window is
// titled by the request it shows).
std::string waitForQuestion(const AppProcess& app)
{
    return app.waitForWindow(QStringLiteral("^Vellumbry$"), patience);
}

// Starts the app on the collection at `api` and waits until it shows the first request, admin's
// Audit, drawn.
::testing::AssertionResult startOnAudit(AppProcess& app, const fs::path& api)
{
    app.writeSettings({}, { api });
    if (!app.start())
        return ::testing::AssertionFailure() << app.errorOutput().toStdString();
    if (!app.waitForTitle(QStringLiteral("Audit \u2014 Team API"), patience))
        return ::testing::AssertionFailure() << "Audit was not shown. " << app.errorOutput().toStdString();
    if (!XWindows::drawn(app.window(), patience))
        return ::testing::AssertionFailure() << "the window was not drawn";
    return ::testing::AssertionSuccess();
}

} // namespace

// The app open on "main" while Git checks out "feature" (Users changed, Audit and its folder
// deleted, Invoices added, a request left with conflict markers), then a typed edit, a script
// changing the file, and a second typed edit: each edit is all `git diff` shows on top of what
// the others wrote.
TEST(GitScenario, aCheckoutAndASecondWriterAreReadInAndEachTypedEditChangesOnlyItsOwnLine)
{
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    makeTeamRepository(api, "http://127.0.0.1:9");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("feature") });
    writeFile(api / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Feature API\n");
    const std::string users = requestFile(
        "Users", 1, "POST", "http://127.0.0.1:9/v2/users", "  headers:\n    - name: X-Team\n      value: platform\n");
    writeFile(api / "Users.yml", users);
    fs::remove(api / "Orders.yml");
    fs::remove_all(api / "admin");
    writeFile(api / "Invoices.yml", requestFile("Invoices", 3, "GET", "http://127.0.0.1:9/invoices"));
    writeFile(api / "Ping.yml", "info:\n  name: Ping\n<<<<<<< HEAD\n  seq: 4\n=======\n  seq: 5\n>>>>>>> other\n");
    commitAll(api, "feature");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });

    // Folders come first: the first request shown is Audit.
    ASSERT_TRUE(startOnAudit(app, api));
    XWindows::screenshot(app.window(), QStringLiteral("git-before-checkout"));

    // Audit's file goes with the checkout: the app shows the first request of the new branch.
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("feature") });
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Feature API"), patience));
    EXPECT_FALSE(fs::exists(api / "admin"));
    XWindows::screenshot(app.window(), QStringLiteral("git-after-checkout"));

    typeAtTheEndOfTheURL(app, QStringLiteral("?page=2"));
    ASSERT_TRUE(waitFor([&] { return fileText(api / "Users.yml").find("?page=2") != std::string::npos; }, patience));
    EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), " M Users.yml\n");
    const auto [removed, added] = changedLines(api);
    EXPECT_EQ(removed, std::vector<std::string> { "  url: http://127.0.0.1:9/v2/users" });
    EXPECT_NE(std::find(added.begin(), added.end(), "  url: http://127.0.0.1:9/v2/users?page=2"), added.end());
    EXPECT_FALSE(fs::exists(api / "admin"));
    EXPECT_FALSE(fs::exists(api / "Orders.yml"));
    EXPECT_EQ(
        fileText(api / "Ping.yml"), "info:\n  name: Ping\n<<<<<<< HEAD\n  seq: 4\n=======\n  seq: 5\n>>>>>>> other\n");

    // A script renames the request and adds a header; the app shows it before the next edit.
    commitAll(api, "first edit");
    std::string scripted = fileText(api / "Users.yml");
    scripted.replace(scripted.find("name: Users"), 11, "name: List users");
    scripted.insert(scripted.find("  headers:\n") + 11, "    - name: X-Script\n      value: added\n");
    writeFile(api / "Users.yml", scripted);
    commitAll(api, "the script's change");
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("List users \u2014 Feature API"), patience));

    typeAtTheEndOfTheURL(app, QStringLiteral("&size=5"));
    ASSERT_TRUE(waitFor([&] { return fileText(api / "Users.yml").find("&size=5") != std::string::npos; }, patience));
    const auto [removedAgain, addedAgain] = changedLines(api);
    EXPECT_EQ(removedAgain, std::vector<std::string> { "  url: http://127.0.0.1:9/v2/users?page=2" });
    EXPECT_NE(std::find(addedAgain.begin(), addedAgain.end(), "  url: http://127.0.0.1:9/v2/users?page=2&size=5"),
        addedAgain.end());
    const std::string last = fileText(api / "Users.yml");
    EXPECT_NE(last.find("name: List users"), std::string::npos) << last;
    EXPECT_NE(last.find("X-Script"), std::string::npos) << last;
    EXPECT_NE(last.find("X-Team"), std::string::npos) << last;
    XWindows::screenshot(app.window(), QStringLiteral("git-after-second-writer"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing

namespace vellumbry::app::testing {

// An edit kept aside for the question about another program's change outlives the app: ended
// by a signal (as a logout ends it) with the question up, or by Ctrl+Q before the app saw the
// change. Nothing is written into the collection; the next start asks the same question.
TEST(GitScenario, anEditKeptAsideOutlivesASignalAndAQuitAndItsQuestionComesBack)
{
    struct Case {
        const char* name;
        bool quitWithCtrlQ;
    };
    for (const Case& test : { Case { "SIGTERM with the question up", false }, Case { "Ctrl+Q at once", true } }) {
        SCOPED_TRACE(test.name);
        AppProcess app;
        const fs::path api = app.scratch() / "api";
        makeTeamRepository(api, "http://127.0.0.1:9");
        ASSERT_TRUE(startOnAudit(app, api));

        const std::string theirs = requestFile("Audit", 1, "GET", "http://127.0.0.1:9/theirs");
        app.key({ QStringLiteral("ctrl+l"), QStringLiteral("End") });
        whileHeld(app, [&] {
            XdoTool::type(QStringLiteral("?mine=1"));
            writeFile(api / "admin" / "Audit.yml", theirs);
            if (test.quitWithCtrlQ)
                XdoTool::key({ QStringLiteral("ctrl+q") });
        });
        if (test.quitWithCtrlQ) {
            ASSERT_TRUE(waitFor([&] { return !app.running(); }, patience));
            EXPECT_EQ(app.exitCode(), 0);
        } else {
            const std::string question = waitForQuestion(app);
            ASSERT_FALSE(question.empty()) << "no question came";
            ASSERT_TRUE(XWindows::drawn(question, patience));
            XWindows::screenshot(question, QStringLiteral("kept-edit-question"));
            EXPECT_EQ(app.stop(SIGTERM), 0);
        }

        // The collection has the other program's version alone; the edit waits in the app's data.
        EXPECT_EQ(fileText(api / "admin" / "Audit.yml"), theirs);
        EXPECT_EQ(git(api, { QStringLiteral("status"), QStringLiteral("--porcelain") }), " M admin/Audit.yml\n");
        const fs::path kept = app.dataFolder() / "vellumbry" / "kept-edits.json";
        EXPECT_NE(fileText(kept).find("http://127.0.0.1:9/audit?mine=1"), std::string::npos) << fileText(kept);

        // Started again, the question is back.
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QStringLiteral("Audit \u2014 Team API"), patience));
        const std::string again = waitForQuestion(app);
        ASSERT_FALSE(again.empty()) << "the question did not come back";
        ASSERT_TRUE(XWindows::drawn(again, patience));
        XWindows::screenshot(again, QStringLiteral("kept-edit-question-again"));
        // Escape answers nothing; "Keep the File’s Version", chosen, gives the edit up, and it is
        // asked about no more.
        XWindows::focus(again);
        XdoTool::key({ QStringLiteral("Escape"), QStringLiteral("Tab"), QStringLiteral("Tab"), QStringLiteral("space") });
        EXPECT_TRUE(waitFor([&] { return fileText(kept).find("?mine=1") == std::string::npos; }, patience))
            << fileText(kept);
        EXPECT_EQ(fileText(api / "admin" / "Audit.yml"), theirs);
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
}

// A file left with conflict markers is listed after the requests; chosen, the detail area names
// the file, the line and the reason.
TEST(GitScenario, aConflictedFilesRowShowsItsFileLineAndReason)
{
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    makeTeamRepository(api, "http://127.0.0.1:9");
    writeFile(api / "Ping.yml", "info:\n  name: Ping\n<<<<<<< HEAD\n  seq: 4\n=======\n  seq: 5\n>>>>>>> other\n");
    ASSERT_TRUE(startOnAudit(app, api));

    // In the tree, from its first row down to its last: the file that did not read.
    inTheTree(app, { QStringLiteral("End") });
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Ping.yml \u2014 Team API"), patience));
    ASSERT_TRUE(XWindows::still(app.window(), patience));
    XWindows::screenshot(app.window(), QStringLiteral("git-problem-row"));

    // Mended, the row is the request it holds, and it stays chosen.
    writeFile(api / "Ping.yml", requestFile("Ping", 4, "GET", "http://127.0.0.1:9/ping"));
    EXPECT_TRUE(app.waitForTitle(QStringLiteral("Ping \u2014 Team API"), patience));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// Another program renames the request being typed in: the selection and the edit follow it.
TEST(GitScenario, aRequestRenamedOutsideKeepsTheSelectionAndTheTypedEdit)
{
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    makeTeamRepository(api, "http://127.0.0.1:9");
    ASSERT_TRUE(startOnAudit(app, api));
    // Users is the row after admin's Audit.
    inTheTree(app, { QStringLiteral("Down"), QStringLiteral("Down") });
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience));

    git(api, { QStringLiteral("mv"), QStringLiteral("Users.yml"), QStringLiteral("People.yml") });
    typeAtTheEndOfTheURL(app, QStringLiteral("?page=2"));
    const bool saved
        = waitFor([&] { return fileText(api / "People.yml").find("?page=2") != std::string::npos; }, patience);
    XWindows::screenshot(app.window(), QStringLiteral("git-renamed-outside"));
    ASSERT_TRUE(saved) << fileText(api / "People.yml");
    EXPECT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience));
    EXPECT_FALSE(fs::exists(api / "Users.yml"));
    EXPECT_EQ(fileText(api / "admin" / "Audit.yml"), requestFile("Audit", 1, "GET", "http://127.0.0.1:9/audit"));
    EXPECT_TRUE(app.windowsNamed(QStringLiteral("^Vellumbry$")).empty());
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing
