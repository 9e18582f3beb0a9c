/*
 * Runs the Qt versions of the dialogs and desktop services against real widgets, the clipboard and
 * the session bus. Dialog calls block until answered, so each test first arms whenShown, whose
 * timer fires inside the dialog's own event loop, checks the dialog and closes it; the blocked
 * call then returns the result to compare. Browser and folder openings are caught by URL handlers
 * registered for the whole process, and the file manager is played by an object on the bus, so
 * those tests undo their registrations when they are done.
 */
#include "widgets/platform/QtDesktop.h"
#include "widgets/platform/QtDialogs.h"

#include "app/AppFakes.h"
#include "support/TempDir.h"

#include <QApplication>
#include <QClipboard>
#include <QDBusConnection>
#include <QDesktopServices>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <fstream>

namespace vellumbry::app::testing {
namespace {

// Answers the next modal panel or question once it is up and waiting in its own event loop. An
// answer given while it was still being shown (a busy machine lets the poll run inside show())
// would close it before its loop started, and that loop would then wait for ever.
template <class Dialog> void whenShown(std::function<void(Dialog&)> answer)
{
    // On the heap because it has to outlive this call: the dialog opens after whenShown has
    // returned.
    auto* poll = new QTimer;
    // Taken before the dialog opens. Its exec() raises the level by one, so a higher level later
    // on means that the dialog's loop is running.
    const int level = QThread::currentThread()->loopLevel();
    QObject::connect(poll, &QTimer::timeout, poll, [poll, answer, level] {
        if (QThread::currentThread()->loopLevel() <= level)
            return;
        // While no modal widget of the wanted type is up, the timer goes on polling.
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            // One call answers one dialog, so a test that opens a second one has to call whenShown
            // again.
            poll->deleteLater();
            answer(*dialog);
        }
    });
    poll->start(10);
}

// Chooses the path in a panel as a person does, typing it into the name field, and accepts.
// (selectFile leaves that field as it is while it has the focus, and whether it has it yet
// depends on when the panel's window became active: the panel then had nothing to accept.)
void choose(QFileDialog& dialog, const std::filesystem::path& path)
{
    // This is the object name Qt gives the field in its own file dialog; a native panel would have
    // no such child.
    auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!name) {
        ADD_FAILURE() << "the panel has no name field";
        // Closing the dialog lets the blocked call return, so the test fails instead of hanging.
        dialog.reject();
        return;
    }
    name->setText(QString::fromStdString(path.string()));
    // QFileDialog::accept is protected, while QDialog declares it public. The call is virtual, so
    // the file dialog's own checks and extension handling still run.
    static_cast<QDialog&>(dialog).accept();
}

// Finds a button by its exact caption. With no match it records a failure and gives null.
QPushButton* button(QMessageBox& box, const QString& title)
{
    for (QAbstractButton* candidate : box.buttons()) {
        if (candidate->text() == title)
            return qobject_cast<QPushButton*>(candidate);
    }
    ADD_FAILURE() << "no button " << title.toStdString();
    return nullptr;
}

// The dialogs ask for their parent through a callback at the time of use. The window is declared
// before them, so it is built first and destroyed last, and SetUp shows it because the panels are
// modal to it.
struct Panels : ::testing::Test {
    vellumbry::testing::TempDir folder;
    QWidget window;
    QtDialogs dialogs { [this] { return &window; } };

    void SetUp() override { window.show(); }
};

// Stands in for the session's file manager on the bus.
class FileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")
public:
    QStringList shown;
public slots:
    // ExportAllSlots puts this slot on the bus under its own name and argument types, so changing
    // either would keep the call from arriving.
    void ShowItems(const QStringList& uris, const QString&) { shown << uris; }
};

// Records what would have gone to the browser or the file manager's folder view.
class Opened : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // QDesktopServices finds this slot by the name "open" given at registration, so a rename here
    // must be made there too.
    void open(const QUrl& url) { urls << url; }
};

} // namespace

