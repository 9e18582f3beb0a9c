// The real app as a screen reader reads it: its accessible tree over AT-SPI, the bus Orca uses,
// read by a small helper (atspi_probe.py) while the app runs under Xvfb and real keys drive it.
// The app and the bus run in the test's own D-Bus session (CTest starts this program in one,
// with a keyring of its own), so that no other program shows up on that bus.
#include "accessibility/xvfb/ProbedApp.h"

#include "support/AppProcess.h"
#include "support/TestHTTPServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "model/APIRequest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// The real app over a collection of one request, shown at the start, with the helper reading it.
struct ScreenReader : ProbedApp {
    void start(const APIRequest& request) { ProbedApp::start(request, "atspi_probe.py"); }

    // The tree once it holds what the condition looks for; the last one read otherwise.
    QJsonArray treeWhen(const std::function<bool(const QJsonArray&)>& condition)
    {
        QJsonArray tree;
        waitFor(
            [&] {
                tree = probe->tree();
                return condition(tree);
            },
            patience);
        return tree;
    }
};

TEST_F(ScreenReader, theResponseBodyReadsAsTheTextShownInPrettyAndRaw)
{
    // Characters of one, two and three bytes and one past U+FFFF, which counts two for Qt.
    const std::string body = "{\"name\":\"Z\u00fcrich \u2192 \U0001F600\",\"id\":7}";
    TestHTTPServer server { [&](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, body);
    } };
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server.url("/todo")));
    app.key({ QStringLiteral("ctrl+Return") });

    const QString pretty = QStringLiteral("{\n  \"name\": \"Z\u00fcrich \u2192 \U0001F600\",\n  \"id\": 7\n}");
    const auto bodyText = [&](const QJsonArray& tree) {
        const QJsonArray found = elements(tree, QStringLiteral("text"), QStringLiteral("Response body"));
        return found.isEmpty() ? QString() : textOf(found.first());
    };
    QJsonArray tree = treeWhen([&](const QJsonArray& tree) { return bodyText(tree) == pretty; });
    ASSERT_EQ(bodyText(tree), pretty) << "the body as the screen reader reads it";
    const QJsonObject text = elements(tree, QStringLiteral("text"), QStringLiteral("Response body"))
                                 .first()
                                 .toObject()
                                 .value(QStringLiteral("text"))
                                 .toObject();
    EXPECT_EQ(text.value(QStringLiteral("count")).toInt(), pretty.size());
    EXPECT_EQ(text.value(QStringLiteral("caret")).toInt(), 0);

    // Line by line, as a screen reader moves through it: the line at an offset, its line feed with it.
    const qsizetype secondLine = pretty.indexOf(QLatin1Char('\n')) + 1;
    const qsizetype thirdLine = pretty.indexOf(QLatin1Char('\n'), secondLine) + 1;
    const QJsonObject lines = probe->ask({ { "cmd", "text" }, { "role", "text" }, { "name", "Response body" },
        { "offsets", QJsonArray { 0, int(secondLine) + 3, int(thirdLine) } } });
    const QJsonArray read = lines.value(QStringLiteral("lines")).toArray();
    ASSERT_EQ(read.size(), 3) << QJsonDocument(lines).toJson().toStdString();
    EXPECT_EQ(field(read[0], "text"), QStringLiteral("{\n"));
    EXPECT_EQ(field(read[1], "text"), QStringLiteral("  \"name\": \"Z\u00fcrich \u2192 \U0001F600\",\n"));
    EXPECT_EQ(read[1].toObject().value(QStringLiteral("start")).toInt(), secondLine);
    EXPECT_EQ(field(read[2], "text"), QStringLiteral("  \"id\": 7\n"));

    // Raw is a page tab whose press shows the body as it came.
    EXPECT_EQ(probe->act(QStringLiteral("page tab"), QStringLiteral("Raw"), QStringLiteral("Press"))
                  .value(QStringLiteral("done"))
                  .toBool(),
        true);
    tree = treeWhen([&](const QJsonArray& tree) { return bodyText(tree) == QString::fromStdString(body); });
    EXPECT_EQ(bodyText(tree), QString::fromStdString(body));
    EXPECT_TRUE(has(elements(tree, QStringLiteral("page tab"), QStringLiteral("Raw")).first(), "states", "selected"));
    EXPECT_FALSE(
        has(elements(tree, QStringLiteral("page tab"), QStringLiteral("Pretty")).first(), "states", "selected"));
}

