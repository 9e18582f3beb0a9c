/*
 * Checks how the window turns pending state in the model into one modal dialog at a time, and how
 * closing that dialog is written back. A test sets an alert, a sheet, an import or a send that
 * needs an answer, looks at the dialog the presenter shows, then clicks a button or presses a key
 * and reads the model again. Dialogs are told apart by their object names, and sheets by a label
 * that carries the sheet's id. The last test checks the rule for what comes next by itself,
 * without a window.
 */
#include "ShellFixture.h"

#include "shell/AcknowledgementsView.h"
#include "shell/ModalPresenter.h"
#include "shell/ShellViews.h"

#include <QDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

// Registers simple marker sheets before the window is made, so these tests can check the presenter
// without building the real environment and cURL sheets.
struct Presenting : ShellFixture {
    void SetUp() override
    {
        registerShellViews(views);
        views.addSheet<Sheet::Environments>(
            [](const ViewContext&, const Sheet& sheet, std::function<void()>, QWidget* parent) {
                // The label is named after the sheet's id, so a test can look for "env-" and the
                // collection's id to see which collection the sheet was opened for.
                return marker(QString::fromStdString(sheet.id()), parent);
            });
        views.addSheet<Sheet::Curl>(
            [this](const ViewContext&, const Sheet&, std::function<void()> dismiss, QWidget* parent) {
                // Keeps the callback a sheet gets for closing itself, so that a test can call it
                // later as the sheet's own button would. It stays empty until a cURL sheet has
                // been built.
                dismissCurl = std::move(dismiss);
                return marker(QStringLiteral("curl"), parent);
            });
        makeWindow();
    }

    QDialog* dialog() const { return window->presenter().dialog(); }
    QString kind() const { return dialog() ? dialog()->objectName() : QString(); }
    // Null when nothing is shown or when the dialog is a sheet. buttons() and click() use the
    // result unchecked, so they may only be called while a message box is up.
    QMessageBox* box() const { return qobject_cast<QMessageBox*>(dialog()); }

    QStringList buttons() const
    {
        QStringList titles;
        for (QAbstractButton* button : box()->buttons())
            titles << button->text();
        return titles;
    }

    // Compares the text exactly as the button holds it, so an ampersand in a name has to be given
    // doubled.
    void click(const QString& title)
    {
        for (QAbstractButton* button : box()->buttons()) {
            if (button->text() == title) {
                button->click();
                // The click can close this box and bring up the next dialog, so the loop must not
                // touch its buttons afterwards.
                return;
            }
        }
        ADD_FAILURE() << "no button " << title.toStdString();
    }

    // A request whose send waits for the answer about its collection's scripts.
    Workspace& askAboutScripts()
    {
        Workspace& api = open("Scripted", { { "a.yml", "http://127.0.0.1:9/a" } });
        APIRequest request = model->request("a.yml", api);
        // A script in the request is what makes the send below stop and ask. The call returns with
        // the question pending and the request not yet sent.
        request.scripts.beforeRequest = "bru.setVar('x', 1);";
        model->updateRequest(request, api);
        model->send("a.yml", api);
        return api;
    }

    std::function<void()> dismissCurl;
};

} // namespace

