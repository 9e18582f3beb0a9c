/*
 * Checks the history side of the sidebar: its list, search, clearing, row menu and the switch
 * between history and collections. Tests record sends in the model, show the sidebar in history
 * mode and then compare the rows with the model's entries. Both run newest first, so without a
 * search a row number is also an index into the entries. Interface actions are followed by settle
 * where their effect may come later, while changes made through the model are often checked at
 * once.
 */
#include "SidebarFixture.h"

#include "shell/DetailPage.h"

#include "shell/sidebar/CollectionsList.h"
#include "shell/sidebar/HistoryList.h"
#include "shell/sidebar/HistoryListModel.h"
#include "shell/sidebar/HistoryRows.h"
#include "shell/sidebar/SidebarView.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

namespace vellumbry::app::testing {
namespace {

// One send to record. Status and error are independent: a status makes a response, and an error
// without a status stands for a send that got no answer.
struct Sent {
    std::string name;
    RequestKind kind;
    std::string method;
    std::string url;
    std::optional<int> status;
    std::optional<std::string> error;
};

struct HistoryListTests : SidebarFixture {
    Workspace* shop = nullptr;
    std::unique_ptr<SidebarView> sidebar;

    // Status is the one request that exists in the collection. Tests that open a request from the
    // history therefore record a send of Status.
    void SetUp() override { shop = &open("Shop", { CollectionItem(request("Status.yml", "Status")) }); }

    // Records the sends oldest first, so the last one heads the history.
    void send(const std::vector<Sent>& sends)
    {
        for (const Sent& sent : sends) {
            // The request is made only for the record and isn't added to the shop. Its key is
            // built from the name, for example "Chat.yml".
            APIRequest made(sent.name + ".yml", sent.name, sent.kind, sent.method, sent.url);
            std::optional<HTTPResponse> response;
            // Without a status the response stays empty, which is how the history tells "no
            // response" from a response with an error code.
            if (sent.status)
                response = HTTPResponse(*sent.status);
            model->recordHistory(*shop, made, sent.url, response, sent.error);
        }
    }

    // The rows' clock: `now` when set, else the machine's.
    std::optional<QDateTime> now;

    void show()
    {
        // The clock is a lambda that reads `now` at each call, so a test can fix the time without
        // rebuilding the sidebar. It captures the fixture, which outlives the sidebar it owns.
        sidebar = std::make_unique<SidebarView>(
            *model, [this] { return now.value_or(QDateTime::currentDateTime()); });
        sidebar->resize(280, 600);
        sidebar->show();
        QApplication::setActiveWindow(sidebar.get());
        // The mode is set after the sidebar exists, so every test using this helper also depends
        // on the view following the model.
        model->setSidebarMode(SidebarMode::history);
        settle();
    }

    HistoryList& list() const { return sidebar->history(); }
    // The outer list is the whole history pane with its search field and button. The inner one is
    // the item view that holds the rows.
    HistoryListModel& rows() const { return list().list().rows(); }

    std::vector<std::string> names() const
    {
        std::vector<std::string> shown;
        // Reads the rows from the top, after any search has been applied, so the result shows both
        // the filter and the order.
        for (int row = 0; row < rows().rowCount(); ++row)
            shown.push_back(rows().index(row).data().toString().toStdString());
        return shown;
    }

    void search(const QString& text)
    {
        // Sets the whole text in one step and then settles, so the rows are read only after the
        // filter has been applied.
        list().searchField()->setText(text);
        settle();
    }