TEST_F(ScreenReader, everyTabRowIsAListOfPageTabsWithOneSelectedThatAPressSwitches)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"a":1})");
    } };
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server.url("/todo")));
    app.key({ QStringLiteral("ctrl+Return") });

    const auto lists = [](const QJsonArray& tree) { return elements(tree, QStringLiteral("page tab list")); };
    QJsonArray tree = treeWhen([&](const QJsonArray& tree) { return lists(tree).size() == 4; });
    // Nothing of this shows: the tabs look as they did.
    XWindows::screenshot(app.window(), QStringLiteral("screen-reader-tabs"));
    std::map<QString, std::vector<QString>> tabs;
    for (const QJsonValue& list : lists(tree)) {
        const QString listName = field(list, "name");
        int selected = 0;
        int position = 0;
        for (const QJsonValue& tab : elements(tree, QStringLiteral("page tab"))) {
            if (field(tab, "parentName") != listName || field(tab, "parentRole") != QLatin1String("page tab list"))
                continue;
            // Told apart by its place among the list's tabs ("2 of 9"), which hold nothing else.
            EXPECT_EQ(tab.toObject().value(QStringLiteral("index")).toInt(), position++)
                << field(tab, "name").toStdString();
            selected += has(tab, "states", "selected") ? 1 : 0;
            EXPECT_FALSE(has(tab, "states", "checked")) << field(tab, "name").toStdString();
            EXPECT_TRUE(has(tab, "actions", "Press")) << field(tab, "name").toStdString();
            tabs[listName].push_back(field(tab, "name"));
        }
        EXPECT_EQ(list.toObject().value(QStringLiteral("children")).toInt(), position) << listName.toStdString();
        EXPECT_EQ(selected, 1) << listName.toStdString();
    }
    EXPECT_EQ(tabs[QStringLiteral("Request tabs")],
        (std::vector<QString> { "Params", "Body", "Headers", "Auth", "Vars", "Script", "Tests", "Docs", "Settings" }));
    ASSERT_EQ(tabs[QStringLiteral("Response tabs")].size(), 3u);
    EXPECT_EQ(tabs[QStringLiteral("Response tabs")][0], QStringLiteral("Body"));
    EXPECT_TRUE(tabs[QStringLiteral("Response tabs")][1].startsWith(QStringLiteral("Headers, ")));
    EXPECT_EQ(tabs[QStringLiteral("Response tabs")][2], QStringLiteral("Timing"));
    EXPECT_EQ(tabs[QStringLiteral("View")], (std::vector<QString> { "Pretty", "Raw" }));
    EXPECT_EQ(tabs[QStringLiteral("Show")], (std::vector<QString> { "Collections", "History" }));

    // A press switches the page and moves the selection: one tab reads as chosen, never two.
    const auto selectedIn = [](const QJsonArray& tree, const QString& listName) {
        std::vector<QString> names;
        for (const QJsonValue& tab : elements(tree, QStringLiteral("page tab")))
            if (field(tab, "parentName") == listName && has(tab, "states", "selected"))
                names.push_back(field(tab, "name"));
        return names;
    };
    probe->act(QStringLiteral("page tab"), QStringLiteral("Timing"), QStringLiteral("Press"));
    tree = treeWhen([](const QJsonArray& tree) {
        return elements(tree, QStringLiteral("text"), QStringLiteral("Response body")).isEmpty();
    });
    EXPECT_TRUE(elements(tree, QStringLiteral("text"), QStringLiteral("Response body")).isEmpty())
        << "the Body page is still shown";
    EXPECT_EQ(selectedIn(tree, QStringLiteral("Response tabs")), std::vector<QString> { "Timing" });

    probe->act(QStringLiteral("page tab"), QStringLiteral("History"), QStringLiteral("Press"));
    tree = treeWhen([](const QJsonArray& tree) {
        return !elements(tree, QStringLiteral("text"), QStringLiteral("Search history")).isEmpty();
    });
    EXPECT_FALSE(elements(tree, QStringLiteral("text"), QStringLiteral("Search history")).isEmpty());
    EXPECT_EQ(selectedIn(tree, QStringLiteral("Show")), std::vector<QString> { "History" });
}

