#include "support/AppProcess.h"
#include "support/GitRepository.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"

#include <gtest/gtest.h>

#include <csignal>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::commitAll;
using vellumbry::testing::git;
namespace fs = std::filesystem;

constexpr auto patience = 30s;

std::string environment(const std::string& name, const std::string& baseUrl, const std::string& user,
    const std::string& more = {})
{
    return "name: " + name + "\nvariables:\n  - name: baseUrl\n    value: " + baseUrl + "\n  - name: user\n    value: "
        + user + "\n" + more;
}

// The teammate's commit of an environment file, pulled (a fast-forward merge) while the app is open.
void pull(const fs::path& api, const std::string& file, const std::string& staging)
{
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("teammate") });
    writeFile(api / "environments" / file, staging);
    commitAll(api, "the teammate's change");
    git(api, { QStringLiteral("checkout"), QStringLiteral("-q"), QStringLiteral("main") });
    git(api, { QStringLiteral("merge"), QStringLiteral("-q"), QStringLiteral("--ff-only"), QStringLiteral("teammate") });
    git(api, { QStringLiteral("branch"), QStringLiteral("-q"), QStringLiteral("-d"), QStringLiteral("teammate") });
}

// The Environments sheet opened with its keys, its environment's name field given the focus the
// way a person does: a click into it (the detail's first field, at the top left of the detail).
std::string openEnvironmentsAndClickTheName(const AppProcess& app)
{
    app.key({ QStringLiteral("ctrl+alt+e") });
    const std::string sheet = app.waitForWindow(QStringLiteral("^Environments$"), patience);
    EXPECT_FALSE(sheet.empty());
    if (sheet.empty())
        return sheet;
    EXPECT_TRUE(XWindows::still(sheet, patience));
    XWindows::focus(sheet);
    XWindows::click(sheet, QPoint(330, 32));
    XdoTool::key({ QStringLiteral("ctrl+a") });
    return sheet;
}

// Waits until the window shows something else than `before`, and holds still.
bool redrawn(const std::string& window, const QImage& before)
{
    return waitFor([&] { return XWindows::grab(window) != before; }, patience)
        && XWindows::still(window, patience).has_value();
}

// A collection "Team API" of one request and the environment Staging, in a Git repository at
// `api`; the app started on it, showing Users, drawn.
::testing::AssertionResult startOnTeamAPI(AppProcess& app, const fs::path& api)
{
    fs::create_directories(api);
    git(api, { QStringLiteral("init"), QStringLiteral("-q"), QStringLiteral("-b"), QStringLiteral("main") });
    writeFile(api / "opencollection.yml", "opencollection: 1.0.0\n\ninfo:\n  name: Team API\n");
    writeFile(api / "Users.yml", requestFile("Users", 1, "GET", "http://127.0.0.1:9/users"));
    writeFile(api / "environments" / "Staging.yml", environment("Staging", "https://staging.test", "ci"));
    commitAll(api, "main");
    app.writeSettings({}, { api });
    if (!app.start())
        return ::testing::AssertionFailure() << app.errorOutput().toStdString();
    if (!app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience))
        return ::testing::AssertionFailure() << "Users was not shown. " << app.errorOutput().toStdString();
    if (!XWindows::drawn(app.window(), patience))
        return ::testing::AssertionFailure() << "the window was not drawn";
    return ::testing::AssertionSuccess();
}

} // namespace

