/*
 * Drives the tray's panel widget directly against the fixture's model: collections are opened and
 * sends recorded, then the panel is built and its rows, texts and clicks are read back. Three
 * counters stand in for the actions the panel is handed, so a click that reaches one shows as a
 * number. Changes to requests, history or settings made while a panel exists are followed by
 * refresh() before the recent rows are read, whereas a row's live status arrives through its run
 * state's changed signal. The colour functions are checked on their own as tables, without a
 * fixture.
 */
#include "TrayFixture.h"

#include "shell/tray/MenuBarPanel.h"
#include "shell/tray/MenuRow.h"
#include "shell/tray/PanelColors.h"
#include "shell/tray/RecentRow.h"

#include "widgets/Colors.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>

namespace vellumbry::app::testing {
namespace {

struct Panel : TrayFixture {
    int opened = 0;
    int settingsShown = 0;
    int quits = 0;

    std::unique_ptr<MenuBarPanel> make()
    {
        // The actions are matched by position: open the main window, show the settings, quit. They
        // capture this fixture and the panel refers to its model, so a panel must not outlive the
        // test that made it.
        auto panel = std::make_unique<MenuBarPanel>(
            *model, MenuBarPanel::Actions { [this] { ++opened; }, [this] { ++settingsShown; }, [this] { ++quits; } });
        panel->show();
        return panel;
    }

    // Finds a label by its object name. A missing label and a hidden one both read as an empty
    // string; isHidden() asks for the label's own state, not whether its window is on screen.
    static QString text(QWidget* row, const char* label)
    {
        auto* found = row->findChild<QLabel*>(QString::fromLatin1(label));
        return found && !found->isHidden() ? found->text() : QString();
    }

    // Each row as "method name · collection · status [shortcut]".
    static std::vector<std::string> rows(const MenuBarPanel& panel)
    {
        std::vector<std::string> shown;
        for (RecentRow* row : panel.recentRows()) {
            QString line = text(row, "method") + ' ' + text(row, "name") + QStringLiteral(" \u00B7 ")
                + text(row, "collection") + QStringLiteral(" \u00B7 ") + row->statusText();
            // The key is added when the row carries one and its label is not hidden. A row with a
            // nonempty shortcut() must have a label named "shortcut"; && skips the lookup for the
            // other rows.
            if (!row->shortcut().isEmpty() && !row->findChild<QLabel*>(QStringLiteral("shortcut"))->isHidden())
                line += " [" + row->shortcut() + "]";
            shown.push_back(line.toStdString());
        }
        return shown;
    }
};

TEST_F(Panel, withNothingSentOrOpenOnlyTheAppRowsAreEnabled)
{
    auto panel = make();
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("heading"))->text(), "Vellumbry");
    EXPECT_EQ(
        panel->findChild<QLabel*>(QStringLiteral("subtitle"))->text(), "Requests you send show here, to send again.");
    EXPECT_TRUE(panel->recentRows().empty());

    const std::vector<std::pair<QString, bool>> expected { { "Copy Last Response", false },
        { "Paste cURL as New Request\u2026", false }, { "New Request", false }, { "Open Vellumbry", true },
        { "Settings\u2026", true }, { "Quit Vellumbry", true } };
    // Runs parallel to the expected list: index 3 pairs "open" with "Open Vellumbry", enabled. A
    // new row needs an entry at the same place in both.
    const QStringList names { "copy", "paste", "new", "open", "settings", "quit" };
    for (int index = 0; index < names.size(); ++index) {
        MenuRow* row = panel->row(names[index]);
        ASSERT_NE(row, nullptr) << names[index].toStdString();
        EXPECT_EQ(row->title(), expected[index].first);
        EXPECT_EQ(row->isEnabled(), expected[index].second) << names[index].toStdString();
        EXPECT_DOUBLE_EQ(row->drawnOpacity(), expected[index].second ? 1.0 : MenuRowStyle::disabledOpacity);
    }
    EXPECT_EQ(panel->row("paste")->detail(), "From a command you copied.");
    // A row without a second line gives no value rather than an empty string.
    EXPECT_EQ(panel->row("copy")->detail(), std::nullopt);
    EXPECT_EQ(text(panel->row("settings"), "shortcut"), "Ctrl+,");