TEST_F(ScreenReader, aNoticeIsSpokenAsANotificationWithItsText)
{
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", "http://127.0.0.1:9/todo"));
    probe->events();

    // A pasted cURL command with a token: the token goes to the keyring, and a notice says so.
    app.key({ QStringLiteral("ctrl+shift+v") });
    ASSERT_TRUE(waitFor(
        [&] { return !elements(probe->tree(), QStringLiteral("text"), QStringLiteral("cURL command")).isEmpty(); },
        patience));
    XdoTool::type(QStringLiteral("curl -H 'Authorization: Bearer s3cret' http://127.0.0.1:9/todo"));
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray imports = elements(probe->tree(), QStringLiteral("push button"), QStringLiteral("Import"));
            return imports.size() == 2 && has(imports.last(), "states", "enabled");
        },
        patience));
    // The sheet's Import, after the toolbar's.
    probe->act(QStringLiteral("push button"), QStringLiteral("Import"), QStringLiteral("Press"), -1);

    const QString notice = QStringLiteral("Moved {{token}} to your keyring. Your files only have the name.");
    QJsonArray spoken;
    const bool told = waitFor(
        [&] {
            for (const QJsonValue& event : probe->events()) {
                spoken.append(event);
                if (field(event, "type") == QLatin1String("object:state-changed:showing")
                    && event.toObject().value(QStringLiteral("detail1")).toInt() == 1
                    && field(event, "role") == QLatin1String("notification") && field(event, "name") == notice)
                    return true;
            }
            return false;
        },
        patience);
    EXPECT_TRUE(told) << "the notice was not told as a notification showing; events: "
                      << QJsonDocument(spoken).toJson().toStdString();
}

// Ctrl+Return with the history shown and no entry of it chosen ("No Request Selected"): the
// request chosen in the collections is not on screen, so nothing goes out, and a notice says why.
TEST_F(ScreenReader, ctrlReturnWithTheHistoryShownSendsNothingAndANoticeSaysWhy)
{
    std::atomic<int> received = 0;
    TestHTTPServer server { [&](TestHTTPServer::Exchange& exchange) {
        ++received;
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"a":1})");
    } };
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server.url("/todo")));
    app.key({ QStringLiteral("ctrl+2") });
    ASSERT_TRUE(waitForElement(QStringLiteral("label"), QStringLiteral("No Request Selected")))
        << "the history was not shown";
    probe->events();

    app.key({ QStringLiteral("ctrl+Return") });
    const QString notice
        = QStringLiteral("Nothing to send: the history shows no request. Choose one in Collections (Ctrl+1).");
    bool told = false;
    const QJsonArray events = eventsUntil(
        [&](const QJsonObject& event) { return isNotification(event) && field(event, "name") == notice; }, told);
    EXPECT_TRUE(told) << "no notice; events: " << QJsonDocument(events).toJson().toStdString();
    EXPECT_EQ(received, 0) << "the request went out";
    XWindows::still(app.window(), patience);
    XWindows::screenshot(app.window(), QStringLiteral("screen-reader-history-nothing-to-send"));
}