TEST_F(Presenting, oneAtATimeWindowModalInTheirOrder)
{
    Workspace& api = askAboutScripts();
    model->setAlert(AppAlert("Couldn\u2019t save", "The disk is full."));
    model->setSheet(Sheet { Sheet::Environments { api.id() } });
    // The scripts question came first and stays until it is answered.
    EXPECT_EQ(kind(), "scripts");
    EXPECT_EQ(dialog()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(dialog()->parentWidget(), window.get());
    // Three things are pending by now, yet the window has just one dialog among its children: the
    // others wait in the model and not as hidden dialogs.
    EXPECT_EQ(window->findChildren<QDialog*>().size(), 1);

    click("Cancel");
    EXPECT_FALSE(model->pendingScripts());
    // The alert was set before the sheet, but the sheet is shown first. The order goes by kind and
    // not by time.
    EXPECT_EQ(kind(), "sheet");
    EXPECT_EQ(dialog()->windowModality(), Qt::WindowModal);
    ASSERT_NE(dialog()->findChild<QLabel*>(QString::fromStdString("env-" + api.id().text())), nullptr);

    // Closing the dialog clears the sheet in the model, and that in turn lets the waiting alert
    // appear.
    dialog()->reject();
    EXPECT_FALSE(model->sheet());
    EXPECT_EQ(kind(), "alert");
    click("OK");
    EXPECT_FALSE(model->alert());
    EXPECT_EQ(dialog(), nullptr);
}

TEST_F(Presenting, alertsShowTheirActionFirstAndOKNeverRunsIt)
{
    int runs = 0;
    model->setAlert(AppAlert(
        "<b>Couldn\u2019t open</b>", "No such folder.", AppAlert::Action { "Convert\u2026", [&] { ++runs; } }));
    ASSERT_EQ(kind(), "alert");
    EXPECT_EQ(box()->text(), "<b>Couldn\u2019t open</b>");
    // Titles may hold names taken from files, so the tags must show up as typed characters and not
    // as bold text.
    EXPECT_EQ(box()->textFormat(), Qt::PlainText);
    EXPECT_EQ(box()->informativeText(), "No such folder.");
    // Return runs the action and Escape means OK, so leaving the alert by Escape can't start
    // anything.
    EXPECT_EQ(box()->defaultButton()->text(), "Convert\u2026");
    EXPECT_EQ(box()->escapeButton()->text(), "OK");
    EXPECT_EQ(buttons().size(), 2);
    click("OK");
    EXPECT_EQ(runs, 0);

    model->setAlert(AppAlert("Read-only", "", AppAlert::Action { "Convert\u2026", [&] { ++runs; } }));
    click("Convert\u2026");
    EXPECT_EQ(runs, 1);
    EXPECT_FALSE(model->alert());

    model->setAlert(AppAlert("Saved elsewhere", "Plain."));
    // Without an action there is just the one button, and the one from the alert before is not
    // carried over.
    EXPECT_EQ(buttons(), QStringList { "OK" });
}

TEST_F(Presenting, anAlertWhoseDismissalIsAChoiceNamesItAndIsAnsweredOnlyOnPurpose)
{
    std::vector<std::string> chosen;
    const auto choice = [&](std::string name) {
        // Here the second action takes the place of OK, so dismissing the alert is itself a
        // choice. Its callback copies the name because it runs after this helper has returned,
        // while the list it writes to lives as long as the test.
        return AppAlert("\u201CUsers.yml\u201D changed outside Vellumbry", "",
            AppAlert::Action { "Keep My Version", [&] { chosen.push_back("mine"); } },
            AppAlert::Action { "Keep the File\u2019s Version", [&, name] { chosen.push_back(name); } });
    };
    model->setAlert(choice("file's"));
    ASSERT_EQ(kind(), "alert");
    EXPECT_EQ(buttons().size(), 2);
    // Keys typed as it comes up answer nothing: no default button, Escape ignored, the focus on
    // its text.
    EXPECT_EQ(box()->defaultButton(), nullptr);
    QWidget* focused = box()->focusWidget();
    ASSERT_NE(focused, nullptr);
    // This is the name Qt gives the text label of a message box. With the focus there and not on a
    // button, Space has nothing to press.
    EXPECT_EQ(focused->objectName(), "qt_msgbox_label");
    for (const Qt::Key key : { Qt::Key_Return, Qt::Key_Escape, Qt::Key_Space }) {
        SCOPED_TRACE(key);
        QTest::keyClick(focused, key);
        EXPECT_TRUE(model->alert());
        EXPECT_TRUE(chosen.empty());
    }
    click("Keep the File\u2019s Version");
    model->setAlert(choice("closed"));
    // Closing the dialog by other means than a key press still counts as the dismissing choice and
    // runs its action, which is why "closed" is the second entry in the list below.
    dialog()->reject();
    model->setAlert(choice("file's"));
    click("Keep My Version");
    EXPECT_EQ(chosen, (std::vector<std::string> { "file's", "closed", "mine" }));
    EXPECT_FALSE(model->alert());
}

TEST_F(Presenting, aNewerAlertReplacesTheOneShown)
{
    model->setAlert(AppAlert("First", ""));
    // A QPointer turns null when its object is deleted, so the test can see the old dialog go
    // without touching freed memory.
    QPointer<QDialog> first = dialog();
    model->setAlert(AppAlert("Second", ""));
    EXPECT_EQ(box()->text(), "Second");
    // An object given to deleteLater() goes only when its event is delivered. No event loop is
    // running here, so the event is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    click("OK");
    // The first alert was replaced and not queued, so it must not come back once the second is
    // answered.
    EXPECT_FALSE(model->alert());
}

TEST_F(Presenting, theScriptsQuestionNamesTheCollectionAndEscapeSendsNothing)
{
    Workspace& api = askAboutScripts();
    ASSERT_EQ(kind(), "scripts");
    EXPECT_EQ(box()->text(), "Run the scripts in \u201CScripted\u201D?");
    EXPECT_NE(box()->informativeText().indexOf("runs on this computer when you send"), -1);
    EXPECT_EQ(buttons().size(), 3);
    // Checks that the buttons are there but not their order, because Qt arranges message box
    // buttons to suit the platform's style.
    for (const char* title : { "Run Scripts", "Send Without Scripts", "Cancel" })
        EXPECT_TRUE(buttons().contains(QString::fromUtf8(title)));
    // Return alone never trusts a collection.
    EXPECT_EQ(box()->defaultButton()->text(), "Cancel");

    QTest::keyClick(box(), Qt::Key_Escape);
    EXPECT_FALSE(model->pendingScripts());
    // No run state means the request was never started, which is stronger than a run that was
    // started and then cancelled.
    EXPECT_FALSE(model->hasRunState("a.yml", api));
    EXPECT_FALSE(model->trustsScripts(api.secretID()));

    // Escape left no lasting answer, so sending again brings up the same question. Sending without
    // scripts then starts the request but still does not mark the collection as trusted.
    model->send("a.yml", api);
    click("Send Without Scripts");
    EXPECT_FALSE(model->trustsScripts(api.secretID()));
    EXPECT_TRUE(model->hasRunState("a.yml", api));
    model->cancelSelected();
}

TEST_F(Presenting, theImportQuestionCountsEveryRequestAndNamesTheCurrentCollection)
{
    Workspace& shop = open("Shop & Co", { { "a.yml", "https://a.test/a" } });
    select(shop, "collection");
    APIRequest one({}, "One", RequestKind::http, "GET", "https://b.test/1");
    APIRequest two({}, "Two", RequestKind::http, "GET", "https://b.test/2");
    APIRequest three({}, "Three", RequestKind::http, "GET", "https://b.test/3");
    // The three requests sit at different depths: one at the top, one in a folder and one in a
    // folder inside that. A count of 3 is reached only by going all the way down.
    APIFolder inner({}, "Inner", { CollectionItem(three) });
    APIFolder outer({}, "Outer", { CollectionItem(two), CollectionItem(inner) });
    model->offerImport(APICollection("Billing", { CollectionItem(one), CollectionItem(outer) }));
    ASSERT_EQ(kind(), "import");
    EXPECT_EQ(box()->text(), "Import \u201CBilling\u201D");
    EXPECT_EQ(box()->informativeText(), "3 requests. Passwords and tokens go to your keyring, never into the files.");
    // A name with "&" is shown as written, not as a keyboard mnemonic.
    EXPECT_TRUE(buttons().contains("Add to \u201CShop && Co\u201D as a Folder"));
    EXPECT_TRUE(buttons().contains("New Collection Folder\u2026"));

    click("Cancel");
    EXPECT_FALSE(model->pendingImport());
    // Checked on disk, because a cancelled import must leave no folder behind in the collection.
    EXPECT_FALSE(std::filesystem::exists(shop.root() / "Billing"));

    model->offerImport(APICollection("Billing", { CollectionItem(one) }));
    // With a single request the wording changes to "1 request", without the plural.
    EXPECT_EQ(box()->informativeText(), "1 request. Passwords and tokens go to your keyring, never into the files.");
    click("Add to \u201CShop && Co\u201D as a Folder");
    EXPECT_FALSE(model->pendingImport());
    EXPECT_TRUE(std::filesystem::exists(shop.root() / "Billing"));
}

TEST_F(Presenting, aProgramStartsOnlyFromItsConfirmation)
{
    Workspace& api = open("API", { { "tools.yml", "" } });
    select(api, "request:tools.yml");
    APIRequest request = model->request("tools.yml", api);
    request.kind = RequestKind::mcp;
    request.mcp.transport = MCPTransport::stdio;
    // The standard "true" command does nothing and succeeds, so it would do no harm if it were
    // started by mistake.
    request.mcp.command = "true";
    model->updateRequest(request, api);

    int made = 0;
    // Set after the window was made, so the hook has to be looked up at the moment a confirmation
    // is needed. The counter shows that it is asked for just one view.
    views.launchConfirmation
        = [&](const ViewContext&, const PendingLaunch& launch, std::function<void()>, QWidget* parent) {
              ++made;
              return marker(QString::fromStdString(launch.connection.commandLine()), parent);
          };
    model->sendSelected();
    ASSERT_TRUE(model->pendingLaunch());
    EXPECT_EQ(kind(), "launch");
    EXPECT_EQ(made, 1);
    EXPECT_EQ(dialog()->windowModality(), Qt::WindowModal);
    // Closed any other way than by its own button: nothing starts.
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(model->pendingLaunch());
    // Still idle, so turning the confirmation down did not even begin to connect.
    EXPECT_EQ(model->mcpSession("tools.yml", api).status(), MCPSession::Status::idle);
}

TEST_F(Presenting, aSheetIsReplacedOnlyByAnotherSheetAndClosesWithItsCollection)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" } });
    model->setSheet(Sheet { Sheet::Curl {} });
    QPointer<QDialog> curl = dialog();
    model->setSheet(Sheet { Sheet::Curl {} });
    // Asking again for the sheet already shown keeps the very same dialog, so whatever was typed
    // into it is not lost.
    EXPECT_EQ(dialog(), curl.data());

    model->setSheet(Sheet { Sheet::Environments { api.id() } });
    EXPECT_NE(dialog(), curl.data());
    EXPECT_NE(dialog()->findChild<QLabel*>(QString::fromStdString("env-" + api.id().text())), nullptr);

    model->closeWorkspace(api);
    // The dialog is gone at once, but the model may clear its sheet a little later, so the next
    // check runs the event loop until that has happened.
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return !model->sheet(); }));

    // A sheet asked for a collection that is not open shows nothing.
    model->setSheet(Sheet { Sheet::Environments { UUID::random() } });
    EXPECT_EQ(dialog(), nullptr);
    EXPECT_TRUE(pumpUntil([&] { return !model->sheet(); }));
}

