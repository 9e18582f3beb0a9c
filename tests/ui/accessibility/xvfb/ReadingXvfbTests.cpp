// What a screen reader reads in the real app over AT-SPI: every text answers every question about
// its characters, words, sentences and lines; the response body's caret moves with the keys and
// says so; what the user did is told as it ends; results are stops of the Tab chain; nothing of a
// secret crosses the bus. The app runs under Xvfb in the test's own D-Bus session, read by
// atspi_text_probe.py while real keys drive it.
#include "accessibility/xvfb/ProbedApp.h"

#include "support/AppProcess.h"
#include "support/TestHTTPServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/MCPPeers.h"
#include "model/APIRequest.h"

#include "../../mcp/xvfb/EverythingPeer.h"

#include <QClipboard>
#include <QGuiApplication>

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

std::optional<QJsonObject> element(const QJsonArray& tree, const QString& role, const QString& name)
{
    for (const QJsonValue& node : tree) {
        if (field(node, "role") == role && field(node, "name") == name)
            return node.toObject();
    }
    return std::nullopt;
}

QJsonObject textOf(const QJsonObject& node)
{
    return node.value(QStringLiteral("text")).toObject();
}

QString describe(const QJsonObject& node)
{
    return field(node, "role") + QStringLiteral(" \"") + field(node, "name") + QStringLiteral("\"");
}

// Whether two descriptions are of one element: the same role at the same place in the tree.
bool sameElement(const QJsonObject& one, const QJsonObject& other)
{
    return field(one, "role") == field(other, "role")
        && one.value(QStringLiteral("path")) == other.value(QStringLiteral("path"));
}

struct ScreenReaderReading : ProbedApp {
    void start(const APIRequest& request) { ProbedApp::start(request, "atspi_text_probe.py"); }

    // The notification told after now whose name passes the test.
    std::optional<QString> spoken(const std::function<bool(const QString&)>& wanted)
    {
        std::optional<QString> heard;
        bool seen = false;
        const QJsonArray events = eventsUntil(
            [&](const QJsonObject& event) {
                if (!isNotification(event) || !wanted(field(event, "name")))
                    return false;
                heard = field(event, "name");
                return true;
            },
            seen);
        if (!seen)
            ADD_FAILURE() << "nothing spoken as expected; events: " << QJsonDocument(events).toJson().toStdString();
        return heard;
    }
};

// Every unit at every offset: a text whose question never comes back has hung the app, and the
// probe stops asking at the first such one.
void expectEveryUnitAnswered(AccessibilityProbe& probe, const QString& role, const QString& name, QJsonObject* units = nullptr)
{
    const QJsonObject answer
        = probe.ask({ { "cmd", "units" }, { "role", role }, { "name", name }, { "limit", 10 } }, 10min);
    EXPECT_FALSE(answer.contains(QStringLiteral("unanswered")))
        << name.toStdString() << ": no answer to " << field(answer, "unanswered").toStdString() << " ("
        << field(answer, "error").toStdString() << ")";
    EXPECT_GT(answer.value(QStringLiteral("asked")).toInt(), 0) << QJsonDocument(answer).toJson().toStdString();
    if (units)
        *units = answer.value(QStringLiteral("units")).toObject();
}

QString unitText(const QJsonObject& units, const QString& key)
{
    return units.value(key).toArray().at(0).toString();
}