    panel->row("open")->click();
    panel->row("settings")->click();
    panel->row("quit")->click();
    // A disabled row does nothing.
    panel->row("new")->click();
    // With a collection open, New Request calls the open action too, so a count of one also shows
    // that the click on the disabled row was dropped.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(settingsShown, 1);
    EXPECT_EQ(quits, 1);
    EXPECT_TRUE(model->workspaces().empty());
}

TEST_F(Panel, listsEachSendableRequestOnceNewestFirstAtMostFive)
{
    // Nothing is sent to these addresses: record() writes the history directly, and the URLs just
    // fill the request files.
    Workspace& shop = open("Shop",
        { { "a.yml", "http://127.0.0.1:9/a" }, { "b.yml", "http://127.0.0.1:9/b" }, { "c.yml", "http://127.0.0.1:9/c" },
            { "d.yml", "http://127.0.0.1:9/d" }, { "e.yml", "http://127.0.0.1:9/e" },
            { "f.yml", "http://127.0.0.1:9/f" }, { "ws.yml", "ws://127.0.0.1:9/ws" } });
    // Both collections are named "Shop", so the second needs a folder of its own; without the
    // third argument the two would share one path.
    Workspace& twin = open("Shop", { { "only.yml", "http://127.0.0.1:9/only" } }, "Shop copy");
    // Six sends of one request are one row.
    for (int index = 0; index < 6; ++index)
        record(shop, "a.yml", 200);
    auto panel = make();
    EXPECT_EQ(rows(*panel), std::vector<std::string> { "GET a \u00B7 Shop \u00B7 200 [Ctrl+Alt+Super+Return]" });
    EXPECT_EQ(panel->findChild<QLabel*>(QStringLiteral("subtitle"))->text(), "Send again");

    // A request that became a WebSocket one, and one only the second "Shop" has, are left out
    // and take no place; statuses and failures come from the history.
    record(shop, "ws.yml", 101);
    APIRequest socket = model->request("ws.yml", shop);
    socket.kind = RequestKind::websocket;
    model->updateRequest(socket, shop);
    record(twin, "only.yml", 200);
    record(shop, "b.yml", 404);
    record(shop, "c.yml", std::nullopt);
    record(shop, "d.yml", 302);
    record(shop, "e.yml", 503);
    record(shop, "f.yml", 201);
    panel->refresh();
    // Eight requests have been recorded by now. Without ws and only, a to f remain, and the limit
    // of five drops a, the oldest. The hot key stands on the first row because it sends the newest
    // request.
    EXPECT_EQ(rows(*panel),
        (std::vector<std::string> { "GET f \u00B7 Shop \u00B7 201 [Ctrl+Alt+Super+Return]",
            "GET e \u00B7 Shop \u00B7 503", "GET d \u00B7 Shop \u00B7 302", "GET c \u00B7 Shop \u00B7 Failed",
            "GET b \u00B7 Shop \u00B7 404" }));

    // The hot key's text goes with its setting.
    model->settings().set(QStringLiteral("menuBarShortcut"), false);
    panel->refresh();
    EXPECT_EQ(rows(*panel).front(), "GET f \u00B7 Shop \u00B7 201");

    // An edited request shows as it is now; the copy row keeps the name the history recorded.
    APIRequest edited = model->request("f.yml", shop);
    edited.name = "Fetch";
    edited.method = "patch";
    model->updateRequest(edited, shop);
    panel->refresh();
    RecentRow* first = panel->recentRows().front();
    EXPECT_EQ(text(first, "name"), "Fetch");
    // The method is shown as the request spells it, not in capitals.
    EXPECT_EQ(text(first, "method"), "patch");
    EXPECT_EQ(first->toolTip(), "Send \u201CFetch\u201D again");
    EXPECT_EQ(first->accessibleName(), "Send patch Fetch again, last status 201");

    // Closing the first "Shop" drops its rows; the second is now the first of that name.
    model->closeWorkspace(shop);
    panel->refresh();
    // The entry recorded for the second collection was in the history all along; it gets a row as
    // soon as its collection is the one the name "Shop" leads to.
    EXPECT_EQ(rows(*panel), std::vector<std::string> { "GET only \u00B7 Shop \u00B7 200" });
}

