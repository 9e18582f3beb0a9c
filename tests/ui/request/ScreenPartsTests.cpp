// The URL bar, the split of request and response, and the read-only banner, over a real model.
#include "ScreenHarness.h"

#include "request/ReadOnlyBanner.h"
#include "request/RequestBinding.h"
#include "request/RequestSplit.h"
#include "request/SideBySide.h"
#include "request/URLBar.h"
#include "widgets/ThemeColor.h"

#include "support/WaitFor.h"

#include <QAccessible>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSplitter>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

// A request's id is its file's path inside the collection folder, which is how the harness can
// read the file by the same id.
constexpr auto getUser = "Users/Get user.yml";
constexpr auto deleteUser = "Users/Admin/Delete user.yml";

// Leaves path parameters out, so a test sees just the rows that belong to the URL's query. Order
// and duplicates are kept, and a row that is off is listed too.
std::vector<std::pair<std::string, std::string>> queryPairs(const APIRequest& request)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    for (const Param& param : request.params) {
        if (param.kind == Param::Kind::query)
            pairs.emplace_back(param.name, param.value);
    }
    return pairs;
}

// A URL bar in a window of its own, over one request of the harness.
struct ShownBar {
    // The default focus object is made anew at each call, so bars share one only when a test
    // passes it in. Nothing is on screen until show(), and some tests check a bar without showing
    // it.
    ShownBar(
        ScreenHarness& harness, const std::string& id, std::shared_ptr<URLFocus> focus = std::make_shared<URLFocus>())
        : binding(*harness.model, *harness.workspace, id)
    {
        window.resize(900, 60);
        // Somewhere else for the focus to be. Both this field and the bar are children of the
        // window, which deletes them.
        other = new QLineEdit(&window);
        bar = new URLBar(*harness.context, binding, std::move(focus), &window);
        bar->setGeometry(0, 0, 900, 50);
        other->setGeometry(0, 50, 100, 10);
    }
    void show()
    {
        window.show();
        window.activateWindow();
        // Starts with the focus outside the address, so finding it there later means something
        // moved it.
        other->setFocus();
    }
    // Declared before the window so that it is destroyed after it: the window takes the bar down
    // while the binding still exists.
    RequestBinding binding;
    QWidget window;
    QLineEdit* other = nullptr;
    URLBar* bar = nullptr;
};

TEST(URLBar, typedQueryItemsBecomeRowsInTheSameEditAndAreSavedAfterThePause)
{
    ScreenHarness harness;
    ShownBar shown(harness, deleteUser);
    shown.show();
    const std::string before = harness.file(deleteUser);
    QLineEdit& address = *shown.bar->addressField();
    address.setFocus();
    // Puts the cursor at the end without selecting, so the typed keys extend the URL instead of
    // replacing it.
    address.end(false);
    QTest::keyClicks(&address, "?q=1");

    // The model is read before the timers move: the URL and its row are both there already, while
    // the file still has its old text.
    const APIRequest request = harness.request(deleteUser);
    EXPECT_EQ(request.url, "{{baseUrl}}/{{usersPath}}/{{userId}}?q=1");
    EXPECT_EQ(queryPairs(request), (std::vector<std::pair<std::string, std::string>> { { "q", "1" } }));
    EXPECT_EQ(harness.file(deleteUser), before);
    // The harness's timers are fakes, so the pause passes at once and without real waiting. Both
    // the URL and the row's name must then be in the file.
    harness.app.timers->advance(AppModel::saveDelay);
    EXPECT_NE(harness.file(deleteUser).find("?q=1"), std::string::npos);
    EXPECT_NE(harness.file(deleteUser).find("name: q"), std::string::npos);
}