    // Clicks "Clear History…" and answers the question with the button of this role.
    void answerClearing(QMessageBox::ButtonRole role)
    {
        list().clearButton()->click();
        settle();
        QMessageBox* question = list().confirmation();
        ASSERT_NE(question, nullptr);
        // The button is found by its role, so the helper doesn't depend on the label or on the
        // order in which the platform places the buttons.
        for (QAbstractButton* button : question->buttons()) {
            if (question->buttonRole(button) == role) {
                button->click();
                settle();
                return;
            }
        }
        // Reached only when no button matched, since the loop returns after the click. Without it
        // a missing button would look like an answer that had no effect.
        FAIL() << "no button of that role";
    }
};

// Recorded in this order, so the history shows them reversed: Broken 0, Chat 1, Create 2, Missing
// 3, List users 4. The row numbers in the tests rely on this. The number 404 occurs once as a
// status and once in a URL, which the search test needs.
const std::vector<Sent> fiveSends {
    { "List users", RequestKind::http, "GET", "https://127.0.0.1/users", 200, std::nullopt },
    { "Missing", RequestKind::http, "GET", "https://127.0.0.1/missing", 404, std::nullopt },
    { "Create", RequestKind::http, "POST", "https://127.0.0.1/items/404", 201, std::nullopt },
    { "Chat", RequestKind::websocket, "GET", "wss://127.0.0.1/chat", std::nullopt, "Connection refused" },
    { "Broken", RequestKind::http, "PUT", "https://127.0.0.1/x", 500, std::nullopt },
};

TEST_F(HistoryListTests, anEmptyHistorySaysSoAndOffersNoClearing)
{
    show();
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_TRUE(list().emptyText()->isVisible());
    EXPECT_EQ(list().emptyText()->text(), QStringLiteral("Requests you send show up here."));
    EXPECT_FALSE(list().clearButton()->isVisible());
    EXPECT_EQ(list().searchField()->placeholderText(), QStringLiteral("Search history"));
    // The search text is trimmed for matching, but a text of spaces is still a search.
    search(QStringLiteral("   "));
    // The wording depends on whether the field holds text, not on whether the history is empty:
    // with no entries at all, three spaces are enough to change it.
    EXPECT_EQ(list().emptyText()->text(), QStringLiteral("No matches"));
}

TEST_F(HistoryListTests, theSearchFindsNameUrlMethodAndExactStatusNewestFirst)
{
    send(fiveSends);
    show();
    EXPECT_EQ(names(), (std::vector<std::string> { "Broken", "Chat", "Create", "Missing", "List users" }));
    EXPECT_FALSE(list().emptyText()->isVisible());

    // Chat was sent with the method GET but isn't found by "get", because the search uses the
    // label a row shows. "20" finds nothing although 200 and 201 are present, since a status has
    // to match in full.
    const std::pair<QString, std::vector<std::string>> cases[] = {
        // The status of one, the URL of another.
        { QStringLiteral("404"), { "Create", "Missing" } },
        // Method labels, ignoring case; a WebSocket's label is "WS".
        { QStringLiteral("get"), { "Missing", "List users" } },
        { QStringLiteral("ws"), { "Chat" } },
        { QStringLiteral("  USERS\t"), { "List users" } },
        // A status matches only whole: 40 finds the URL with 404 in it, not the status 404.
        { QStringLiteral("40"), { "Create" } },
        { QStringLiteral("20"), {} },
        { QStringLiteral("   "), { "Broken", "Chat", "Create", "Missing", "List users" } },
        { QStringLiteral("nothing like it"), {} },
    };
    for (const auto& [text, expected] : cases) {
        SCOPED_TRACE(text.toStdString());
        search(text);
        EXPECT_EQ(names(), expected);
        // The message and the rows exclude each other: it shows exactly when the search leaves no
        // rows.
        EXPECT_EQ(list().emptyText()->isVisible(), expected.empty());
        if (expected.empty()) {
            EXPECT_EQ(list().emptyText()->text(), QStringLiteral("No matches"));
        }
        EXPECT_TRUE(list().clearButton()->isVisible()) << "the history still holds entries";
    }
}

// Rows lead with the address each send went to (many requests are named "New Request"), the
// request's name under it.
TEST_F(HistoryListTests, rowsShowBadgeAddressNameStatusAndFailureAndAreSpokenWithTheirOutcomeTimeAndURL)
{
    send(fiveSends);
    // Read five minutes after the sends: rows of the same request tell apart by when, as shown.
    now = historyDate(model->history().entries.front()).addSecs(300);
    // The spoken text contains a relative time, so the default locale is fixed to keep the
    // expected wording the same on every machine. This setting is global to the process and is put
    // back at the end.
    QLocale::setDefault(QLocale::c());
    show();
    const struct {
        int row;
        QString badge;
        // A QVariant, so that a row without a response can expect an empty value and not a number
        // such as 0.
        QVariant status;
        // Failed means that no response came. Broken got status 500 and is still false here, while
        // Chat, with its refused connection, is true.
        bool failed;
        QString spoken;
        QString url;
    } cases[] = {
        { 0, QStringLiteral("PUT"), 500, false, QStringLiteral("PUT request, Broken, status 500, 5 minutes ago"),
            QStringLiteral("https://127.0.0.1/x") },
        { 1, QStringLiteral("WS"), QVariant(), true, QStringLiteral("WebSocket, Chat, no response, 5 minutes ago"),
            QStringLiteral("wss://127.0.0.1/chat") },
        { 3, QStringLiteral("GET"), 404, false, QStringLiteral("GET request, Missing, status 404, 5 minutes ago"),
            QStringLiteral("https://127.0.0.1/missing") },
    };
    for (const auto& c : cases) {
        const QModelIndex index = rows().index(c.row);
        EXPECT_EQ(index.data(HistoryListModel::BadgeRole).toString(), c.badge);
        EXPECT_EQ(index.data(HistoryListModel::StatusRole), c.status);
        EXPECT_EQ(index.data(HistoryListModel::FailedRole).toBool(), c.failed);
        EXPECT_EQ(index.data(Qt::AccessibleTextRole).toString().toStdString(), c.spoken.toStdString());
        EXPECT_EQ(index.data(Qt::AccessibleDescriptionRole).toString(), c.url);
        EXPECT_EQ(index.data(HistoryListModel::TitleRole).toString(), c.url);
        // The plain display text is the request's name, so the second line of a row has to be the
        // same as what names() returns.
        EXPECT_EQ(index.data(HistoryListModel::DetailRole).toString(), index.data().toString());
    }
    // The loop above uses only EXPECT checks, which don't leave the test early, so the locale is
    // restored even if one of them fails.
    QLocale::setDefault(QLocale::system());
}

TEST_F(HistoryListTests, clearingAsksWithTheCountOfEveryEntryAndCancellingKeepsThem)
{
    send(fiveSends);
    show();
    // The search leaves 2 of 5 rows. The question has to speak of 5, because clearing removes the
    // hidden entries too.
    search(QStringLiteral("404"));
    ASSERT_EQ(rows().rowCount(), 2);

    list().clearButton()->click();
    settle();
    QMessageBox* question = list().confirmation();
    ASSERT_NE(question, nullptr);
    EXPECT_EQ(question->text(), QStringLiteral("Clear all history?"));
    EXPECT_EQ(question->informativeText(),
        QStringLiteral("Removes the 5 requests and responses kept on this computer. This can\u2019t be undone."));
    std::vector<std::pair<QString, QMessageBox::ButtonRole>> buttons;
    for (QAbstractButton* button : question->buttons())
        buttons.emplace_back(button->text(), question->buttonRole(button));
    EXPECT_EQ(buttons.size(), 2u);
    // Only the destructive button's label and role are fixed. The other button is covered just by
    // the count of two.
    EXPECT_NE(std::find(buttons.begin(), buttons.end(),
                  std::pair { QStringLiteral("Clear History"), QMessageBox::DestructiveRole }),
        buttons.end());
    // Rejecting is what Escape does. It must close the question and leave the entries alone.
    question->reject();
    settle();
    EXPECT_EQ(list().confirmation(), nullptr);
    EXPECT_EQ(model->history().entries.size(), 5u);

    model->setHistorySelection(model->history().entries[1].id);
    answerClearing(QMessageBox::DestructiveRole);
    EXPECT_TRUE(model->history().entries.empty());
    // A selection must not outlive the entry it names, so clearing drops it along with the
    // entries.
    EXPECT_FALSE(model->historySelection());
    EXPECT_EQ(rows().rowCount(), 0);
    EXPECT_FALSE(list().clearButton()->isVisible());
    // The search text "404" is still in the field, and with text present the message would be
    // about matches. Emptying it brings back the text for an unused history.
    search({});
    EXPECT_TRUE(list().emptyText()->isVisible());
    EXPECT_EQ(list().emptyText()->text(), QStringLiteral("Requests you send show up here."));
}

TEST_F(HistoryListTests, theSelectionIsTheModelsAndANewSendKeepsIt)
{
    send(fiveSends);
    show();
    QListView& view = list().list();
    view.setCurrentIndex(rows().index(2));
    EXPECT_EQ(model->historySelection(), model->history().entries[2].id);

    // The id is copied before the list changes. Row numbers shift with each new send, so only the
    // id can show that the same entry stays chosen.
    const UUID missing = model->history().entries[3].id;
    model->setHistorySelection(missing);
    EXPECT_EQ(view.selectionModel()->selectedIndexes(), QModelIndexList { rows().index(3) });

    // A send that finishes comes in at the top at once, and the chosen entry stays chosen.
    send({ { "Fresh", RequestKind::graphql, "POST", "https://127.0.0.1/graphql", 200, std::nullopt } });
    EXPECT_EQ(names().front(), "Fresh");
    EXPECT_EQ(rows().index(0).data(HistoryListModel::BadgeRole).toString(), QStringLiteral("GQL"));
    EXPECT_EQ(model->historySelection(), missing);
    // The new send took row 0 and pushed the chosen entry from row 3 to row 4, so the view has to
    // move its selection while the model's id stays the same.
    EXPECT_EQ(view.selectionModel()->selectedIndexes(), QModelIndexList { rows().index(4) });

    // Removing another entry leaves the selection alone.
    model->removeHistoryEntry(model->history().entries[0].id);
    EXPECT_EQ(model->historySelection(), missing);
    // With the top entry removed, the chosen one moves back from row 4 to row 3.
    EXPECT_EQ(view.selectionModel()->selectedIndexes(), QModelIndexList { rows().index(3) });

    // A search that still shows it keeps it; one that hides it takes it away, and the detail
    // beside the list with it.
    search(QStringLiteral("get"));
    EXPECT_EQ(model->historySelection(), missing);
    search(QStringLiteral("nothing like it"));
    // Hidden means no longer chosen, in the model as well. Otherwise the detail page would go on
    // showing an entry that the list doesn't have.
    EXPECT_EQ(model->historySelection(), std::nullopt);
    EXPECT_TRUE(std::holds_alternative<DetailPage::NoHistoryEntry>(detailPage(*model).value));
}

TEST_F(HistoryListTests, deleteRemovesTheSelectedEntryOnlyWhileTheListHasTheFocus)
{
    send(fiveSends);
    show();
    QListView& view = list().list();

    // Nothing selected: nothing removed.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Delete);
    settle();
    EXPECT_EQ(model->history().entries.size(), 5u);

    // Copied, not referred to, since the entry itself is deleted further down and its id is still
    // compared afterwards.
    const UUID chat = model->history().entries[1].id;
    model->setHistorySelection(chat);
    // Typing in the search field edits the text, and Delete there removes a character.
    QLineEdit* field = list().searchField();
    field->setFocus();
    // Each step of this text, "c", "ch", "cha" and then "ha", is part of "Chat", so the chosen
    // entry stays in view and a stray Delete would have a target.
    QTest::keyClicks(field, "cha");
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    settle();
    EXPECT_EQ(field->text(), QStringLiteral("ha"));
    EXPECT_EQ(model->history().entries.size(), 5u);

    // The search still shows Chat, so it is still chosen when the list takes the focus and Delete
    // has an entry to remove.
    search(QStringLiteral("chat"));
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Delete);
    settle();
    EXPECT_EQ(model->history().entries.size(), 4u);
    EXPECT_TRUE(std::none_of(model->history().entries.begin(), model->history().entries.end(),
        [&](const HistoryEntry& entry) { return entry.id == chat; }));
    // One entry goes without a question. Only clearing the whole history asks first.
    EXPECT_TRUE(harness.dialogs->questions.empty());
    // Chat was the only match for the search text, so removing it leaves the filtered list empty
    // although four entries remain.
    EXPECT_EQ(list().emptyText()->text(), QStringLiteral("No matches"));