TEST_F(ScreenReaderReading, everyTextAnswersForEveryUnitAtEveryOffset)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } },
            R"({"user":{"name":"Z\u00fcrich \u2192 go. Done!","tags":["a","b"]},"n":[1,2.5]})");
    } };
    // The URL begins between two words, as "{{baseUrl}}/users" does; so do the JSON texts.
    APIRequest request("todo.yml", "Get a Todo", RequestKind::http, "POST", "{{baseUrl}}/todo");
    request.variables = { Variable("baseUrl", server.url("")) };
    request.body = Body::json("{\n  \"b\": [2, 3]\n}");
    start(request);

    expectEveryUnitAnswered(*probe, QStringLiteral("text"), QStringLiteral("URL"));

    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), QStringLiteral("Response body")));
    QJsonObject units;
    expectEveryUnitAnswered(*probe, QStringLiteral("text"), QStringLiteral("Response body"), &units);
    // A line with its line feed, a word of it, the start of the text.
    EXPECT_EQ(unitText(units, QStringLiteral("at line-start 0")), QStringLiteral("{\n"));
    EXPECT_EQ(unitText(units, QStringLiteral("at char 0")), QStringLiteral("{"));
    const QString body = textOf(*element(probe->tree(), QStringLiteral("text"), QStringLiteral("Response body")))
                             .value(QStringLiteral("text"))
                             .toString();
    const int city = int(body.indexOf(QStringLiteral("Z\u00fcrich")));
    ASSERT_GT(city, 0) << body.toStdString();
    EXPECT_EQ(unitText(units, QStringLiteral("at word-start %1").arg(city + 2)), QStringLiteral("Z\u00fcrich"));
    EXPECT_EQ(unitText(units, QStringLiteral("after line-start 0")), body.section(QLatin1Char('\n'), 1, 1) + '\n');

    // The request's own JSON, in the code editor.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Body"), QStringLiteral("Press"));
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), QStringLiteral("JSON body")));
    expectEveryUnitAnswered(*probe, QStringLiteral("text"), QStringLiteral("JSON body"));

    // The history's search field, holding what begins a JSON text.
    app.key({ QStringLiteral("ctrl+2") });
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), QStringLiteral("Search history")));
    probe->act(QStringLiteral("text"), QStringLiteral("Search history"), QStringLiteral("SetFocus"));
    XdoTool::type(QStringLiteral("{ \"a\""));
    ASSERT_TRUE(waitFor(
        [&] {
            const auto search = element(probe->tree(), QStringLiteral("text"), QStringLiteral("Search history"));
            return search && textOf(*search).value(QStringLiteral("text")).toString() == QStringLiteral("{ \"a\"");
        },
        patience));
    expectEveryUnitAnswered(*probe, QStringLiteral("text"), QStringLiteral("Search history"));
}

TEST_F(ScreenReaderReading, theBodysCaretMovesWithTheKeysSelectsWithShiftAndEachMoveIsTold)
{
    const std::string json = R"({"name":"Ada","tags":["x","y"],"id":7})";
    TestHTTPServer server { [&](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, json);
    } };
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server.url("/todo")));
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), QStringLiteral("Response body")));
    const QString pretty
        = QStringLiteral("{\n  \"name\": \"Ada\",\n  \"tags\": [\n    \"x\",\n    \"y\"\n  ],\n  \"id\": 7\n}");
    ASSERT_TRUE(focusOn(QStringLiteral("text"), QStringLiteral("Response body")));
    probe->events();

    // Each key, where it takes the caret: down a line, to its end, a word back, to the text's end.
    const int second = int(pretty.indexOf(QLatin1Char('\n'))) + 1;
    const int third = int(pretty.indexOf(QLatin1Char('\n'), second)) + 1;
    const struct {
        const char* keys;
        int caret;
    } moves[] = {
        { "Down", second },
        { "End", third - 1 },
        { "ctrl+Left", int(pretty.indexOf(QStringLiteral("Ada"))) },
        { "Right", int(pretty.indexOf(QStringLiteral("Ada"))) + 1 },
        { "Home", second },
        { "ctrl+End", int(pretty.size()) },
        { "ctrl+Home", 0 },
        { "Next", int(pretty.size()) },
    };
    for (const auto& move : moves) {
        XdoTool::key({ QString::fromLatin1(move.keys) });
        bool told = false;
        const QJsonArray events = eventsUntil(
            [&](const QJsonObject& event) {
                return field(event, "type") == QLatin1String("object:text-caret-moved")
                    && field(event, "name") == QLatin1String("Response body")
                    && event.value(QStringLiteral("detail1")).toInt() == move.caret;
            },
            told);
        EXPECT_TRUE(told) << move.keys << " did not take the caret to " << move.caret
                          << "; events: " << QJsonDocument(events).toJson().toStdString();
    }

    // Shift selects from the caret on; Ctrl+C copies what is selected.
    XdoTool::key({ QStringLiteral("ctrl+Home") });
    XdoTool::key({ QStringLiteral("shift+Down") });
    XdoTool::key({ QStringLiteral("shift+End") });
    QJsonArray selections;
    EXPECT_TRUE(waitFor(
        [&] {
            const auto body = element(probe->tree(), QStringLiteral("text"), QStringLiteral("Response body"));
            selections = body ? textOf(*body).value(QStringLiteral("selections")).toArray() : QJsonArray();
            return selections.size() == 1 && selections[0].toArray().at(0).toInt() == 0
                && selections[0].toArray().at(1).toInt() == third - 1;
        },
        patience))
        << QJsonDocument(selections).toJson().toStdString();
    QGuiApplication::clipboard()->clear();
    XdoTool::key({ QStringLiteral("ctrl+c") });
    EXPECT_TRUE(waitFor([&] { return QGuiApplication::clipboard()->text() == pretty.left(third - 1); }, patience))
        << QGuiApplication::clipboard()->text().toStdString();
    XWindows::screenshot(app.window(), QStringLiteral("screen-reader-body-caret"));
}