TEST_F(Panel, aRowFollowsItsRequestsLiveRun)
{
    Workspace& shop = open("Shop", { { "a.yml", "http://127.0.0.1:9/a" } });
    // A row exists for a request with a history entry, so one is recorded before the panel is
    // made.
    record(shop, "a.yml", 200);
    auto panel = make();
    RecentRow* row = panel->recentRows().front();
    EXPECT_FALSE(row->showsSpinner());

    RunState& state = model->runState("a.yml", shop);
    // The test plays the send itself. Fields are set before the signal because the row reads them
    // when it arrives, and the checks right after the emit need neither an event loop nor
    // refresh().
    state.running = true;
    emit state.changed();
    EXPECT_TRUE(row->showsSpinner());

    // A failed send is "Failed" in the DELETE colour though the history's last entry had a 200.
    state.running = false;
    state.error = "Could not connect to the server.";
    emit state.changed();
    EXPECT_FALSE(row->showsSpinner());
    EXPECT_EQ(row->statusText(), "Failed");
    EXPECT_TRUE(row->statusFailed());

    // The old error is cleared so that the state is a plain finished send. The history still ends
    // with a 200, so 418 can come from nowhere but the live run.
    state.error.reset();
    state.response = HTTPResponse(418);
    emit state.changed();
    EXPECT_EQ(row->statusText(), "418");
    EXPECT_EQ(row->statusCode(), 418);
}

TEST(PanelColors, tintsFollowTheFourMethodColours)
{
    const ThemeColor get = methodColor("GET"), post = methodColor("POST"), put = methodColor("PUT"),
                     remove = methodColor("DELETE"), patch = methodColor("PATCH");
    // PATCH is expected in the colour methodColor() gives PUT, while HEAD and OPTIONS take the one
    // it gives PATCH. Spelling in small or mixed letters makes no difference.
    const std::vector<std::pair<std::string, ThemeColor>> methods { { "GET", get }, { "get", get }, { "POST", post },
        { "PUT", put }, { "patch", put }, { "PATCH", put }, { "Delete", remove }, { "HEAD", patch },
        { "OPTIONS", patch } };
    for (const auto& [method, colour] : methods)
        EXPECT_EQ(panelMethodColor(method), colour) << method;

    // The failed flag outranks the code: 200 is in GET's colour, but 200 with the flag set is in
    // DELETE's. A missing status and 101 count as failures too, even with the flag off.
    const std::vector<std::tuple<std::optional<std::int64_t>, bool, ThemeColor>> statuses { { 200, false, get },
        { 299, false, get }, { 302, false, put }, { 404, false, post }, { 503, false, remove }, { 101, false, remove },
        { 200, true, remove }, { std::nullopt, false, remove } };
    for (const auto& [status, failed, colour] : statuses)
        EXPECT_EQ(panelStatusColor(status, failed), colour) << status.value_or(-1) << failed;
}