TEST_F(Panels, anOpenPanelGivesTheChosenFileAndNothingWhenCancelled)
{
    const auto file = folder / "export.json";
    std::ofstream(file) << "{}";
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        EXPECT_EQ(dialog.parentWidget(), &window);
        EXPECT_EQ(dialog.fileMode(), QFileDialog::ExistingFile);
        EXPECT_EQ(dialog.nameFilters(), (QStringList { "JSON files (*.json)" }));
        choose(dialog, file);
    });
    EXPECT_EQ(dialogs.chooseFile({ "Choose a Postman collection.", { FileType::json }, "", folder.path() }), file);

    // Cancelling gives no value, which sets it apart from any chosen path.
    whenShown<QFileDialog>([](QFileDialog& dialog) { dialog.reject(); });
    EXPECT_EQ(dialogs.chooseFile({ "Choose.", {}, "", folder.path() }), std::nullopt);
}

TEST_F(Panels, aFolderPanelSaysWhyItIsUp)
{
    const std::string message = "Another app asked Vellumbry to open \u201C<b>api</b>\u201D. Click Open to allow it.";
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.fileMode(), QFileDialog::Directory);
        // A short title; the sentence is shown in the panel and is its description.
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("Choose a Folder"));
        EXPECT_EQ(dialog.accessibleDescription().toStdString(), message);
        const auto* label = dialog.findChild<QLabel*>(QStringLiteral("message"));
        EXPECT_NE(label, nullptr);
        if (label) {
            EXPECT_EQ(label->text().toStdString(), message);
            EXPECT_EQ(label->textFormat(), Qt::PlainText);
        }
        choose(dialog, folder.path());
    });
    // The message serves as label, accessible description and plain text alike, so the folder
    // name's <b> shows up as typed.
    EXPECT_EQ(dialogs.chooseFolder({ "Open", message, false, folder.path() }), folder.path());
}

TEST_F(Panels, aSavePanelAddsTheExtensionToANameTypedWithout)
{
    whenShown<QFileDialog>([&](QFileDialog& dialog) {
        EXPECT_EQ(dialog.acceptMode(), QFileDialog::AcceptSave);
        EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
        choose(dialog, folder / "pages");
    });
    // "pages" is typed without an ending, and the "csv" passed in the request makes it
    // "pages.csv".
    EXPECT_EQ(
        dialogs.chooseSaveFile({ "Save the pages.", "Save", "pages.csv", "csv", folder.path() }), folder / "pages.csv");
}

TEST_F(Panels, questionsShowTheirTextsAsWrittenAndTellTheAnswer)
{
    whenShown<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.windowModality(), Qt::WindowModal);
        EXPECT_EQ(box.textFormat(), Qt::PlainText);
        EXPECT_EQ(box.text(), "Make \u201C<b>api</b>\u201D a collection?");
        EXPECT_EQ(box.defaultButton()->text(), "Make Collection");
        button(box, "Make Collection")->click();
    });
    EXPECT_TRUE(
        dialogs.confirm("Make \u201C<b>api</b>\u201D a collection?", "It has files.", "Make Collection", "Cancel"));
    whenShown<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_FALSE(dialogs.confirm("Make it a collection?", "", "Make Collection", "Cancel"));

    whenShown<QMessageBox>([](QMessageBox& box) {
        EXPECT_EQ(box.defaultButton()->text(), "Add Request");
        button(box, "Add Request")->click();
    });
    // The answer is an index into the titles: "Add Request" is 0. Escape below gives 1, the place
    // of "Cancel".
    EXPECT_EQ(dialogs.ask("Add a request from a link?", "POST https://a.test", { "Add Request", "Cancel" }), 0u);
    whenShown<QMessageBox>([](QMessageBox& box) { QTest::keyClick(&box, Qt::Key_Escape); });
    EXPECT_EQ(dialogs.ask("Add a request from a link?", "POST https://a.test", { "Add Request", "Cancel" }), 1u);
}