TEST_F(ScreenReaderReading, aGuideIsANamedTextWithACaretTheKeysMove)
{
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", "http://127.0.0.1:9/todo"));
    // Help ▸ Moving from Paw…
    const QString item = QStringLiteral("Moving from Paw\u2026");
    ASSERT_TRUE(waitFor(
        [&] {
            probe->act(QStringLiteral("menu item"), QStringLiteral("Help"), QStringLiteral("ShowMenu"));
            return element(probe->tree(), QStringLiteral("menu item"), item).has_value();
        },
        patience))
        << "no Help menu";
    probe->act(QStringLiteral("menu item"), item, QStringLiteral("Press"));
    const std::string sheet = app.waitForWindow(QStringLiteral("Moving from Paw"));
    ASSERT_FALSE(sheet.empty()) << "no guide";
    XWindows::focus(sheet);
    const auto guide = waitForElement(QStringLiteral("text"), QStringLiteral("Moving from Paw"));
    ASSERT_TRUE(guide) << "the guide is no text named by its title";
    EXPECT_TRUE(has(*guide, "states", "read-only") || !has(*guide, "states", "editable"));
    const QString text = textOf(*guide).value(QStringLiteral("text")).toString();
    EXPECT_TRUE(text.startsWith(QStringLiteral("Moving from Paw\n"))) << text.left(80).toStdString();

    ASSERT_TRUE(focusOn(QStringLiteral("text"), QStringLiteral("Moving from Paw")));
    probe->events();
    XWindows::focus(sheet);
    XdoTool::key({ QStringLiteral("Down") });
    bool told = false;
    const QJsonArray events = eventsUntil(
        [&](const QJsonObject& event) {
            return field(event, "type") == QLatin1String("object:text-caret-moved")
                && field(event, "name") == QLatin1String("Moving from Paw")
                && event.value(QStringLiteral("detail1")).toInt() > 0;
        },
        told);
    EXPECT_TRUE(told) << "Down moved no caret; events: " << QJsonDocument(events).toJson().toStdString();
}

TEST_F(ScreenReaderReading, aSendsOutcomeIsSpokenOnceTheFocusHasSettled)
{
    std::optional<TestHTTPServer> server;
    server.emplace([](TestHTTPServer::Exchange& exchange) {
        exchange.respond(201, { { "Content-Type", "application/json" } }, R"({"id":1})");
    });
    APIRequest request("todo.yml", "Get a Todo", RequestKind::http, "POST", server->url("/todo"));
    request.assertions = { Assertion("res.status", "eq", "201"), Assertion("res.status", "eq", "200") };
    start(request);
    probe->events();

    // The status line's words, and which test failed, told once the question about the tests is
    // answered and the focus is back.
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitForElement(QStringLiteral("push button"), QStringLiteral("Run Scripts")));
    probe->act(QStringLiteral("push button"), QStringLiteral("Run Scripts"), QStringLiteral("Press"));
    const auto result = spoken([](const QString& name) { return name.startsWith(QStringLiteral("201 Created, ")); });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->endsWith(QStringLiteral(" ms, 1 of 2 tests passed; \u201Cres.status eq 200\u201D failed")))
        << result->toStdString();

    // Sent where nothing listens: the error, as the error page says it.
    server.reset();
    app.key({ QStringLiteral("ctrl+Return") });
    const auto error = spoken([](const QString& name) { return name.startsWith(QStringLiteral("Couldn")); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->contains(QStringLiteral("127.0.0.1"))) << error->toStdString();
    // Told after the focus moved from Cancel to what replaced it, not before.
    XWindows::screenshot(app.window(), QStringLiteral("screen-reader-send-error"));
}

TEST_F(ScreenReaderReading, anMCPConnectionAndAToolsResultAreSpoken)
{
    const auto node = mcpPeerNode();
    ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    EverythingHTTP peer(*node);
    ASSERT_FALSE(peer.url().empty());
    APIRequest request("everything.yml", "everything", RequestKind::mcp, "", peer.url());
    request.mcp.transport = MCPTransport::http;
    request.mcp.tool = "echo";
    request.mcp.arguments = "{\"message\": \"hello from the bus\"}";
    start(request);
    probe->events();

    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(spoken([](const QString& name) { return name.startsWith(QStringLiteral("Connected")); }));
    // Idle once the lists are in.
    ASSERT_TRUE(waitFor(
        [&] {
            const auto refresh = element(probe->tree(), QStringLiteral("push button"), QStringLiteral("Refresh lists"));
            return refresh && has(*refresh, "states", "enabled");
        },
        patience));
    app.key({ QStringLiteral("ctrl+Return") });
    const auto result = spoken([](const QString& name) { return name.startsWith(QStringLiteral("Result of echo")); });
    ASSERT_TRUE(result);
    EXPECT_TRUE(result->endsWith(QStringLiteral(": Echo: hello from the bus"))) << result->toStdString();

    // The result is a stop of the Tab chain that reads it whole.
    const auto shown = waitForElement(QStringLiteral("panel"), QStringLiteral("Result"));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(has(*shown, "states", "focusable"));
    EXPECT_TRUE(field(*shown, "description").contains(QStringLiteral("Echo: hello from the bus")))
        << field(*shown, "description").toStdString();
}