    // Edit ▸ Delete reaches the focused list by the command's name.
    search({});
    model->setHistorySelection(model->history().entries[0].id);
    ASSERT_TRUE(QMetaObject::invokeMethod(&view, "deleteSelected"));
    EXPECT_EQ(model->history().entries.size(), 3u);
}

TEST_F(HistoryListTests, returnOpensTheChosenEntrysRequestAsItsMenuDoes)
{
    // Recorded before the five sends, which makes it the oldest of six entries and puts it at
    // index 5. It uses the collection's own request, so there is something to open.
    model->recordHistory(
        *shop, *shop->collection().request("Status.yml"), "https://127.0.0.1/Status", HTTPResponse(200), std::nullopt);
    send(fiveSends);
    show();
    QListView& view = list().list();
    view.setFocus();
    model->setHistorySelection(model->history().entries[5].id);
    QTest::keyClick(&view, Qt::Key_Return);
    const Selection opened { shop->id(), "request:Status.yml" };
    // Two things have to happen, the switch to the collections and the choice of the request.
    // Waiting for both avoids a check in between.
    EXPECT_TRUE(waitFor([&] { return model->sidebarMode() == SidebarMode::collections && model->selection() == opened; }));
    EXPECT_EQ(model->sidebarMode(), SidebarMode::collections);
    EXPECT_EQ(model->selection(), opened);
}

TEST_F(HistoryListTests, theRowMenuOpensTheRequestOrRemovesTheEntry)
{
    model->recordHistory(
        *shop, *shop->collection().request("Status.yml"), "https://127.0.0.1/Status", HTTPResponse(200), std::nullopt);
    send(fiveSends);
    show();
    QListView& view = list().list();
    const QModelIndex status = rows().index(5);
    ASSERT_EQ(status.data().toString(), QStringLiteral("Status"));

    // A right click leaves the chosen entry alone.
    model->setHistorySelection(model->history().entries[2].id);
    // Pressed on row 0 while row 2 is chosen, so a right click that selected its row would be
    // noticed.
    QTest::mousePress(view.viewport(), Qt::RightButton, {}, view.visualRect(rows().index(0)).center());
    QTest::mouseRelease(view.viewport(), Qt::RightButton, {}, view.visualRect(rows().index(0)).center());
    EXPECT_EQ(model->historySelection(), model->history().entries[2].id);

    // Opened for Broken at row 0, which isn't the chosen entry. The removal below has to hit
    // Broken and not the selection.
    QMenu* menu = list().list().openMenu(rows().index(0), QPoint(5, 5));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menuItems(*menu),
        (std::vector<std::pair<std::string, bool>> { { "Open Request", true }, { "Remove from History", true } }));
    choose(menu, QStringLiteral("Remove from History"));
    EXPECT_EQ(names().front(), "Chat");
    // Six entries were recorded and one is gone. Status has therefore moved up from row 5 to row
    // 4, the row whose menu is opened next.
    EXPECT_EQ(model->history().entries.size(), 5u);