TEST_F(Presenting, aSheetClosesItselfThroughItsDismissAction)
{
    model->setSheet(Sheet { Sheet::Curl {} });
    // The callback is set when the sheet is built, so this also shows that the registered view was
    // used.
    ASSERT_TRUE(dismissCurl);
    dismissCurl();
    EXPECT_FALSE(model->sheet());
    EXPECT_EQ(dialog(), nullptr);

    // A sheet no area has registered yet can still be closed.
    model->setSheet(Sheet { Sheet::ScriptAPI {} });
    ASSERT_EQ(kind(), "sheet");
    // With no view registered for it, the sheet holds a plain label with its title, and the dialog
    // around it still handles Escape.
    auto* placeholder = dialog()->findChild<QLabel*>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "Script API");
    QTest::keyClick(dialog(), Qt::Key_Escape);
    EXPECT_FALSE(model->sheet());
}

TEST_F(Presenting, theAcknowledgementsListOurComponentsWithSelectableNotices)
{
    model->setSheet(Sheet { Sheet::Acknowledgements {} });
    auto* view = dialog()->findChild<AcknowledgementsView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->width(), AcknowledgementsView::preferredSize.width());
    const auto notices = view->findChildren<QLabel*>(QStringLiteral("notice"));
    // There is one notice label for each entry. The cast is needed because Qt counts with a signed
    // type and the entries may not.
    ASSERT_EQ(notices.size(), static_cast<qsizetype>(AcknowledgementsView::entries().size()));
    QStringList names;
    for (const auto& entry : AcknowledgementsView::entries())
        names << entry.name;
    for (const char* component :
        { "Qt 6", "libcurl", "OpenSSL", "libyaml", "ICU", "Boost", "libsecret", "JavaScriptCore", "zlib", "{fmt}" })
        EXPECT_TRUE(names.contains(QString::fromUtf8(component))) << component;
    for (QLabel* notice : notices) {
        // Licence texts can contain angle brackets, which must be shown and not read as markup.
        EXPECT_EQ(notice->textFormat(), Qt::PlainText);
        EXPECT_TRUE(notice->textInteractionFlags() & Qt::TextSelectableByMouse);
        // Every licence text was found among the resources.
        EXPECT_GT(notice->text().size(), 600) << notice->text().left(60).toStdString();
    }
    // This pins the order as well: the first notice shown has to be the one with this licence.
    EXPECT_NE(notices[0]->text().indexOf("GNU LESSER GENERAL PUBLIC LICENSE"), -1);

    // Return presses Done.
    QTest::keyClick(dialog(), Qt::Key_Return);
    EXPECT_FALSE(model->sheet());
}

