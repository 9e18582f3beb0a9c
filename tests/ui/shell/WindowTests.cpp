/*
 * Runs the main window against a real model with fake timers and dialogs, and checks that the two
 * stay in step. Tests change the model and read the widgets, or click, drag and trigger menu
 * actions and read the model or the files on disk. Most open a small collection first, since the
 * toolbar, the environment menu and links act on one. Where the window catches up through the
 * event loop, events are pumped before the check.
 */
#include "ShellFixture.h"

#include "shell/DetailView.h"
#include "shell/EnvironmentMenuModel.h"
#include "shell/MainToolbar.h"
#include "shell/NoticeBanner.h"

#include "support/WaitFor.h"

#include <QSplitter>
#include <QTest>
#include <QToolButton>

namespace vellumbry::app::testing {
namespace {

// SetUp runs after the fixture's members are built, so the model exists before the window that
// refers to it. The view registry is left empty here.
struct Window : ShellFixture {
    void SetUp() override { makeWindow(); }
};

// Lists a menu as text, with "-" for a separator and a tick before a checked action. Unlike the
// fixture's titles(), it takes the menu itself and doesn't skip hidden actions.
std::vector<std::string> entries(QMenu* menu)
{
    std::vector<std::string> found;
    for (QAction* action : menu->actions())
        found.push_back(
            action->isSeparator() ? "-" : (action->isChecked() ? "\u2713 " : "") + action->text().toStdString());
    return found;
}

} // namespace

TEST_F(Window, opensAtItsDefaultSizeWithTheSidebarBesideTheDetail)
{
    EXPECT_EQ(window->objectName(), "main");
    EXPECT_EQ(window->windowTitle(), "Vellumbry");
    EXPECT_EQ(window->size(), QSize(1320, 820));
    EXPECT_EQ(window->minimumSize(), QSize(980, 560));
    // Asking for 400 by 300 gives 980 by 560, because Qt holds a resize to the minimum size.
    window->resize(400, 300);
    EXPECT_EQ(window->size(), QSize(980, 560));

    auto* split = window->findChild<QSplitter*>(QStringLiteral("split"));
    ASSERT_NE(split, nullptr);
    window->resize(1320, 820);
    // Lets the splitter lay itself out at the restored width before its sizes are read.
    QCoreApplication::processEvents();
    EXPECT_EQ(split->sizes().front(), 270);
    // The handle is dragged as far as it goes each way.
    QWidget* handle = split->handle(1);
    // Positions are relative to the handle, so each drag starts from wherever the last one left
    // it. The result is the new sidebar width.
    const auto drag = [&](int by) {
        const QPoint grip = handle->rect().center();
        QTest::mousePress(handle, Qt::LeftButton, {}, grip);
        QTest::mouseMove(handle, grip + QPoint(by, 0));
        QTest::mouseRelease(handle, Qt::LeftButton, {}, grip + QPoint(by, 0));
        return split->sizes().front();
    };
    // The sidebar stops at its limits: 270 - 200 would be 70 but it stays at 220, and 220 + 400
    // would be 620 but it ends at 420.
    EXPECT_EQ(drag(-200), 220);
    EXPECT_EQ(drag(400), 420);
}

TEST_F(Window, changingTheSelectionSavesWhatWasTypedAtOnce)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" }, { "b.yml", "https://a.test/b" } });
    select(api, "request:a.yml");
    APIRequest edited = model->request("a.yml", api);
    edited.url = "https://a.test/typed";
    model->updateRequest(edited, api);
    // An edit stays in the model at first; the file still has the old address until something
    // forces the save.
    EXPECT_EQ(fileText(api.root() / "a.yml").find("typed"), std::string::npos);

    select(api, "request:b.yml");
    EXPECT_NE(fileText(api.root() / "a.yml").find("https://a.test/typed"), std::string::npos);
    // The save made by the change of selection leaves no timer behind that would write the file a
    // second time.
    EXPECT_EQ(harness.timers->pendingCount(), 0u);

