/*
 * Checks which page the detail area shows as the selection, the sidebar's mode and the model
 * change. The fixture fills the view registry with factories that return marker widgets named
 * after what they were asked for, so no real screen is needed. The tests act on the model or
 * select an item, then read the page back through shown(), or compare widget pointers where it
 * matters whether the page was made anew.
 */
#include "ShellFixture.h"

#include "shell/DetailView.h"
#include "widgets/EmptyStatePanel.h"

namespace vellumbry::app::testing {
namespace {

// Every page of the detail area says what it shows.
struct Detail : ShellFixture {
    // The factories are set before makeWindow(), so that the window is built with them. Each
    // marker's name joins the kind of page and its subject, such as "folder Users".
    void SetUp() override
    {
        views.requestScreen = [](const ViewContext&, Workspace&, const std::string& id, QWidget* parent) {
            return marker(QString::fromStdString("request " + id), parent);
        };
        views.folderSummary = [](const ViewContext&, Workspace&, const std::string& id, QWidget* parent) {
            return marker(QString::fromStdString("folder " + id), parent);
        };
        views.collectionSummary = [](const ViewContext&, Workspace& workspace, QWidget* parent) {
            return marker(QString::fromStdString("collection " + workspace.collection().name), parent);
        };
        views.historyDetail = [](const ViewContext&, const HistoryEntry& entry, QWidget* parent) {
            return marker(QString::fromStdString("history " + entry.url), parent);
        };
        views.welcome = [](const ViewContext&, QWidget* parent) { return marker(QStringLiteral("welcome"), parent); };
        makeWindow();
    }

    // An empty state is not made by the fixture's factories and carries no marker name, so it is
    // recognised by its type and read by its title.
    QString shown() const
    {
        QWidget* page = window->detail().pageWidget();
        if (auto* empty = qobject_cast<EmptyStatePanel*>(page))
            return empty->title();
        return page->objectName();
    }
};

} // namespace

TEST_F(Detail, theSelectionChoosesThePage)
{
    // No collection is open yet.
    EXPECT_EQ(shown(), "welcome");
    Workspace& api = open("API", { { "Users/list.yml", "https://a.test/users" } });
    struct Case {
        std::string item;
        QString page;
    };
    const std::vector<Case> cases {
        { "request:Users/list.yml", "request Users/list.yml" },
        { "folder:Users", "folder Users" },
        { "collection", "collection API" },
        // A request that is not in the collection, an item of another case or without its
        // colon: the collection's summary.
        { "request:Users/gone.yml", "collection API" },
        { "Request:Users/list.yml", "collection API" },
        { "requestUsers/list.yml", "collection API" },
        { "FOLDER:Users", "collection API" },
    };
    for (const Case& example : cases) {
        select(api, example.item);
        EXPECT_EQ(shown(), example.page) << example.item;
    }

    // A request is selected again so that closing starts from a request's page; with the only
    // workspace gone, the welcome page returns.
    select(api, "request:Users/list.yml");
    model->closeWorkspace(api);
    EXPECT_EQ(shown(), "welcome");
}

TEST_F(Detail, aRequestScreenIsMadeAfreshOnlyForAnotherRequest)
{
    // Both collections hold an "a.yml", so the id alone does not tell the two requests apart.
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" }, { "b.yml", "https://a.test/b" } });
    Workspace& copy = open("Copy", { { "a.yml", "https://a.test/a" } });
    select(api, "request:a.yml");
    // A QPointer turns null when its widget is destroyed. A page made afresh therefore can't pass
    // for the first one, even at the same address.
    QPointer<QWidget> first = window->detail().pageWidget();
    select(api, "request:a.yml");
    // The edit changes the URL but not the id, so the screen must stay, as it must when the same
    // request is selected twice.
    APIRequest edited = model->request("a.yml", api);
    edited.url = "https://a.test/edited";
    model->updateRequest(edited, api);
    EXPECT_EQ(window->detail().pageWidget(), first.data());

    select(copy, "request:a.yml");
    EXPECT_NE(window->detail().pageWidget(), first.data());
    // The name is the same as for the first collection's request, which is why the line above
    // compares pointers.
    EXPECT_EQ(shown(), "request a.yml");
}

TEST_F(Detail, deletingTheShownRequestShowsItsCollection)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" }, { "b.yml", "https://a.test/b" } });
    select(api, "request:a.yml");
    // The collection is replaced as a whole: a copy loses its first item, a.yml, and is set back.
    // The page falls back to the collection, not to the remaining b.yml.
    APICollection without = api.collection();
    without.items.erase(without.items.begin());
    api.setCollection(without);
    EXPECT_EQ(shown(), "collection API");
}

TEST_F(Detail, theHistoryListShowsItsEntryWhateverTheTreeHasSelected)
{
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" } });
    select(api, "request:a.yml");
    model->recordHistory(api, model->request("a.yml", api), "https://a.test/a", HTTPResponse(200), std::nullopt);
    const UUID entry = model->history().entries.front().id;

    // The tree still has a.yml selected, but in history mode only the history's own selection
    // counts, and that is empty so far.
    model->setSidebarMode(SidebarMode::history);
    EXPECT_EQ(shown(), "No Request Selected");
    auto* empty = qobject_cast<EmptyStatePanel*>(window->detail().pageWidget());
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->description(), "Your recent requests are kept here, on this computer.");
    model->setHistorySelection(entry);
    EXPECT_EQ(shown(), "history https://a.test/a");
    model->clearHistory();
    EXPECT_EQ(shown(), "No Request Selected");
    // The id belongs to an entry that has just been cleared, so selecting it finds nothing to
    // show.
    model->setHistorySelection(entry);
    EXPECT_EQ(shown(), "No Request Selected");

    // The tree's selection outlasted the time in history mode.
    model->setSidebarMode(SidebarMode::collections);
    EXPECT_EQ(shown(), "request a.yml");
}

TEST_F(Detail, aPlaceNoAreaFilledShowsItsPlaceholder)
{
    // SetUp has already built a window with the markers; the registry is emptied and the window
    // built again to get one without factories.
    views = ViewRegistry {};
    makeWindow();
    Workspace& api = open("API", { { "a.yml", "https://a.test/a" } });
    select(api, "request:a.yml");
    auto* placeholder = qobject_cast<QLabel*>(window->detail().pageWidget());
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "Request");
}

} // namespace vellumbry::app::testing
