// What a screen reader hears of the real app over AT-SPI as a blind user works in it: the line at
// the caret is the row the screen shows, sending again leaves the focus where it was, Find says
// what it found, each outcome (an MCP result, a WebSocket exchange) is spoken once, and a button
// that starts work has the focus again when the work is done. The app runs under Xvfb in the
// test's own D-Bus session, read by atspi_text_probe.py while real keys drive it.
#include "accessibility/xvfb/ProbedApp.h"

#include "support/TestHTTPServer.h"
#include "support/TestWebSocketServer.h"

#include "app/MCPPeers.h"

#include "../../mcp/xvfb/EverythingPeer.h"

#include <gtest/gtest.h>

#include <optional>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::TestHTTPServer;
using vellumbry::testing::TestWebSocketServer;

const QString responseBody = QStringLiteral("Response body");

bool tookFocus(const QJsonObject& event)
{
    return field(event, "type") == QLatin1String("object:state-changed:focused")
        && event.value(QStringLiteral("detail1")).toInt() == 1;
}

QString describe(const QJsonObject& node)
{
    return field(node, "role") + QStringLiteral(" \"") + field(node, "name") + QStringLiteral("\"");
}

// Words of every length, so that rows wrap at different places.
std::string words(std::size_t size)
{
    static const char* const list[] = { "alpha", "be", "gamma", "delta", "epsilonic", "zeta", "eta", "theta",
        "iotas", "kappa", "lambdas" };
    std::string made;
    for (std::size_t word = 0; made.size() < size; ++word)
        made += std::string(word == 0 ? "" : " ") + list[word % std::size(list)] + (word % 7 == 6 ? "," : "");
    return made;
}

struct Hearing : ProbedApp {
    std::unique_ptr<EverythingHTTP> peer;

    void start(const APIRequest& request) { ProbedApp::start(request, "atspi_text_probe.py"); }

    // The app over an MCP server of its own whose echo tool the request calls with `message`.
    void startEcho(const std::string& message)
    {
        const auto node = mcpPeerNode();
        ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
        peer = std::make_unique<EverythingHTTP>(*node);
        ASSERT_FALSE(peer->url().empty());
        APIRequest request("everything.yml", "everything", RequestKind::mcp, "", peer->url());
        request.mcp.transport = MCPTransport::http;
        request.mcp.tool = "echo";
        request.mcp.arguments = "{\"message\": \"" + message + "\"}";
        start(request);
    }

    // What was spoken from now until a notification passes `last`, that one included.
    QStringList spokenUntil(const std::function<bool(const QString&)>& last)
    {
        bool seen = false;
        const QJsonArray events = eventsUntil(
            [&](const QJsonObject& event) { return isNotification(event) && last(field(event, "name")); }, seen);
        QStringList spoken;
        for (const QJsonValue& event : events)
            if (isNotification(event.toObject()))
                spoken << field(event, "name");
        if (!seen)
            ADD_FAILURE() << "not spoken; what was: " << spoken.join(QStringLiteral(" | ")).toStdString();
        return spoken;
    }

    // After the key, the line at the caret once the caret has moved off `from`.
    QJsonObject lineAfter(const QString& key, int from)
    {
        probe->events();
        XdoTool::key({ key });
        bool moved = false;
        const QJsonArray events = eventsUntil(
            [&](const QJsonObject& event) {
                return field(event, "type") == QLatin1String("object:text-caret-moved")
                    && field(event, "name") == responseBody && event.value(QStringLiteral("detail1")).toInt() != from;
            },
            moved);
        EXPECT_TRUE(moved) << key.toStdString() << " did not move the caret from " << from;
        return probe->ask({ { "cmd", "caretLine" }, { "role", "text" }, { "name", responseBody } });
    }

