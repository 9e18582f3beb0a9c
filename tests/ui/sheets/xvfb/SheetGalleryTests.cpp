// The sheets and pages in real windows on the test's display, filled in the way a person would
// and photographed: the pictures are for looking at; the checks catch what a person would see
// go wrong (a control hidden, a text cut off).
#include "app/AppFakes.h"

#include "sheets/ClientCertificatesSection.h"
#include "sheets/CurlImportView.h"
#include "sheets/DefaultsView.h"
#include "sheets/EnvironmentsView.h"
#include "sheets/GuideView.h"
#include "sheets/RenameView.h"
#include "sheets/ScriptAPIView.h"
#include "sheets/SecretsList.h"
#include "sheets/SettingsView.h"
#include "sheets/Summaries.h"
#include "sheets/WelcomeView.h"

#include "support/Screenshot.h"
#include "support/TestCertificates.h"
#include "support/WaitFor.h"
#include "support/XdoTool.h"
#include "widgets/CodeEditor.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/RowsTable.h"
#include "widgets/ViewRegistry.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <fstream>

namespace vellumbry::app {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// Finds something for XdoTool to click by its text. When nothing matches, the failure is recorded
// and the root comes back, so the caller never gets a null pointer.
QWidget* buttonIn(QWidget* root, const QString& text)
{
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        // Only a button on screen can take a real click, so one with the same text on a hidden
        // page is passed over.
        if (button->text() == text && button->isVisible())
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return root;
}

// Holds one model with the Shop folder open and at most one window at a time. Unlike the sheet
// tests' fixture it counts no dismissals, and the views here get empty functions for closing.
class SheetGallery : public ::testing::Test {
protected:
    void SetUp() override
    {
        model = harness.start();
        const std::filesystem::path folder = harness.home / "Shop";
        makeCollection(
            folder, "Shop", { { "api/users.yml", "https://a.test/users" }, { "orders.yml", "https://a.test" } });
        workspace = model->openCollection(folder, false);
        // A fatal failure in SetUp makes GoogleTest skip the test's body, so the tests can use the
        // pointer without checking it.
        ASSERT_NE(workspace, nullptr);
    }
    void TearDown() override
    {
        // The window goes first, since the view in it was built on the model.
        delete window;
        model.reset();
    }
    // The view alone in a window of its own, shown and given time to draw.
    template <class View> View* show(View* view)
    {
        // This deletes the earlier view along with its window, so a pointer from a previous show
        // must not be used after the next one.
        delete window;
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        layout->setContentsMargins(0, 0, 0, 0);
        view->setParent(window);
        layout->addWidget(view);
        window->show();
        window->activateWindow();
        // XdoTool's keys go to the window that has the focus, so typing has to wait for it. After
        // 3 seconds the test is marked as failed but goes on.
        EXPECT_TRUE(waitFor([&] { return window->isActiveWindow(); }, 3s));
        settle(200ms);
        return view;
    }