TEST_F(ScreenReader, everyInteractiveElementIsNamedByItsPurposeAndCtrlTabLeavesTheBodyEditor)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"a":1})");
    } };
    APIRequest request("todo.yml", "Get a Todo", RequestKind::http, "POST", server.url("/todo"));
    request.headers = { KeyValue("Accept", "application/json") };
    request.body = Body::json(R"({"b": 2})");
    start(request);
    app.key({ QStringLiteral("ctrl+Return") });
    const QJsonArray sent = treeWhen([](const QJsonArray& tree) {
        return !elements(tree, QStringLiteral("text"), QStringLiteral("Response body")).isEmpty();
    });

    // The collection's actions button is found under the collection's header, not only by focus.
    const QJsonArray actions
        = elements(sent, QStringLiteral("push button"), QStringLiteral("Collection actions for API"));
    ASSERT_EQ(actions.size(), 1);
    EXPECT_EQ(field(actions.first(), "parentName"), QStringLiteral("API"));
    EXPECT_TRUE(has(actions.first(), "actions", "Press"));

    // Element by element of every request tab: what can be used or focused has a name, and the
    // name is not what it holds (the text of a field, the entry of a combo box).
    const std::vector<QString> requestTabs { "Params", "Body", "Headers, 1", "Auth", "Vars", "Script", "Tests", "Docs",
        "Settings" };
    std::vector<std::string> faults;
    QStringList comboBoxes;
    for (const QString& tab : requestTabs) {
        probe->act(QStringLiteral("page tab"), tab, QStringLiteral("Press"));
        const QJsonArray tree = treeWhen([&](const QJsonArray& tree) {
            const QJsonArray found = elements(tree, QStringLiteral("page tab"), tab);
            return !found.isEmpty() && has(found.first(), "states", "selected");
        });
        for (const QJsonValue& node : tree) {
            const QJsonObject element = node.toObject();
            QStringList actions;
            for (const QJsonValue& action : element.value(QStringLiteral("actions")).toArray())
                if (action.toString() != QLatin1String("SetFocus"))
                    actions << action.toString();
            if (!has(node, "states", "focusable") && actions.isEmpty())
                continue;
            const QString name = field(node, "name");
            const QString role = field(node, "role");
            QStringList values { textOf(node) };
            if (role == QLatin1String("combo box")) {
                comboBoxes << name;
                // Its entries are the list's items under it.
                const QVariantList path = element.value(QStringLiteral("path")).toArray().toVariantList();
                for (const QJsonValue& item : tree) {
                    const QVariantList under = item.toObject().value(QStringLiteral("path")).toArray().toVariantList();
                    if (under.size() > path.size() && under.mid(0, path.size()) == path)
                        values << field(item, "name");
                }
            }
            if (name.isEmpty() || values.contains(name))
                faults.push_back(
                    (tab + QStringLiteral(": ") + role + QStringLiteral(" named \"") + name + QStringLiteral("\""))
                        .toStdString());
        }
    }
    EXPECT_EQ(faults, std::vector<std::string> {});
    // The body's and the authentication's modes at least were looked at.
    EXPECT_TRUE(comboBoxes.contains(QStringLiteral("Body")) && comboBoxes.contains(QStringLiteral("Auth")))
        << comboBoxes.join(QStringLiteral(", ")).toStdString();

    // Tab types a tab in the body editor; Ctrl+Tab leaves it for the next control.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Body"), QStringLiteral("Press"));
    const auto editorFocused = [&](bool focused) {
        return waitFor(
            [&] {
                const QJsonArray found = elements(probe->tree(), QStringLiteral("text"), QStringLiteral("JSON body"));
                return !found.isEmpty() && has(found.first(), "states", "focused") == focused;
            },
            patience);
    };
    probe->act(QStringLiteral("text"), QStringLiteral("JSON body"), QStringLiteral("SetFocus"));
    ASSERT_TRUE(editorFocused(true));
    app.key({ QStringLiteral("ctrl+Tab") });
    EXPECT_TRUE(editorFocused(false)) << "Ctrl+Tab stayed in the body editor";
    const QJsonArray editors = elements(probe->tree(), QStringLiteral("text"), QStringLiteral("JSON body"));
    ASSERT_FALSE(editors.isEmpty());
    EXPECT_EQ(textOf(editors.first()), QStringLiteral("{\"b\": 2}")) << "Ctrl+Tab typed into the editor";
    EXPECT_TRUE(field(editors.first(), "description").contains(QStringLiteral("Ctrl+Tab")));
}

} // namespace
} // namespace vellumbry::app::testing