    // Open Request: back to the collections, on the request the entry came from.
    choose(list().list().openMenu(rows().index(4), view.visualRect(rows().index(4)).center()),
        QStringLiteral("Open Request"));
    EXPECT_EQ(model->sidebarMode(), SidebarMode::collections);
    EXPECT_EQ(model->selection(), (Selection { shop->id(), "request:Status.yml" }));
}

TEST_F(HistoryListTests, theSwitchFollowsTheModeAndTheHistoryStartsAfreshEachTimeItShows)
{
    send(fiveSends);
    show();
    // The segments are looked up by the mode's numeric value, so the enum values and the ids of
    // the buttons have to agree.
    ASSERT_NE(sidebar->segment(static_cast<int>(SidebarMode::collections)), nullptr);
    EXPECT_EQ(sidebar->segment(static_cast<int>(SidebarMode::collections))->text(), QStringLiteral("Collections"));
    EXPECT_EQ(sidebar->segment(static_cast<int>(SidebarMode::history))->text(), QStringLiteral("History"));
    EXPECT_TRUE(sidebar->segment(static_cast<int>(SidebarMode::history))->isChecked());
    EXPECT_TRUE(list().isVisible());

    // Leaves a search and an open question behind on purpose, so that there is something to reset
    // when the history is hidden and shown again.
    search(QStringLiteral("404"));
    list().clearButton()->click();
    settle();
    ASSERT_NE(list().confirmation(), nullptr);

    // A click on the other segment sets the mode; the menu commands set it too.
    QTest::mouseClick(sidebar->segment(static_cast<int>(SidebarMode::collections)), Qt::LeftButton);
    settle();
    EXPECT_EQ(model->sidebarMode(), SidebarMode::collections);
    EXPECT_TRUE(sidebar->collections().isVisible());
    EXPECT_FALSE(list().isVisible());

    // This time the model sets the mode, and the segment's checked state has to follow as it does
    // after a click.
    model->setSidebarMode(SidebarMode::history);
    settle();
    EXPECT_TRUE(sidebar->segment(static_cast<int>(SidebarMode::history))->isChecked());
    EXPECT_TRUE(list().searchField()->text().isEmpty());
    EXPECT_EQ(list().confirmation(), nullptr);
    // All five rows are back, which shows that emptying the field also took the filter away and
    // not just the text.
    EXPECT_EQ(rows().rowCount(), 5);
    EXPECT_EQ(model->history().entries.size(), 5u) << "closing the question is no answer";
}

} // namespace
} // namespace vellumbry::app::testing