    // Down from the top to the last row: each line at the caret, as a screen reader reads it.
    std::vector<QJsonObject> readDown()
    {
        std::vector<QJsonObject> lines;
        EXPECT_TRUE(focusOn(QStringLiteral("text"), responseBody));
        QJsonObject now = lineAfter(QStringLiteral("ctrl+End"), -1);
        now = lineAfter(QStringLiteral("ctrl+Home"), now.value(QStringLiteral("caret")).toInt());
        for (int press = 0; press < 400; ++press) {
            lines.push_back(now);
            // A line of many rows is read again at each Down: one is enough to tell.
            if (now.value(QStringLiteral("rows")).toArray().size() != 1)
                break;
            const QJsonObject line = now.value(QStringLiteral("line")).toObject();
            if (line.value(QStringLiteral("end")).toInt() >= now.value(QStringLiteral("count")).toInt())
                break;
            now = lineAfter(QStringLiteral("Down"), now.value(QStringLiteral("caret")).toInt());
            if (::testing::Test::HasFailure())
                break;
        }
        return lines;
    }
};

// Whether a row that starts at `start` cuts a word or a number in two ("357." and "5").
bool cutsWordOrNumber(const QString& text, int start)
{
    if (start <= 0 || start >= text.size())
        return false;
    const QChar before = text[start - 1];
    const QChar after = text[start];
    const bool word = before.isLetterOrNumber() && after.isLetterOrNumber();
    const bool number
        = (before.isDigit() && after == QLatin1Char('.')) || (before == QLatin1Char('.') && after.isDigit());
    return word || number;
}

// Each line read after Down holds the caret, stands on one row of the screen, starts where the one
// before ended and cuts no word or number in two; `text` is the whole text.
void expectRows(const std::vector<QJsonObject>& lines, const QString& text, const char* view)
{
    int end = 0;
    for (const QJsonObject& read : lines) {
        const QJsonObject line = read.value(QStringLiteral("line")).toObject();
        const int start = line.value(QStringLiteral("start")).toInt();
        const QString shown = field(line, "text");
        const int caret = read.value(QStringLiteral("caret")).toInt();
        const std::string where = std::string(view) + ", line [" + std::to_string(start) + ", "
            + std::to_string(line.value(QStringLiteral("end")).toInt()) + ") \"" + shown.toStdString() + "\"";
        EXPECT_EQ(start, end) << where << ": the row before ended at " << end;
        EXPECT_TRUE(caret >= start && caret <= line.value(QStringLiteral("end")).toInt())
            << where << ": the caret is at " << caret;
        EXPECT_EQ(read.value(QStringLiteral("rows")).toArray().size(), 1) << where << ": not one row on screen";
        EXPECT_EQ(shown, text.mid(start, shown.size())) << where;
        EXPECT_FALSE(cutsWordOrNumber(text, start)) << where << ": starts inside a word or a number";
        end = line.value(QStringLiteral("end")).toInt();
    }
    EXPECT_EQ(end, text.size()) << view << ": Down did not read to the end";
}