// While the user renames the environment in the sheet, a pull changes its base URL and adds a
// variable: the sheet shows them, and Done writes the new name over the teammate's file, which
// moves to one named after it. Then both rename it: the sheet asks, naming both names, and the
// user's is kept with the rest of the teammate's change, in a file named after the user's name.
TEST(SheetMergeWithTheRealApp, theEnvironmentsSheetKeepsTheTeammatesChangeAndAsksAboutTheNameBothChanged)
{
    AppProcess app;
    const fs::path api = app.scratch() / "api";
    ASSERT_TRUE(startOnTeamAPI(app, api));

    std::string sheet = openEnvironmentsAndClickTheName(app);
    ASSERT_FALSE(sheet.empty());
    XdoTool::type(QStringLiteral("Staging EU"));
    ASSERT_TRUE(XWindows::still(sheet, patience));
    QImage before = XWindows::grab(sheet);
    pull(api, "Staging.yml",
        environment("Staging", "https://v2.staging.test", "ci", "  - name: region\n    value: eu\n"));
    ASSERT_TRUE(redrawn(sheet, before));
    XWindows::screenshot(sheet, QStringLiteral("sheet-merge-follows-the-file"));
    XdoTool::key({ QStringLiteral("Return") });
    const fs::path staging = api / "environments" / "Staging EU.yml";
    EXPECT_TRUE(waitFor(
        [&] {
            return fileText(staging)
                == environment("Staging EU", "https://v2.staging.test", "ci", "  - name: region\n    value: eu\n");
        },
        patience))
        << fileText(staging);
    EXPECT_FALSE(fs::exists(api / "environments" / "Staging.yml"));
    EXPECT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Environments$")).empty(); }, patience));
    commitAll(api, "mine");

    sheet = openEnvironmentsAndClickTheName(app);
    ASSERT_FALSE(sheet.empty());
    XdoTool::type(QStringLiteral("Staging West"));
    ASSERT_TRUE(XWindows::still(sheet, patience));
    before = XWindows::grab(sheet);
    pull(api, "Staging EU.yml",
        environment("Stage East", "https://v2.staging.test", "ci-team", "  - name: region\n    value: eu\n"));
    ASSERT_TRUE(redrawn(sheet, before));
    XdoTool::key({ QStringLiteral("Return") });
    const std::string question = app.waitForWindow(QStringLiteral("^Vellumbry$"), patience);
    ASSERT_FALSE(question.empty());
    ASSERT_TRUE(XWindows::still(question, patience));
    XWindows::screenshot(question, QStringLiteral("sheet-merge-question"));
    EXPECT_EQ(fileText(staging),
        environment("Stage East", "https://v2.staging.test", "ci-team", "  - name: region\n    value: eu\n"));
    // Chosen on purpose: the focus rests on the question's text, "Keep My Version" is one Tab on.
    XWindows::focus(question);
    XdoTool::key({ QStringLiteral("Tab"), QStringLiteral("space") });
    const fs::path west = api / "environments" / "Staging West.yml";
    EXPECT_TRUE(waitFor(
        [&] {
            return fileText(west)
                == environment(
                    "Staging West", "https://v2.staging.test", "ci-team", "  - name: region\n    value: eu\n");
        },
        patience))
        << fileText(west);
    EXPECT_FALSE(fs::exists(staging));
    EXPECT_TRUE(waitFor([&] { return app.windowsNamed(QStringLiteral("^Environments$")).empty(); }, patience));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

// SIGTERM (as at logout) while the Environments sheet holds a typed name, alone or with its merge
// question up: nothing reaches the file, the edit waits in the app's data, and the next start
// asks about it; "Keep My Version", chosen, saves it onto the file as it is then.
TEST(SheetMergeWithTheRealApp, aSheetsTypedEditOutlivesASignalAndIsAskedAboutAtTheNextStart)
{
    struct Case {
        const char* name;
        bool questionUp;
    };
    for (const Case& test : { Case { "typed", false }, Case { "with its question up", true } }) {
        SCOPED_TRACE(test.name);
        AppProcess app;
        const fs::path api = app.scratch() / "api";
        ASSERT_TRUE(startOnTeamAPI(app, api));

        const std::string sheet = openEnvironmentsAndClickTheName(app);
        ASSERT_FALSE(sheet.empty());
        QImage before = XWindows::grab(sheet);
        XdoTool::type(QStringLiteral("Staging West"));
        ASSERT_TRUE(redrawn(sheet, before));
        const fs::path staging = api / "environments" / "Staging.yml";
        std::string onDisk = environment("Staging", "https://staging.test", "ci");
        if (test.questionUp) {
            onDisk = environment("Stage East", "https://v2.staging.test", "ci");
            before = XWindows::grab(sheet);
            pull(api, "Staging.yml", onDisk);
            ASSERT_TRUE(redrawn(sheet, before));
            XdoTool::key({ QStringLiteral("Return") });
            const std::string question = app.waitForWindow(QStringLiteral("^Vellumbry$"), patience);
            ASSERT_FALSE(question.empty());
            ASSERT_TRUE(XWindows::still(question, patience));
        }
        EXPECT_EQ(app.stop(SIGTERM), 0);
        EXPECT_EQ(fileText(staging), onDisk);
        const fs::path kept = app.dataFolder() / "vellumbry" / "kept-edits.json";
        EXPECT_NE(fileText(kept).find("Staging West"), std::string::npos) << fileText(kept);

        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QStringLiteral("Users \u2014 Team API"), patience));
        const std::string again = app.waitForWindow(QStringLiteral("^Vellumbry$"), patience);
        ASSERT_FALSE(again.empty()) << "the question did not come back";
        ASSERT_TRUE(XWindows::still(again, patience));
        XWindows::screenshot(again, test.questionUp ? QStringLiteral("sheet-edit-asked-again-both-changed")
                                                    : QStringLiteral("sheet-edit-asked-again"));
        XWindows::focus(again);
        XdoTool::key({ QStringLiteral("Tab"), QStringLiteral("space") });
        const std::string saved = test.questionUp ? environment("Staging West", "https://v2.staging.test", "ci")
                                                  : environment("Staging West", "https://staging.test", "ci");
        // The new name takes the file along.
        const fs::path west = api / "environments" / "Staging West.yml";
        EXPECT_TRUE(waitFor([&] { return fileText(west) == saved; }, patience)) << fileText(west);
        EXPECT_FALSE(fs::exists(staging));
        EXPECT_TRUE(waitFor([&] { return fileText(kept).find("Staging West") == std::string::npos; }, patience));
        EXPECT_EQ(app.stop(SIGTERM), 0);
    }
}

} // namespace vellumbry::app::testing