TEST(URLBar, theMethodMenuOffersEveryMethodAndWritesTheChoice)
{
    ScreenHarness harness;
    ShownBar shown(harness, getUser);
    shown.show();
    QToolButton& method = *shown.bar->methodButton();
    EXPECT_EQ(method.text(), "GET");
    EXPECT_EQ(method.accessibleName(), "Method, GET");
    QStringList titles;
    for (QAction* action : method.menu()->actions())
        titles.push_back(action->text());
    EXPECT_EQ(titles, QStringList({ "GET", "POST", "PUT", "PATCH", "DELETE", "HEAD", "OPTIONS", "TRACE", "CONNECT" }));
    // Index 1 is POST in the list checked just above; trigger() acts as a pick from the menu
    // without opening it.
    method.menu()->actions()[1]->trigger();
    EXPECT_EQ(harness.request(getUser).method, "POST");
    EXPECT_EQ(method.text(), "POST");
    EXPECT_EQ(method.accessibleName(), "Method, POST");
    // The button keeps its fixed width when the text grows from GET to POST.
    EXPECT_EQ(method.width(), URLBar::methodWidth);
}

TEST(URLBar, returnSendsTheSelectedRequestAndTheButtonFollowsTheRun)
{
    ScreenHarness harness;
    // A selection names its item by a prefix and the request's id, here "request:Users/Get
    // user.yml".
    harness.model->setSelection(Selection { harness.workspace->id(), std::string("request:") + getUser });
    ShownBar shown(harness, getUser);
    shown.show();
    QPushButton& action = *shown.bar->actionButton();
    EXPECT_EQ(action.text(), "Send");

    // The fixture's collection runs scripts, so the first send asks about them.
    QTest::keyClick(shown.bar->addressField(), Qt::Key_Return);
    ASSERT_TRUE(harness.model->pendingScripts());
    EXPECT_EQ(harness.model->pendingScripts()->requestID, getUser);
    // Drops the question so that nothing is sent; the run below is played by hand through its
    // state.
    harness.model->cancelPendingScripts();

    RunState& run = harness.model->runState(getUser, *harness.workspace);
    // The flag is set before the signal goes out, so a listener that reads the state sees the new
    // value.
    run.running = true;
    emit run.changed();
    EXPECT_EQ(action.text(), "Cancel");
    run.running = false;
    emit run.changed();
    EXPECT_EQ(action.text(), "Send");
}

TEST(URLBar, eachKindHasItsLeadingElementAndAction)
{
    ScreenHarness harness;
    const std::string socket = harness.add(RequestKind::websocket, "wss://");
    ShownBar socketBar(harness, socket);
    EXPECT_EQ(socketBar.bar->methodButton(), nullptr);
    const auto labels = socketBar.bar->findChildren<QLabel*>();
    ASSERT_FALSE(labels.empty());
    // This takes the first label in the bar's child order, so a label placed ahead of the kind's
    // own would break the check.
    EXPECT_EQ(labels.front()->text(), "WS");
    EXPECT_EQ(labels.front()->accessibleName(), "WebSocket");
    EXPECT_EQ(socketBar.bar->actionButton()->text(), "Connect");
    EXPECT_EQ(socketBar.bar->addressField()->placeholderText(), "wss://example.com/socket");

    const std::string graphql = harness.add(RequestKind::graphql);
    ShownBar graphqlBar(harness, graphql);
    // The harness adds its requests with the method GET, yet the GraphQL button reads POST.
    EXPECT_EQ(graphqlBar.bar->methodButton()->text(), "POST");

    const std::string mcp = harness.add(RequestKind::mcp);
    // The transport is set before the bar is built, so the bar starts out as one for a local
    // program: no action button, and a field that names a program.
    harness.edit(mcp, [](APIRequest& request) { request.mcp.transport = MCPTransport::stdio; });
    ShownBar mcpBar(harness, mcp);
    EXPECT_EQ(mcpBar.bar->actionButton(), nullptr);
    EXPECT_EQ(mcpBar.bar->addressField()->accessibleName(), "Program to run");
    QTest::keyClicks(mcpBar.bar->addressField(), "npx");
    // For this transport the field writes to the command, and the URL must stay empty.
    EXPECT_EQ(harness.request(mcp).mcp.command, "npx");
    EXPECT_EQ(harness.request(mcp).url, "");
}