    AppHarness harness;
    std::unique_ptr<AppModel> model;
    Workspace* workspace = nullptr;
    QPointer<QWidget> window;
    ViewRegistry views;
};

TEST_F(SheetGallery, environmentsWithPlainAndSecretRows)
{
    // The steps below are real clicks and keys, so without the tool the test ends here.
    ASSERT_TRUE(XdoTool::available());
    Variable token("token", "", true, true);
    // The token variable has an empty value of its own. Its secret is handed over separately,
    // matched by the name "token".
    auto local = model->addEnvironment(
        APIEnvironment("", "Local", std::string("#22c55e"), { Variable("baseUrl", "http://127.0.0.1:8080"), token }),
        { { "token", "s3cret" } }, *workspace);
    ASSERT_TRUE(local);
    model->addEnvironment(APIEnvironment("", "Production", std::string("#ef4444"), {}), {}, *workspace);
    // Makes Local the environment that the sheet opens with; the last check looks for the typed
    // secret under its name.
    model->selectEnvironment(local->id, *workspace);
    auto* view = show(new EnvironmentsView(*model, *workspace, [] {}));
    // A new variable typed in by a person.
    XdoTool::click(view->findChild<QWidget*>(QStringLiteral("addVariable")));
    settle(200ms);
    XdoTool::type(QStringLiteral("apiKey"));
    // Tab moves from the name to the value of the new row, as it would for a person.
    XdoTool::key({ QStringLiteral("Tab") });
    XdoTool::type(QStringLiteral("k-123"));
    // The keys reach the sheet as the event loop takes them, later on a busy machine.
    EXPECT_TRUE(waitFor([&] { return view->draft()->variables.back().value == "k-123"; }, 10s))
        << view->draft()->variables.back().value;
    screenshot(window, QStringLiteral("gallery-environments"));
    // The name was typed before the value, so it is complete once the wait above has seen the
    // whole value.
    EXPECT_EQ(view->draft()->variables.back().name, "apiKey");

    XdoTool::click(view->doneButton());
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-environments-committed"));
    // Until Done the value is only in the draft; afterwards it is in the secret store. The scope
    // is the workspace's secret ID followed by "/environments/Local", so it is built from the
    // environment's name and not from its ID.
    EXPECT_EQ(harness.secrets->get("apiKey", workspace->secretID() + "/environments/" + local->name), "k-123");
}

TEST_F(SheetGallery, collectionAndFolderSettings)
{
    ASSERT_TRUE(XdoTool::available());
    // The order is value, name, scope, while get takes the name and then the scope.
    harness.secrets->set("abc", "apiToken", workspace->secretID());
    harness.secrets->set("", "region", workspace->secretID());
    auto* view = show(new DefaultsView(*model, *workspace, std::nullopt, [] {}));
    XdoTool::click(buttonIn(view, QStringLiteral("Add Header")));
    settle(200ms);
    // The fields of a row are told apart by their placeholder. The loop keeps the last match, and
    // the check after it ends the test if there was none.
    QLineEdit* headerName = nullptr;
    for (auto* field : view->headersTable()->findChildren<QLineEdit*>()) {
        if (field->placeholderText() == QStringLiteral("Name"))
            headerName = field;
    }
    ASSERT_NE(headerName, nullptr);
    XdoTool::click(headerName);
    XdoTool::type(QStringLiteral("X-Shop"));
    XdoTool::key({ QStringLiteral("Tab") });
    XdoTool::type(QStringLiteral("1"));
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-defaults-headers"));
    // The draft follows the typing by itself; nothing has been saved at this point.
    ASSERT_EQ(view->draft().headers.size(), 1U);
    EXPECT_EQ(view->draft().headers[0].name, "X-Shop");

    view->showSection(DefaultsView::secrets);
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-defaults-secrets"));
    ASSERT_NE(view->secretsList(), nullptr);
    // The secret with the empty value is listed as well: having a name in the store is enough.
    EXPECT_EQ(view->secretsList()->names(), (std::vector<std::string> { "apiToken", "region" }));
    view->showSection(DefaultsView::auth);
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-defaults-auth"));
    view->showSection(DefaultsView::scripts);
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-defaults-scripts"));

    // A folder's ID in place of nullopt gives the settings of that folder. The first view goes,
    // and its unsaved header with it.
    show(new DefaultsView(*model, *workspace, std::string("api"), [] {}));
    screenshot(window, QStringLiteral("gallery-folder-settings"));
}

TEST_F(SheetGallery, settingsWithACertificateAndItsAddSheet)
{
    ASSERT_TRUE(XdoTool::available());
    ClientCertificate expired;
    expired.name = "Old Client";
    expired.fileName = "old.p12";
    expired.hosts = { "api.example.com", "*.example.com:8443" };
    // 24 times 40 hours puts the end date 40 days in the past, so the row has to say that it has
    // expired whenever the test runs.
    expired.expires = ClientCertificate::Clock::now() - std::chrono::hours(24 * 40);
    model->certificates().setList({ expired });
    auto* view = show(new SettingsView(*model, views));
    screenshot(window, QStringLiteral("gallery-settings"));
    ASSERT_EQ(view->certificates()->rows().size(), 1U);
    EXPECT_TRUE(view->certificates()->rows()[0]->detail()->text().contains(QStringLiteral("Expired")));

    const vellumbry::testing::TestIdentity identity({ .commonName = "Client" });
    const std::filesystem::path file = harness.home / "client.p12";
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before it is picked. Binary mode keeps the bytes as they are.
    std::ofstream(file, std::ios::binary) << identity.pkcs12("pw");
    view->certificates()->pickFile(QString::fromStdString(file.string()));
    // The sheet comes up through the event loop, not within the call, and the pointer is used
    // right after this line.
    ASSERT_TRUE(waitFor([&] { return view->certificates()->addSheet() != nullptr; }));
    AddCertificateSheet* sheet = view->certificates()->addSheet();
    settle(300ms);
    XdoTool::click(sheet->passwordField()->field());
    // The file was made with the password "pw", so this one has to be refused.
    XdoTool::type(QStringLiteral("wrong"));
    XdoTool::click(sheet->hostsField());
    XdoTool::type(QStringLiteral("api.example.com"));
    // Return in the hosts field submits the sheet. The error appears only once the keys have been
    // handled, hence the wait.
    XdoTool::key({ QStringLiteral("Return") });
    ASSERT_TRUE(waitFor([&] { return !sheet->errorLine()->isHidden(); }));
    // The sheet has its own window, so `window` would give a picture of the settings behind it.
    screenshot(sheet->window(), QStringLiteral("gallery-add-certificate"));
    EXPECT_EQ(sheet->errorLine()->text(), QStringLiteral("The password isn\u2019t right for this file."));
}

TEST_F(SheetGallery, summariesAndWelcome)
{
    show(new CollectionSummary(*model, *workspace));
    // A fixed size gives the page the room it would have in the main window's content area, rather
    // than its smallest size.
    window->resize(900, 600);
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-collection-summary"));
    show(new FolderSummary(*model, *workspace, "api"));
    window->resize(900, 600);
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-folder-summary"));
    show(new WelcomeView(*model));
    window->resize(900, 640);
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-welcome"));
    // By now the window holds only the welcome page, so its labels are the ones checked here.
    for (auto* label : window->findChildren<QLabel*>()) {
        if (label->wordWrap() && !label->text().isEmpty()) {
            // heightForWidth is the height the wrapped text needs at the label's present width. A
            // label 20 pixels high whose text needs 40 would be cut off and fails.
            EXPECT_GE(label->height(), label->heightForWidth(label->width())) << label->text().toStdString();
        }
    }
}

TEST_F(SheetGallery, smallSheetsAndGuides)
{
    ASSERT_TRUE(XdoTool::available());
    auto* curl = show(new CurlImportView(*model, QString(), [] {}));
    XdoTool::click(curl->editor());
    // Real keys make the editor report the edit itself, so no signal has to be sent by hand here.
    XdoTool::type(QStringLiteral("curl -F key=@~/.ssh/id_ed25519 https://a.test/upload"));
    settle(200ms);
    screenshot(window, QStringLiteral("gallery-curl"));
    // The @ in the form field names a file, so the list of files to be uploaded has to be on show.
    EXPECT_FALSE(curl->filesList()->parentWidget()->isHidden());

    // From here on the import view is deleted and `curl` no longer points to anything. The
    // remaining views are only photographed, one after the other.
    show(new RenameView(*model, Selection { workspace->id(), "folder:api" }, [] {}));
    screenshot(window, QStringLiteral("gallery-rename"));
    show(new GuideView(QStringLiteral("moving-from-paw"), [] {}));
    screenshot(window, QStringLiteral("gallery-guide-paw"));
    show(new GuideView(QStringLiteral("mcp-requests"), [] {}));
    screenshot(window, QStringLiteral("gallery-guide-mcp"));
    show(new ScriptAPIView([] {}));
    screenshot(window, QStringLiteral("gallery-script-api"));
}

} // namespace
} // namespace vellumbry::app