TEST_F(Hearing, theLineAtTheCaretIsTheRowTheScreenShowsAfterEachDown)
{
    // A pretty line that wraps on many rows, and a body past the view's 4,000 bytes a line, where
    // Raw's first 4,000 bytes end inside a number: "357." and "5, ".
    std::string body = R"({"text":")" + words(900) + R"(","pad":")";
    const std::string number = "357.5, ";
    const std::string numbers = R"(","n":")";
    while ((3999 - body.size() - numbers.size()) % number.size() != number.find('.'))
        body += 'x';
    body += numbers;
    while (body.size() < 4200)
        body += number;
    body += R"(0","more":")" + words(6500) + R"("})";
    TestHTTPServer server { [&](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, body);
    } };
    start(APIRequest("long.yml", "Long lines", RequestKind::http, "GET", server.url("/long")));
    app.key({ QStringLiteral("ctrl+Return") });
    const auto shown = [&](const QString& wanted) {
        return waitFor(
            [&] {
                const QJsonArray found = elements(probe->tree(), QStringLiteral("text"), responseBody);
                return !found.isEmpty() && textOf(found.first()).startsWith(wanted);
            },
            probePatience);
    };
    ASSERT_TRUE(shown(QStringLiteral("{\n"))) << "no pretty body";
    const QString pretty = textOf(elements(probe->tree(), QStringLiteral("text"), responseBody).first());

    const std::vector<QJsonObject> prettyLines = readDown();
    expectRows(prettyLines, pretty, "Pretty");
    // The text's line alone takes many rows.
    EXPECT_GT(prettyLines.size(), 8u);
    XWindows::screenshot(app.window(), QStringLiteral("hearing-rows-pretty"));

    probe->act(QStringLiteral("page tab"), QStringLiteral("Raw"), QStringLiteral("Press"));
    ASSERT_TRUE(shown(QStringLiteral("{\"text\""))) << "no raw body";
    expectRows(readDown(), QString::fromStdString(body), "Raw");
    XWindows::screenshot(app.window(), QStringLiteral("hearing-rows-raw"));
}

TEST_F(Hearing, sendingAgainLeavesTheFocusWhereItWasInTheResponse)
{
    std::optional<TestHTTPServer> server;
    server.emplace([](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"id":1})");
    });
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server->url("/todo")));
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), responseBody));

    // From each place in the response, and from the error where nothing answers, Ctrl+Return:
    // the focus is at the same place once the send is over, and never goes to the sidebar on the
    // way.
    const QString failed = QStringLiteral("The request didn\u2019t go through");
    const std::pair<QString, QString> places[] = {
        { QStringLiteral("text"), responseBody },
        { QStringLiteral("panel"), QStringLiteral("Response status") },
        { QStringLiteral("page tab"), QStringLiteral("Timing") },
        { QStringLiteral("panel"), failed },
    };
    for (const auto& place : places) {
        const QString& role = place.first;
        const QString& name = place.second;
        if (name == failed) {
            server.reset();
            app.key({ QStringLiteral("ctrl+Return") });
            ASSERT_TRUE(waitForElement(role, name)) << "no error shown";
        }
        ASSERT_TRUE(focusOn(role, name)) << "no " << name.toStdString();
        probe->events();
        app.key({ QStringLiteral("ctrl+Return") });
        // The outcome is spoken once the focus has settled where the send left it.
        bool told = false;
        const QJsonArray events = eventsUntil([](const QJsonObject& event) { return isNotification(event); }, told);
        EXPECT_TRUE(told) << "no outcome spoken after sending from " << name.toStdString();
        QStringList focuses;
        for (const QJsonValue& event : events)
            if (tookFocus(event.toObject()))
                focuses << describe(event.toObject());
        EXPECT_TRUE(waitFor(
            [&] {
                const QJsonObject now = probe->focused();
                return field(now, "role") == role && field(now, "name") == name;
            },
            probePatience))
            << "the focus did not come back to " << name.toStdString() << "; it went to "
            << focuses.join(QStringLiteral(", ")).toStdString();
        for (const QString& focus : focuses)
            EXPECT_FALSE(focus.startsWith(QStringLiteral("table cell"))) << focus.toStdString();
    }
}