// Tab from the URL field through the response side: every stop is named and none is an unnamed
// part that only scrolls.
TEST_F(ScreenReaderReading, everyTabStopOfTheResultsIsNamedAndNoneIsAFiller)
{
    std::optional<TestHTTPServer> server;
    server.emplace([](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"a":1})");
    });
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server->url("/todo")));

    // The stops from the URL field on, once round. The focused element's own description changes
    // while it holds the focus (the focus leaving it, its caret settling, a status filled in): the
    // focus has moved on only once another element, by its place in the tree, holds it.
    const auto tabStops = [&] {
        std::vector<QJsonObject> stops;
        probe->act(QStringLiteral("text"), QStringLiteral("URL"), QStringLiteral("SetFocus"));
        QJsonObject at;
        if (!waitFor([&] { return field(at = probe->focused(), "name") == QLatin1String("URL"); }, patience)) {
            ADD_FAILURE() << "the URL field never took the focus";
            return stops;
        }
        for (int press = 0; press < 120; ++press) {
            XdoTool::key({ QStringLiteral("Tab") });
            QJsonObject now;
            // Each press moves the focus on: to the stop it reaches, however late that is told.
            if (!waitFor([&] { return !(now = probe->focused()).isEmpty() && !sameElement(now, at); }, patience)) {
                ADD_FAILURE() << "Tab did not move the focus from " << describe(at).toStdString();
                break;
            }
            if (field(now, "name") == QLatin1String("URL"))
                break;
            stops.push_back(now);
            at = now;
        }
        return stops;
    };
    const auto expectNamed = [](const std::vector<QJsonObject>& stops, const char* page) {
        for (const QJsonObject& stop : stops) {
            EXPECT_FALSE(field(stop, "name").isEmpty())
                << page << ": an unnamed " << describe(stop).toStdString() << " in "
                << field(stop, "parentRole").toStdString() << " \"" << field(stop, "parentName").toStdString() << "\"";
            EXPECT_NE(field(stop, "role"), QStringLiteral("filler")) << page << ": " << describe(stop).toStdString();
        }
    };
    // The stops as a list to read in a failure.
    const auto listed = [](const std::vector<QJsonObject>& stops) {
        std::string all;
        for (const QJsonObject& stop : stops)
            all += "\n  " + describe(stop).toStdString();
        return all;
    };
    // The result itself, not the tab that shows it.
    const auto find = [](const std::vector<QJsonObject>& stops, const QString& name) {
        const auto found = std::find_if(stops.begin(), stops.end(), [&](const QJsonObject& stop) {
            return field(stop, "name") == name && field(stop, "role") != QLatin1String("page tab");
        });
        return found == stops.end() ? std::optional<QJsonObject>() : std::optional(*found);
    };

    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), QStringLiteral("Response body")));
    std::vector<QJsonObject> stops = tabStops();
    expectNamed(stops, "Body");
    const auto status = find(stops, QStringLiteral("Response status"));
    ASSERT_TRUE(status) << "Tab never reaches the status line; it stops at:" << listed(stops);
    EXPECT_TRUE(field(*status, "description").contains(QStringLiteral("Status 200, OK")))
        << field(*status, "description").toStdString();

    probe->act(QStringLiteral("page tab"), QStringLiteral("Timing"), QStringLiteral("Press"));
    ASSERT_TRUE(waitForElement(QStringLiteral("panel"), QStringLiteral("Timing")));
    stops = tabStops();
    expectNamed(stops, "Timing");
    const auto timing = find(stops, QStringLiteral("Timing"));
    ASSERT_TRUE(timing) << "Tab never reaches the timing; it stops at:" << listed(stops);
    EXPECT_FALSE(field(*timing, "description").isEmpty());

    server.reset();
    app.key({ QStringLiteral("ctrl+Return") });
    const QString failed = QStringLiteral("The request didn\u2019t go through");
    ASSERT_TRUE(waitForElement(QStringLiteral("panel"), failed));
    stops = tabStops();
    expectNamed(stops, "Error");
    const auto error = find(stops, failed);
    ASSERT_TRUE(error) << "Tab never reaches the error; it stops at:" << listed(stops);
    EXPECT_TRUE(field(*error, "description").contains(QStringLiteral("127.0.0.1")))
        << field(*error, "description").toStdString();
    // Focused, it shows its focus frame, as a text field does (a picture to look at).
    probe->act(QStringLiteral("panel"), failed, QStringLiteral("SetFocus"));
    EXPECT_TRUE(waitFor([&] { return field(probe->focused(), "name") == failed; }, patience));
    XWindows::screenshot(app.window(), QStringLiteral("screen-reader-error-focused"));
}

