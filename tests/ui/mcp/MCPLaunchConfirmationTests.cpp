/*
 * Tests the sheet that asks before a stdio MCP server's program is run. askToLaunch() edits the
 * request, connects and expects the model to hold a pending launch; sheet() then shows that launch
 * in a dialog, so the two must run in this order. From there a test reads the labels or presses a
 * key or button, and checks what became of the pending launch and the session.
 */
#include "MCPViewFixture.h"

#include "mcp/MCPLaunchConfirmation.h"

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace vellumbry::app::testing {
namespace {

struct MCPLaunchConfirmationTest : MCPViewFixture {
    // Goes up when the sheet calls the callback passed to it. The callback only counts and leaves
    // the dialog open.
    int dismissed = 0;

    void askToLaunch()
    {
        edit([](APIRequest& request) {
            request.mcp.transport = MCPTransport::stdio;
            request.mcp.command = "/bin/true";
            // The secret gets in twice, spelled out in this argument and through {{key}} in
            // MY_KEY. GITHUB_TOKEN holds a value that no variable has, and MODE is harmless and
            // must stay readable.
            request.mcp.args = { "--serve", "--key=k1-secret-value" };
            request.mcp.env
                = { KeyValue("GITHUB_TOKEN", "t0ken-value"), KeyValue("MY_KEY", "{{key}}"), KeyValue("MODE", "fast") };
            request.variables = { Variable("key", "k1-secret-value") };
        });
        model->connectMCP(id, *workspace);
        ASSERT_TRUE(model->pendingLaunch());
    }

    // The sheet as the window shows it: inside a dialog whose closing declines the launch.
    std::unique_ptr<QDialog> sheet()
    {
        auto dialog = std::make_unique<QDialog>();
        auto* layout = new QVBoxLayout(dialog.get());
        layout->addWidget(new MCPLaunchConfirmation(
            *model, *model->pendingLaunch(), [this] { ++dismissed; }, dialog.get()));
        // Escape rejects the dialog and so ends up here. The check skips the cancel when the
        // launch is already gone.
        QObject::connect(dialog.get(), &QDialog::rejected, model.get(), [this] {
            if (model->pendingLaunch())
                model->cancelPendingLaunch();
        });
        dialog->show();
        dialog->activateWindow();
        // Key clicks go to QApplication::focusWidget(), which is null while no window of the
        // program is active. This is an EXPECT because ASSERT needs a function that returns void.
        EXPECT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        return dialog;
    }
};

} // namespace

TEST_F(MCPLaunchConfirmationTest, ShowsWhatWillRunWithNoSecretOnTheSheet)
{
    askToLaunch();
    const auto dialog = sheet();
    const auto* view = dialog->findChild<MCPLaunchConfirmation*>();
    const std::vector<std::string> texts = labelTexts(*view);
    for (const std::string& text : texts) {
        EXPECT_EQ(text.find("t0ken-value"), std::string::npos) << text;
        EXPECT_EQ(text.find("k1-secret-value"), std::string::npos) << text;
    }
    EXPECT_TRUE(showsText(*view, "Run this program?"));
    EXPECT_TRUE(showsText(*view, "/bin/true --serve '--key=\u2022\u2022\u2022'"));
    EXPECT_TRUE(showsText(*view, "MODE=fast"));
    EXPECT_TRUE(showsText(*view, "MY_KEY=\u2022\u2022\u2022"));
    EXPECT_TRUE(showsText(*view, "GITHUB_TOKEN=\u2022\u2022\u2022"));
    const auto explanation = std::find_if(texts.begin(), texts.end(),
        [](const std::string& text) { return text.starts_with("\u201Ctools\u201D runs a program on this computer"); });
    EXPECT_NE(explanation, texts.end());

    // The environment is the child's whole one, by name.
    std::vector<std::string> names;
    for (const MCPLaunchText::Variable& variable : view->shown().environment)
        names.push_back(variable.name);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // askToLaunch() sets neither PATH nor HOME, so finding them shows that the list holds more
    // than the request's own three variables.
    EXPECT_NE(std::find(names.begin(), names.end(), "PATH"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "HOME"), names.end());
}

TEST_F(MCPLaunchConfirmationTest, CancelAndEscapeStartNothingAndLeaveTheSession)
{
    for (const bool escape : { false, true }) {
        SCOPED_TRACE(escape ? "Escape" : "Cancel");
        askToLaunch();
        const auto dialog = sheet();
        const auto* view = dialog->findChild<MCPLaunchConfirmation*>();
        if (escape)
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        else
            view->cancelButton()->click();
        EXPECT_FALSE(model->pendingLaunch());
        EXPECT_EQ(session().status(), MCPSession::Status::idle);
        EXPECT_FALSE(session().busy());
    }
}

TEST_F(MCPLaunchConfirmationTest, ReturnRunsAndConnects)
{
    askToLaunch();
    const auto dialog = sheet();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(model->pendingLaunch());
    EXPECT_EQ(dismissed, 1);
    // This has to be read before waitFor(), after which the session is closed.
    EXPECT_EQ(session().status(), MCPSession::Status::connecting);
    // /bin/true ends at once: the connect fails with its reason.
    ASSERT_TRUE(waitFor([&] { return !session().busy(); }, std::chrono::seconds(10)));
    // A launch that ran and failed ends as closed with an error, while a declined one leaves the
    // session idle.
    EXPECT_EQ(session().status(), MCPSession::Status::closed);
    EXPECT_TRUE(session().error());
}

TEST_F(MCPLaunchConfirmationTest, AGoneRequestIsNamedThisRequest)
{
    askToLaunch();
    // Works on a copy, so that the changed ID doesn't touch the model's own pending launch.
    PendingLaunch launch = *model->pendingLaunch();
    launch.requestID = "gone.yml";
    const MCPLaunchConfirmation view(*model, launch, {});
    EXPECT_TRUE(view.shown().explanation.starts_with("\u201CThis request\u201D runs"));
}

} // namespace vellumbry::app::testing