TEST_F(Hearing, findSaysWhichMatchOfHowManyAndReadsTheRowItFound)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } },
            R"({"dessert":"Apple pie","fruit":"apple","drink":"Apple juice","note":"a plan"})");
    } };
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server.url("/todo")));
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), responseBody));
    ASSERT_TRUE(focusOn(QStringLiteral("text"), responseBody));
    XdoTool::key({ QStringLiteral("ctrl+f") });
    ASSERT_TRUE(focusOn(QStringLiteral("text"), QStringLiteral("Find")));
    probe->events();

    // A slow typist: each key's outcome has been told before the next key comes.
    constexpr int slowly = 500;
    const QString firstOfFive = QStringLiteral("1 of 5: \u201C\"dessert\": \"Apple pie\",\u201D");
    const QString firstOfThree = QStringLiteral("1 of 3: \u201C\"dessert\": \"Apple pie\",\u201D");
    const QString secondOfThree = QStringLiteral("2 of 3: \u201C\"fruit\": \"apple\",\u201D");
    const QString none = QStringLiteral("No matches");
    // Every sentence told, in order, from now on; waits until `sentence` is among them.
    QStringList heard;
    const auto hear = [&](const QString& sentence) {
        const bool told = waitFor(
            [&] {
                for (const QJsonValue& event : probe->events())
                    if (isNotification(event.toObject()))
                        heard << field(event, "name");
                return heard.contains(sentence);
            },
            probePatience);
        EXPECT_TRUE(told) << sentence.toStdString() << " not told; what was: "
                          << heard.join(QStringLiteral(" | ")).toStdString();
    };

    // "a" finds five, "ap" three, and "app" to "apple" the same three: each change is told once,
    // with the row found; Return goes on to the next match, which is told.
    XdoTool::type(QStringLiteral("apple"), slowly);
    hear(firstOfThree);
    EXPECT_FALSE(elements(probe->tree(), QStringLiteral("label"), QStringLiteral("1 of 3")).isEmpty())
        << "not shown beside the field";
    XdoTool::key({ QStringLiteral("Return") });
    hear(secondOfThree);
    // The five of "a" may have been passed over by a typist as quick as a busy machine makes it.
    heard.removeAll(firstOfFive);
    EXPECT_EQ(heard, QStringList({ firstOfThree, secondOfThree })) << heard.join(QStringLiteral(" | ")).toStdString();
    // The row of the match, read from the field as well.
    EXPECT_TRUE(waitFor(
        [&] {
            const QJsonArray fields = elements(probe->tree(), QStringLiteral("text"), QStringLiteral("Find"));
            return !fields.isEmpty() && field(fields.first(), "description").contains(QStringLiteral("\"fruit\""));
        },
        probePatience));
    XWindows::screenshot(app.window(), QStringLiteral("hearing-find"));

    // Nothing found for "applez" nor "applezz": told once; back at "apple", the match is told again.
    heard.clear();
    XdoTool::type(QStringLiteral("zz"), slowly);
    hear(none);
    XdoTool::run({ QStringLiteral("key"), QStringLiteral("--delay"), QString::number(slowly), QStringLiteral("BackSpace"),
        QStringLiteral("BackSpace") });
    hear(secondOfThree);
    EXPECT_EQ(heard, QStringList({ none, secondOfThree })) << heard.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(Hearing, aToolsResultIsSpokenOnceEachCall)
{
    startEcho("once");
    if (HasFatalFailure())
        return;
    probe->events();

    app.key({ QStringLiteral("ctrl+Return") });
    spokenUntil([](const QString& name) { return name.startsWith(QStringLiteral("Connected")); });
    const auto idle = [&] {
        return waitFor(
            [&] {
                const QJsonArray refresh
                    = elements(probe->tree(), QStringLiteral("push button"), QStringLiteral("Refresh lists"));
                return !refresh.isEmpty() && has(refresh.first(), "states", "enabled");
            },
            probePatience);
    };
    ASSERT_TRUE(idle());

    // A new result, then the same again: each call is one result, told once with one time.
    for (int call = 1; call <= 2; ++call) {
        app.key({ QStringLiteral("ctrl+Return") });
        const QStringList spoken = spokenUntil([](const QString& name) { return name.contains(QStringLiteral("Result of")); });
        ASSERT_FALSE(spoken.isEmpty());
        EXPECT_EQ(spoken.last().count(QStringLiteral("Result of")), 1) << "call " << call << ": " << spoken.last().toStdString();
        EXPECT_TRUE(spoken.last().endsWith(QStringLiteral(" ms: Echo: once"))) << spoken.last().toStdString();
        ASSERT_TRUE(idle());
    }
    // Nothing more came of them.
    for (const QJsonValue& event : probe->events()) {
        if (isNotification(event.toObject())) {
            EXPECT_FALSE(field(event, "name").contains(QStringLiteral("Result of"))) << field(event, "name").toStdString();
        }
    }
}