TEST(URLBar, goToURLIsAnsweredByTheBarOnScreenEvenWhenRaisedBeforeItExisted)
{
    ScreenHarness harness;
    // Passed to the three bars in turn and outlives the first, so an answer given by one bar is
    // known to the next.
    auto focus = std::make_shared<URLFocus>();
    {
        ShownBar first(harness, getUser, focus);
        first.show();
        harness.model->goToURL();
        ASSERT_TRUE(waitFor([&] { return first.bar->addressField()->hasFocus(); }));
        // The address on screen is selected, so typing replaces it.
        EXPECT_EQ(first.bar->addressField()->selectedText(), first.bar->addressField()->text());
    }
    // Raised with no bar on screen, as when a new request is selected after the raise: its keys
    // go after the address.
    harness.model->goToURL();
    // The first bar is gone with its block, so the raise above waited for this one. No selection
    // and a cursor at the end mean that further keys extend the address.
    ShownBar later(harness, getUser, focus);
    later.show();
    EXPECT_TRUE(waitFor([&] { return later.bar->addressField()->hasFocus(); }));
    EXPECT_FALSE(later.bar->addressField()->hasSelectedText());
    EXPECT_EQ(later.bar->addressField()->cursorPosition(), later.bar->addressField()->text().size());

    // Answered once: the next bar leaves the focus alone.
    ShownBar third(harness, getUser, focus);
    third.show();
    // Nothing is expected to happen, so there is no condition to wait for; the pause gives a late
    // focus change time to show itself.
    settle(std::chrono::milliseconds(300));
    EXPECT_FALSE(third.bar->addressField()->hasFocus());
}

// Go to URL, then End and more of the address typed before the app's next turn, as a busy app
// reads keys that come quickly: they reach the address, not what had the focus before.
TEST(URLBar, keysTypedRightAfterGoToURLReachTheAddress)
{
    ScreenHarness harness;
    harness.model->setSelection(Selection { harness.workspace->id(), std::string(Selection::requestPrefix) + getUser });
    auto focus = std::make_shared<URLFocus>();
    // Marks what was raised so far as answered, so that only the goToURL() below can move the
    // focus.
    focus->answered = harness.model->focusURL();
    ShownBar shown(harness, getUser, focus);
    shown.show();
    // The focus must really be in the other field first, or the keys could reach the address
    // without Go to URL having moved anything.
    ASSERT_TRUE(waitFor([&] { return shown.other->hasFocus(); }));
    const QString address = shown.bar->addressField()->text();

    harness.model->goToURL();
    // The focus widget is asked for with no turn of the event loop after goToURL(), so the key
    // arrives only if the focus has moved by the time that call returns. End also clears any
    // selection, so "/x" is added to the address instead of replacing it.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
    QTest::keyClicks(QApplication::focusWidget(), "/x");
    // Nothing Go to URL left for later takes the focus away either.
    EXPECT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(shown.bar->addressField()->hasFocus());
    EXPECT_EQ(shown.bar->addressField()->text(), address + "/x");
    EXPECT_EQ(shown.other->text(), "");
}

TEST(URLBar, aRequestWithoutAnAddressLeavesTheFocusWhereItIsWhenMerelySelected)
{
    // Selected in the tree, not added: the one who arrows through the tree stays there, whether
    // the field is a URL or the program of a local MCP server.
    ScreenHarness harness;
    const std::string socket = harness.add(RequestKind::websocket, "wss://");
    const std::string local = harness.add(RequestKind::mcp);
    harness.edit(local, [](APIRequest& request) { request.mcp.transport = MCPTransport::stdio; });
    auto focus = std::make_shared<URLFocus>();
    // With nothing left to answer, a bar that takes the focus here would do so merely because its
    // request was shown.
    focus->answered = harness.model->focusURL();
    for (const std::string& id : { socket, local }) {
        ShownBar shown(harness, id, focus);
        shown.show();
        settle(std::chrono::milliseconds(300));
        EXPECT_FALSE(shown.bar->addressField()->hasFocus()) << id;
    }
}

TEST(URLBar, aReadOnlyCollectionsAddressCannotBeEdited)
{
    ScreenHarness harness("bru");
    // Takes the first request the fixture has, in folders or not, so the test does not depend on
    // its file names.
    const auto requests = APICollection::flattenRequests(harness.workspace->collection().items);
    ASSERT_FALSE(requests.empty());
    const std::string id = requests.front()->id;
    ShownBar shown(harness, id);
    shown.show();
    const std::string url = harness.request(id).url;
    QTest::keyClicks(shown.bar->addressField(), "x");
    EXPECT_EQ(harness.request(id).url, url);
    // The field's own text is compared as well as the model's, so the key must be refused in the
    // field and not just dropped on its way to the request.
    EXPECT_EQ(shown.bar->addressField()->text().toStdString(), url);
}