// Qt 6.4's bridge sends no selection change of a list: choosing a tab is told as the selected
// state of the tab chosen and of the one left, and never as a check box's state.
TEST_F(ScreenReaderReading, choosingATabTellsWhichTabIsSelectedNowAndNotThatItIsUnchecked)
{
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", "http://127.0.0.1:9/todo"));
    probe->events();
    probe->act(QStringLiteral("page tab"), QStringLiteral("Auth"), QStringLiteral("Press"));
    std::map<QString, int> selected;
    QStringList checked;
    bool told = false;
    const QJsonArray events = eventsUntil(
        [&](const QJsonObject& event) {
            if (field(event, "role") != QLatin1String("page tab"))
                return false;
            if (field(event, "type") == QLatin1String("object:state-changed:checked"))
                checked << field(event, "name");
            if (field(event, "type") == QLatin1String("object:state-changed:selected"))
                selected[field(event, "name")] = event.value(QStringLiteral("detail1")).toInt();
            return selected.size() == 2;
        },
        told);
    EXPECT_TRUE(told) << QJsonDocument(events).toJson().toStdString();
    EXPECT_EQ(selected, (std::map<QString, int> { { "Auth", 1 }, { "Params", 0 } }));
    // Whatever came with it or after it.
    for (const QJsonValue& event : probe->events())
        if (field(event, "role") == QLatin1String("page tab")
            && field(event, "type") == QLatin1String("object:state-changed:checked"))
            checked << field(event, "name");
    EXPECT_EQ(checked, QStringList {});
}

TEST_F(ScreenReaderReading, noCharacterOfASecretCrossesTheBus)
{
    const QString secret = QStringLiteral("Qz7Wk9Jx");
    APIRequest request("todo.yml", "Get a Todo", RequestKind::http, "GET", "http://127.0.0.1:9/todo");
    request.auth.mode = Auth::Mode::bearer;
    start(request);
    probe->act(QStringLiteral("page tab"), QStringLiteral("Auth"), QStringLiteral("Press"));
    ASSERT_TRUE(waitForElement(QStringLiteral("password text"), QStringLiteral("Token")));
    ASSERT_TRUE(focusOn(QStringLiteral("password text"), QStringLiteral("Token")));
    probe->events();

    // Typed, and shown again as the editor is made anew (another tab and back).
    int typed = 0;
    QStringList carried;
    QStringList told;
    const auto listen = [&] {
        for (const QJsonValue& event : probe->events()) {
            if (field(event, "type").startsWith(QStringLiteral("object:text-changed")))
                told << describe(event.toObject()) + QStringLiteral(" ") + field(event, "type") + QStringLiteral(" ")
                        + event.toObject().value(QStringLiteral("data")).toString();
            const QString data = event.toObject().value(QStringLiteral("data")).toString();
            if (field(event, "type").startsWith(QStringLiteral("object:text-changed:insert"))
                && field(event, "role") == QLatin1String("password text"))
                typed += int(data.size());
            for (const QChar character : secret)
                if (data.contains(character))
                    carried << field(event, "type") + QStringLiteral(": ") + data;
        }
    };
    XdoTool::type(secret);
    EXPECT_TRUE(waitFor(
        [&] {
            listen();
            return typed >= secret.size();
        },
        patience))
        << "the typing was not told: " << told.join(QLatin1Char('\n')).toStdString();
    probe->act(QStringLiteral("page tab"), QStringLiteral("Params"), QStringLiteral("Press"));
    probe->act(QStringLiteral("page tab"), QStringLiteral("Auth"), QStringLiteral("Press"));
    const int before = int(told.size());
    EXPECT_TRUE(waitFor(
        [&] {
            listen();
            return told.size() > before;
        },
        patience))
        << "the editor made anew told nothing";
    EXPECT_EQ(carried, QStringList {});
}

} // namespace
} // namespace vellumbry::app::testing