// "Use" on a tool changes the request editor, away from the button the focus stays on: what it
// changed is told.
TEST_F(Hearing, usingAToolSaysItIsPickedOnTheCallTab)
{
    startEcho("once");
    if (HasFatalFailure())
        return;
    probe->events();
    app.key({ QStringLiteral("ctrl+Return") });
    spokenUntil([](const QString& name) { return name.startsWith(QStringLiteral("Connected")); });

    const auto named = [&](const QString& role, const QString& start) {
        for (const QJsonValue& node : probe->tree())
            if (field(node, "role") == role && field(node, "name").startsWith(start))
                return field(node, "name");
        return QString();
    };
    QString use;
    ASSERT_TRUE(waitFor(
        [&] {
            if (const QString tools = named(QStringLiteral("page tab"), QStringLiteral("Tools")); !tools.isEmpty())
                probe->act(QStringLiteral("page tab"), tools, QStringLiteral("Press"));
            use = named(QStringLiteral("push button"), QStringLiteral("Use "));
            return !use.isEmpty();
        },
        probePatience))
        << "no tool to use";
    probe->events();
    probe->act(QStringLiteral("push button"), use, QStringLiteral("Press"));
    const QString picked
        = QStringLiteral("\u201C") + use.mid(4) + QStringLiteral("\u201D is picked on the Call tab.");
    const QStringList spoken = spokenUntil([&](const QString& name) { return name == picked; });
    EXPECT_EQ(spoken.count(picked), 1) << spoken.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(Hearing, aWebSocketExchangeIsSpokenConnectedAMessageAndClosed)
{
    TestWebSocketServer echo;
    APIRequest request("ws.yml", "ws", RequestKind::websocket, "GET", echo.url());
    // The second has the server answer with three messages at once.
    request.messages = { WSMessage("Hello", WSMessage::Kind::text, "hi", true),
        WSMessage("Several", WSMessage::Kind::text, "each:one,two,three") };
    start(request);
    probe->events();

    app.key({ QStringLiteral("ctrl+Return") });
    const QStringList connected
        = spokenUntil([](const QString& name) { return name.startsWith(QStringLiteral("Connected to ")); });
    ASSERT_FALSE(connected.isEmpty());
    EXPECT_EQ(connected.last(), QStringLiteral("Connected to ") + QString::fromStdString(echo.url()));

    // Ctrl+Shift+Return sends the chosen message: its echo is told, once.
    app.key({ QStringLiteral("ctrl+shift+Return") });
    const QStringList received
        = spokenUntil([](const QString& name) { return name.contains(QStringLiteral("Received: ")); });
    ASSERT_FALSE(received.isEmpty());
    EXPECT_EQ(received.join(QLatin1Char(' ')).count(QStringLiteral("Received: hi")), 1)
        << received.join(QStringLiteral(" | ")).toStdString();

    // The next message, chosen with Down, brings three: told as their count, not one by one.
    ASSERT_TRUE(focusOn(QStringLiteral("combo box"), QStringLiteral("Message")));
    XdoTool::key({ QStringLiteral("Down") });
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray editor = elements(probe->tree(), QStringLiteral("text"), QStringLiteral("Message to send"));
            return !editor.isEmpty() && textOf(editor.first()).startsWith(QStringLiteral("each:"));
        },
        probePatience))
        << "Down did not choose the next message";
    app.key({ QStringLiteral("ctrl+shift+Return") });
    const QStringList gathered
        = spokenUntil([](const QString& name) { return name.contains(QStringLiteral(" messages received")); });
    ASSERT_FALSE(gathered.isEmpty());
    EXPECT_TRUE(gathered.last().endsWith(QStringLiteral("3 messages received"))) << gathered.last().toStdString();
    EXPECT_EQ(gathered.join(QLatin1Char(' ')).count(QStringLiteral("Received")), 0)
        << gathered.join(QStringLiteral(" | ")).toStdString();

    // Ctrl+. closes it.
    app.key({ QStringLiteral("ctrl+period") });
    const QStringList closed = spokenUntil([](const QString& name) { return name.contains(QStringLiteral("Closed (")); });
    ASSERT_FALSE(closed.isEmpty());
    EXPECT_TRUE(closed.last().endsWith(QStringLiteral("Closed (1000)"))) << closed.last().toStdString();
    // Nothing told twice on the way.
    EXPECT_EQ(closed.join(QLatin1Char(' ')).count(QStringLiteral("Connected")), 0) << closed.join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(closed.join(QLatin1Char(' ')).count(QStringLiteral("eceived")), 0) << closed.join(QStringLiteral(" | ")).toStdString();
    XWindows::screenshot(app.window(), QStringLiteral("hearing-websocket"));
}