// The split in a window of the given width.
struct ShownSplit {
    ShownSplit(ScreenHarness& harness, int width)
    {
        editor = new QWidget;
        response = new QWidget;
        // The callback only collects the fractions it is given, so tests can count and compare
        // what would be stored while the preferences stay as they were. It captures this, so the
        // object has to stay where it was built.
        split = new RequestSplit(
            harness.model->prefs(), [this](double fraction) { remembered.push_back(fraction); }, editor, response,
            &window);
        window.resize(width, 500);
        split->setGeometry(0, 0, width, 500);
        window.show();
        // Lets the layout finish, as the tests read pane sizes straight after construction.
        settle();
    }
    QWidget window;
    QWidget* editor = nullptr;
    QWidget* response = nullptr;
    RequestSplit* split = nullptr;
    std::vector<double> remembered;
};

TEST(RequestSplit, sideBySideStartsAtTheStoredFractionAndADragStoresTheClampedPosition)
{
    ScreenHarness harness;
    ShownSplit shown(harness, 1000);
    ASSERT_TRUE(shown.split->isSideBySide());
    EXPECT_EQ(shown.editor->width(), 500);
    // QRect::right() is the last column inside, so 999 is the edge of a width of 1000.
    EXPECT_EQ(shown.response->geometry().right(), 999);

    QWidget* handle = shown.split->sideBySideLayout()->handle();
    const QPoint middle = handle->rect().center();
    QTest::mousePress(handle, Qt::LeftButton, {}, middle);
    // Aims far past the right edge, so the clamp and not the pointer decides where the divider
    // stops.
    QTest::mouseMove(handle, middle + QPoint(4000, 0));
    QTest::mouseRelease(handle, Qt::LeftButton, {}, middle + QPoint(4000, 0));
    EXPECT_EQ(shown.editor->width(), 679);
    // Press, move and release together store one value, and it is the place reached: 679 / 1000 =
    // 0.679.
    ASSERT_EQ(shown.remembered.size(), 1u);
    EXPECT_DOUBLE_EQ(shown.remembered.back(), 0.679);
    // The share is cut, not rounded: 67.9 reads as 67 percent.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(handle)->text(QAccessible::Description), "67 percent");
    EXPECT_EQ(handle->accessibleName(), "Divider between the request and the response");
}

TEST(RequestSplit, assistiveTechnologiesReadTheShareAndStepItWithinTheClamp)
{
    ScreenHarness harness;
    ShownSplit shown(harness, 1000);
    QAccessibleInterface* divider = QAccessible::queryAccessibleInterface(shown.split->sideBySideLayout()->handle());
    ASSERT_NE(divider, nullptr);
    EXPECT_EQ(divider->text(QAccessible::Name), "Divider between the request and the response");
    EXPECT_EQ(divider->text(QAccessible::Value), "50 percent");
    EXPECT_EQ(divider->childCount(), 0);
    QAccessibleActionInterface* actions = divider->actionInterface();
    ASSERT_NE(actions, nullptr);
    // Ten steps ask for more than the clamp allows, so the surplus ones must leave the editor at
    // 679.
    for (int step = 0; step < 10; ++step)
        actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(shown.editor->width(), 679);
    EXPECT_EQ(divider->text(QAccessible::Value), "67 percent");
    ASSERT_FALSE(shown.remembered.empty());
    EXPECT_DOUBLE_EQ(shown.remembered.back(), 0.679);
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    // One step is 0.05, taken from the clamped place: 0.679 - 0.05 = 0.629. Surplus increases are
    // not saved up, or the first decrease would show no movement.
    EXPECT_DOUBLE_EQ(shown.remembered.back(), 0.629);

    // A split pane, whose value a screen reader speaks with it; Home and End take it as far as
    // the panes' minimums let it go.
    EXPECT_EQ(divider->role(), QAccessible::Splitter);
    QAccessibleValueInterface* value = divider->valueInterface();
    ASSERT_NE(value, nullptr);
    QWidget* handle = shown.split->sideBySideLayout()->handle();
    QTest::keyClick(handle, Qt::Key_End);
    // Compared with the limits the interface itself reports, so the keys and the announced range
    // have to agree.
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), value->maximumValue().toDouble());
    QTest::keyClick(handle, Qt::Key_Home);
    EXPECT_DOUBLE_EQ(value->currentValue().toDouble(), value->minimumValue().toDouble());
    // Rules out a range shrunk to a single point, which would pass both checks above.
    EXPECT_LT(value->currentValue().toDouble(), 50);
    EXPECT_EQ(divider->text(QAccessible::Description), divider->text(QAccessible::Value));
}