TEST(PresentationOrder, theShownOneStaysAndTheRestWaitInOrder)
{
    using P = Presentation;
    // Each field holds the id of what waits for one kind, and the last is the import. With nothing
    // shown the sheet comes first. A launch "1" on screen still matches its field, so it stays
    // although a sheet waits. An alert "older" no longer matches the waiting "alert", so the
    // choice starts again from the front and gives the sheet.
    PendingPresentations all { "sheet", "alert", "1", "1", "1" };
    EXPECT_EQ(nextPresentation(all, std::nullopt), (ShownPresentation { P::sheet, "sheet" }));
    EXPECT_EQ(nextPresentation(all, ShownPresentation { P::launch, "1" }), (ShownPresentation { P::launch, "1" }));
    // Another value of the shown kind replaces it; a cleared one gives the next its turn.
    EXPECT_EQ(
        nextPresentation(all, ShownPresentation { P::alert, "older" }), (ShownPresentation { P::sheet, "sheet" }));
    // The shown scripts question is no longer pending, so it gives way, and the import is the only
    // one left to follow.
    EXPECT_EQ(nextPresentation({ {}, {}, {}, {}, "2" }, ShownPresentation { P::scripts, "1" }),
        (ShownPresentation { P::import, "2" }));
    EXPECT_EQ(nextPresentation({}, ShownPresentation { P::sheet, "sheet" }), std::nullopt);
}

} // namespace vellumbry::app::testing