    edited.url = "https://a.test/again";
    model->updateRequest(edited, api);
    // Here a.yml is edited while b.yml is selected, so clearing the selection must also save a
    // request that isn't the selected one.
    model->setSelection(std::nullopt);
    EXPECT_NE(fileText(api.root() / "a.yml").find("https://a.test/again"), std::string::npos);
}

TEST_F(Window, theNoticeShowsOverTheBottomEdgeUntilClicked)
{
    NoticeBanner& notice = window->notice();
    EXPECT_FALSE(notice.isVisible());
    model->showNotice("Moved <b>{{token}}</b> to your keyring.");
    EXPECT_TRUE(notice.isVisible());
    // The angle brackets and braces come back unchanged, so the text isn't taken as markup or as a
    // variable.
    EXPECT_EQ(notice.text(), "Moved <b>{{token}}</b> to your keyring.");
    const QWidget* content = notice.parentWidget();
    // QRect::bottom() is the last row inside the rectangle, top + height - 1, hence the + 1 to get
    // the edge. The wait allows for a layout that settles later.
    EXPECT_TRUE(
        waitFor([&] { return notice.capsule().bottom() + 1 == content->height() - NoticeBanner::bottomDistance; }));
    // One pixel of slack covers the rounding when a width is halved.
    EXPECT_NEAR(notice.capsule().center().x(), content->width() / 2, 1);

    QTest::mouseClick(&notice, Qt::LeftButton);
    // The click clears the notice in the model and doesn't merely hide the banner.
    EXPECT_FALSE(model->notice());
    // The notice's own timer was stopped with it: a later notice gets its full time.
    model->showNotice("Second");
    harness.timers->advance(std::chrono::milliseconds(4900));
    EXPECT_EQ(model->notice(), "Second");
}

TEST_F(Window, theToolbarOffersNewItemsOnlyWithACollection)
{
    MainToolbar& toolbar = window->toolbar();
    EXPECT_FALSE(toolbar.newButton()->isEnabled());
    EXPECT_TRUE(toolbar.importButton()->isEnabled());
    EXPECT_FALSE(toolbar.environmentButton()->isVisible());
    EXPECT_EQ(entries(toolbar.importButton()->menu()),
        (std::vector<std::string> { "Postman Collection\u2026", "Postman Environment\u2026",
            "Insomnia Collection\u2026", "OpenAPI or Swagger\u2026", "OpenCollection File\u2026", "cURL\u2026" }));

    Workspace& api = open("API", { { "a.yml", "https://a.test/a" } });
    QCoreApplication::processEvents();
    EXPECT_TRUE(toolbar.newButton()->isEnabled());
    EXPECT_EQ(entries(toolbar.newButton()->menu()),
        (std::vector<std::string> {
            "HTTP Request", "GraphQL Query", "WebSocket", "MCP Server", "-", "Folder", "Paste cURL\u2026" }));
    EXPECT_TRUE(toolbar.environmentButton()->isVisible());
    EXPECT_EQ(toolbar.environmentButton()->text(), "No Environment");
    EXPECT_EQ(entries(toolbar.environmentButton()->menu()),
        (std::vector<std::string> { "\u2713 No Environment", "-", "Edit Environments\u2026" }));

    // The first entry is "HTTP Request"; triggering it creates the request and selects it too.
    toolbar.newButton()->menu()->actions().front()->trigger();
    ASSERT_TRUE(model->selectedRequest());
    EXPECT_EQ(model->selectedRequest()->second.name, "New Request");
    toolbar.environmentButton()->menu()->actions().back()->trigger();
    EXPECT_EQ(model->sheet()->id(), "env-" + api.id().text());
}