TEST(RequestSplit, tooNarrowForBothPanesTheResponseGoesBelowAndNothingOverflows)
{
    ScreenHarness harness;
    ShownSplit shown(harness, 600);
    EXPECT_FALSE(shown.split->isSideBySide());
    // The corner is mapped to the window because a pane's own coordinates start at its own origin;
    // 599 is the last column of a 600 wide window.
    EXPECT_LE(shown.editor->mapTo(&shown.window, shown.editor->rect().bottomRight()).x(), 599);
    EXPECT_LE(shown.response->mapTo(&shown.window, shown.response->rect().bottomRight()).x(), 599);
    EXPECT_GE(shown.editor->height(), RequestSplit::paneMinimumHeight);
    EXPECT_GE(shown.response->height(), RequestSplit::paneMinimumHeight);

    shown.window.resize(1000, 500);
    // No layout ties the split to the window, so its geometry has to be set along with the
    // window's size.
    shown.split->setGeometry(0, 0, 1000, 500);
    settle();
    EXPECT_TRUE(shown.split->isSideBySide());
    EXPECT_EQ(shown.editor->width(), 500);
}

TEST(RequestSplit, theResponseBelowSettingSwitchesAtOnceAndKeepsTheFraction)
{
    ScreenHarness harness;
    // Set before the split is built, since it takes its starting position from the preferences:
    // 0.6 of 1000 is 600.
    harness.model->prefs().setRequestSplitFraction(0.6);
    ShownSplit shown(harness, 1000);
    EXPECT_EQ(shown.editor->width(), 600);
    harness.model->prefs().setResponseBelow(true);
    // Checked without settling first, so the arrangement must change within the setter's call.
    // Index 1 then puts the response after the editor.
    EXPECT_FALSE(shown.split->isSideBySide());
    EXPECT_EQ(shown.split->stackedLayout()->indexOf(shown.response), 1);
    harness.model->prefs().setResponseBelow(false);
    // The switch back is immediate too, but the width is measured only after the layout has run.
    settle();
    EXPECT_TRUE(shown.split->isSideBySide());
    EXPECT_EQ(shown.editor->width(), 600);
    // Going below and back must not write a fraction of its own.
    EXPECT_DOUBLE_EQ(harness.model->prefs().requestSplitFraction(), 0.6);
}

TEST(ReadOnlyBanner, showsWhyAndOffersConversionOnlyForReadOnlyFormats)
{
    {
        ScreenHarness harness("bru");
        ReadOnlyBanner banner(*harness.model, *harness.workspace);
        // The test never shows the banner; it sets its own visibility from the workspace it is
        // given.
        EXPECT_FALSE(banner.isHidden());
        EXPECT_EQ(banner.message(),
            "This is a .bru collection. Vellumbry sends its requests, but saves only OpenCollection YAML.");
        QTest::mouseClick(banner.convertButton(), Qt::LeftButton);
        EXPECT_EQ(harness.app.dialogs->suggestedNames.size(), 1u); // asked where the copy goes
    }
    {
        ScreenHarness harness("single-file");
        ReadOnlyBanner banner(*harness.model, *harness.workspace);
        // Only the start of the message is fixed here, so the rest can be reworded freely.
        EXPECT_TRUE(banner.message().startsWith("This collection is one bundled opencollection.yml."));
    }
    // The default fixture is one the app can save to, so there is nothing to explain and the
    // banner hides itself.
    ScreenHarness harness;
    ReadOnlyBanner banner(*harness.model, *harness.workspace);
    EXPECT_TRUE(banner.isHidden());
}

} // namespace
} // namespace vellumbry::app::testing