TEST_F(Hearing, theDividerTellsEachMoveOnceAsItsValue)
{
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", "http://127.0.0.1:9/todo"));
    const QString divider = QStringLiteral("Divider between the request and the response");
    QString role;
    ASSERT_TRUE(waitFor(
        [&] {
            for (const QJsonValue& node : probe->tree())
                if (field(node, "name") == divider)
                    role = field(node, "role");
            return !role.isEmpty();
        },
        probePatience))
        << "no divider";
    ASSERT_TRUE(focusOn(role, divider));
    probe->events();

    // Key after key, once the move before it was told: each is one change of the value, which a
    // screen reader speaks, and nothing else of the divider changes with it.
    const char* const keys[] = { "Right", "Right", "Left", "Home", "End" };
    int values = 0;
    QStringList others;
    for (int pressed = 1; pressed <= int(std::size(keys)); ++pressed) {
        XdoTool::key({ QString::fromLatin1(keys[pressed - 1]) });
        const bool told = waitFor(
            [&] {
                for (const QJsonValue& event : probe->events()) {
                    if (field(event, "name") != divider || !field(event, "type").startsWith(QStringLiteral("object:property-change")))
                        continue;
                    if (field(event, "type") == QLatin1String("object:property-change:accessible-value"))
                        ++values;
                    else
                        others << QString::fromLatin1(keys[pressed - 1]) + QStringLiteral(": ") + field(event, "type");
                }
                return values >= pressed;
            },
            probePatience);
        ASSERT_TRUE(told) << keys[pressed - 1] << " was not told";
        EXPECT_EQ(values, pressed) << "told more than once by " << keys[pressed - 1];
    }
    EXPECT_EQ(others, QStringList {});
}

TEST_F(Hearing, callHasTheFocusAgainOnceItsResultIsIn)
{
    startEcho("pressed");
    if (HasFatalFailure())
        return;
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray call = elements(probe->tree(), QStringLiteral("push button"), QStringLiteral("Call"));
            return !call.isEmpty() && has(call.first(), "states", "enabled");
        },
        probePatience))
        << "Call never came on";

    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Call")));
    probe->events();
    XdoTool::key({ QStringLiteral("space") });
    // Told the result, the focus is on Call, which can be pressed again.
    spokenUntil([](const QString& name) { return name.startsWith(QStringLiteral("Result of echo")); });
    EXPECT_TRUE(waitFor(
        [&] {
            const QJsonObject now = probe->focused();
            return describe(now) == QStringLiteral("push button \"Call\"") && has(now, "states", "enabled");
        },
        probePatience))
        << "the focus is on " << describe(probe->focused()).toStdString();
}

} // namespace
} // namespace vellumbry::app::testing