TEST_F(Panel, copiesTheLastTextResponseAndSaysHowMuchHistoryKeeps)
{
    Workspace& shop = open("Shop", { { "users.yml", "http://127.0.0.1:9/users" }, { "pic.yml", "http://x" } });
    APIRequest users = model->request("users.yml", shop);
    users.name = "Get users";
    model->updateRequest(users, shop);
    const std::string body(1000, 'u');
    // Recorded between the two renames, so the history holds "Get users" while the request itself
    // ends up as "Renamed".
    record(shop, "users.yml", 200, body);
    // Newer, but neither text nor anything at all: passed over.
    record(shop, "pic.yml", 200, std::string("\xff\xd8\xff\xe0", 4));
    record(shop, "pic.yml", std::nullopt);
    // The summary names the request as the history recorded it.
    users.name = "Renamed";
    model->updateRequest(users, shop);

    auto panel = make();
    MenuRow* copy = panel->row("copy");
    ASSERT_TRUE(copy->isEnabled());
    // The 1000 bytes of the body are shown as 1 KB.
    EXPECT_EQ(copy->detail(), "\u201CGet users\u201D \u00B7 200 \u00B7 1 KB");
    EXPECT_EQ(copy->accessibleName(), "Copy Last Response. \u201CGet users\u201D \u00B7 200 \u00B7 1 KB");

    // A known text goes in first, so finding the body there afterwards proves that the click wrote
    // it.
    QApplication::clipboard()->setText(QStringLiteral("before"));
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text().toStdString(), body);
    EXPECT_EQ(copy->detail(), "Copied. History keeps up to 256 KB of each body.");
    // A refresh must leave the confirmation standing instead of bringing the summary back.
    panel->refresh();
    EXPECT_EQ(copy->detail(), "Copied. History keeps up to 256 KB of each body.");

    // A body longer than the history keeps is copied as kept.
    const std::string large(HistoryEntry::bodyLimit + 5000, 'x');
    record(shop, "users.yml", 200, large);
    // No refresh() comes in between, yet the click copies the newer body. It is plain ASCII, one
    // QString character per byte, so the clipboard's size can be compared with the byte limit; the
    // 5000 bytes beyond it are gone.
    copy->click();
    EXPECT_EQ(QApplication::clipboard()->text().size(), static_cast<qsizetype>(HistoryEntry::bodyLimit));
}

TEST_F(Panel, theCollectionCommandsOpenTheMainWindowFirst)
{
    Workspace& shop = open("Shop", { { "a.yml", "http://127.0.0.1:9/a" } });
    auto panel = make();
    ASSERT_TRUE(panel->row("new")->isEnabled());
    ASSERT_TRUE(panel->row("paste")->isEnabled());
    // The count is taken before the click, so the check is for exactly one request more.
    const std::size_t before = shop.collection().allRequests().size();
    panel->row("new")->click();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shop.collection().allRequests().size(), before + 1);
    panel->row("paste")->click();
    EXPECT_EQ(opened, 2);
    ASSERT_TRUE(model->sheet());
    // Paste does not create a request at once: it leaves the cURL sheet open in the model, and
    // that sheet needs the main window to show in.
    EXPECT_TRUE(std::holds_alternative<Sheet::Curl>(model->sheet()->value));
}

TEST_F(Panel, sendingARequestWithUntrustedScriptsAsksInTheMainWindow)
{
    Workspace& shop = open("Shop", { { "a.yml", "http://127.0.0.1:9/a" } });
    APIRequest scripted = model->request("a.yml", shop);
    // The script is added by an edit after the collection was opened, and nothing in the test
    // approves it, so the send has to stop and ask.
    scripted.scripts.beforeRequest = "bru.setVar('x', 1);";
    model->updateRequest(scripted, shop);
    record(shop, "a.yml", 200);
    auto panel = make();
    panel->recentRows().front()->click();
    // The question stays pending and the main window is opened once to put it; the run does not
    // start while it is unanswered.
    ASSERT_TRUE(model->pendingScripts());
    EXPECT_EQ(opened, 1);
    EXPECT_FALSE(model->runState("a.yml", shop).running);
}

} // namespace
} // namespace vellumbry::app::testing