TEST(QtPlatform, openPanelsOfferTheKindsOfFileAsked)
{
    using Filters = QStringList;
    EXPECT_EQ(QtDialogs::nameFilters({}), Filters { "All files (*)" });
    EXPECT_EQ(QtDialogs::nameFilters({ FileType::yaml }), Filters { "YAML files (*.yml *.yaml)" });
    // Named kinds are merged into one filter, listing their patterns together, while anyData adds
    // a separate entry after it.
    EXPECT_EQ(QtDialogs::nameFilters({ FileType::json, FileType::yaml, FileType::anyData }),
        (Filters { "JSON or YAML files (*.json *.yml *.yaml)", "All files (*)" }));
    EXPECT_EQ(QtDialogs::nameFilters({ FileType::png }), Filters { "PNG image (*.png)" });
}

TEST(QtPlatform, onlyWebAddressesGoToTheBrowser)
{
    struct Case {
        std::string text;
        bool opened;
    };
    const std::vector<Case> cases {
        { "https://docs.a.test/guide", true },
        { "HTTP://a.test", true },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://a.test/file", false },
        { "https://", false },
        { "/relative/path", false },
        { "vellumbry://open?path=/tmp", false },
        { "", false },
    };
    Opened opened;
    QDesktopServices::setUrlHandler(QStringLiteral("http"), &opened, "open");
    QDesktopServices::setUrlHandler(QStringLiteral("https"), &opened, "open");
    // With "file" caught as well, a file address that got through would be recorded here instead
    // of opening something on the desktop.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &opened, "open");
    QtDesktop desktop;
    for (const Case& example : cases) {
        EXPECT_EQ(QtDesktop::webURL(example.text).has_value(), example.opened) << example.text;
        // Cleared for each case, so the count below belongs to this address alone.
        opened.urls.clear();
        desktop.openURL(example.text);
        EXPECT_EQ(opened.urls.size(), example.opened ? 1 : 0) << example.text;
    }
    // The handlers are global and point at the local recorder, so they have to go before it does.
    for (const char* scheme : { "http", "https", "file" })
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

TEST(QtPlatform, revealAsksTheFileManagerElseOpensTheFolder)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        GTEST_SKIP() << "no session bus: run inside scripts/with-keyring.sh";
    Opened folders;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &folders, "open");
    QtDesktop desktop;

    FileManager manager;
    ASSERT_TRUE(
        bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), &manager, QDBusConnection::ExportAllSlots));
    // The name is taken after the object is registered, so whoever finds the service finds the
    // object too.
    ASSERT_TRUE(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    desktop.reveal("/tmp/api folder/Users/list.yml");
    // The fake lives in this thread: the bus call reaches it when events are processed, so the
    // test has to pump them.
    EXPECT_TRUE(pumpUntil([&] { return !manager.shown.isEmpty(); }));
    EXPECT_EQ(manager.shown, QStringList { "file:///tmp/api folder/Users/list.yml" });
    // The folder view is the fallback and must not open on top of the file manager.
    EXPECT_TRUE(folders.urls.isEmpty());

    // With the name gone, reveal has no one to ask and opens the parent folder of list.yml, which
    // the file handler records.
    bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
    bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    desktop.reveal("/tmp/api folder/Users/list.yml");
    EXPECT_TRUE(pumpUntil([&] { return !folders.urls.isEmpty(); }));
    EXPECT_EQ(folders.urls, QList<QUrl> { QUrl::fromLocalFile("/tmp/api folder/Users") });
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
}

TEST(QtPlatform, textGoesToTheClipboard)
{
    QtDesktop().copyText("curl https://a.test");
    EXPECT_EQ(QApplication::clipboard()->text(), "curl https://a.test");
}

} // namespace vellumbry::app::testing

#include "QtPlatformTests.moc"