TEST_F(Window, theEnvironmentMenuChecksTheChosenEnvironment)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" } });
    APICollection collection = api.collection();
    collection.environments
        = { APIEnvironment("Dev.yml", "Dev & Test", "#3366FF"), APIEnvironment("Prod.yml", "Prod", "#36F") };
    // The environments were added to a local copy, so they take effect only once it is set back.
    api.setCollection(collection);

    EnvironmentMenuModel menu = environmentMenuModel(api);
    EXPECT_EQ(menu.accessibleName, "Environment: none");
    EXPECT_EQ(menu.fallbackDot, EnvironmentMenuModel::Dot::secondary);

    model->selectEnvironment("Dev.yml", api);
    menu = environmentMenuModel(api);
    EXPECT_EQ(menu.label, "Dev & Test");
    EXPECT_EQ(menu.color, "#3366FF");
    EXPECT_EQ(menu.accessibleName, "Environment: Dev & Test");
    QToolButton* button = window->toolbar().environmentButton();
    // Qt reads a single & in button and action text as a shortcut mark, so the widgets double it
    // while the model's label keeps the plain name.
    EXPECT_EQ(button->text(), "Dev && Test");
    EXPECT_EQ(entries(button->menu()),
        (std::vector<std::string> {
            "No Environment", "-", "\u2713 Dev && Test", "Prod", "-", "Edit Environments\u2026" }));

    // Separators count as actions: 0 is "No Environment", 1 a separator, 2 Dev and 3 Prod.
    button->menu()->actions()[3]->trigger();
    EXPECT_EQ(api.environmentID(), "Prod.yml");
    EXPECT_EQ(environmentMenuModel(api).fallbackDot, EnvironmentMenuModel::Dot::accent);

    // A stored choice that names no environment checks nothing and reads as none.
    api.setEnvironmentID("Gone.yml");
    menu = environmentMenuModel(api);
    EXPECT_EQ(menu.label, "No Environment");
    EXPECT_EQ(menu.accessibleName, "Environment: none");
    for (const auto& choice : menu.choices)
        EXPECT_FALSE(choice.checked) << choice.title;
}

TEST_F(Window, onlyValidLinksChangeAnything)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" } });
    Workspace& other = open("Other", { { "b.yml", "https://a.test/b" } });
    // Opening the second collection may have moved the selection, so it is put back on the first;
    // a link that wrongly took effect would then show as a change of workspace.
    select(api, "request:a.yml");
    const std::string path = other.root().string();
    // Each link but the last breaks one part of the valid form: scheme, user, port, fragment,
    // command, then an extra path. The last is no link at all.
    for (const std::string& bad : { "https://open?path=" + path, "vellumbry://user@open?path=" + path,
             "vellumbry://open:8080?path=" + path, "vellumbry://open?path=" + path + "#top",
             "vellumbry://delete?path=" + path, "vellumbry://open/x?path=" + path, std::string("not a link") }) {
        window->openLink(QString::fromStdString(bad));
        // Gives a link that acts through the event loop the chance to do so, or the check could
        // pass too early.
        QCoreApplication::processEvents();
        EXPECT_EQ(model->selection()->workspace, api.id()) << bad;
    }
    window->openLink(QString::fromStdString("vellumbry://open?path=" + path));
    EXPECT_TRUE(pumpUntil([&] { return model->selection()->workspace == other.id(); }));

    // A request from a link is shown first and added only when the user agrees.
    harness.dialogs->askAnswer = 1;
    window->openLink(QStringLiteral("vellumbry://request?method=POST&url=https%3A%2F%2Fa.test%2Fitems&name=Items"));
    EXPECT_TRUE(pumpUntil([&] { return !harness.dialogs->questions.empty(); }));
    EXPECT_EQ(harness.dialogs->questions.back(), "Add a request from a link?");
    // With the answer set to 1 the question is asked but no file is written for the request.
    EXPECT_FALSE(std::filesystem::exists(other.root() / "Items.yml"));
}

} // namespace vellumbry::app::testing
