// Where the focus goes as a blind user works with the keyboard: a button that starts work (Call,
// Read, Get, Add) keeps the screen reader where it was while the work runs, and a send again
// from the response leaves the focus, and the body's Pretty or Raw view, as they were. Read over
// AT-SPI (atspi_focus.py) from the real app under Xvfb in the test's own D-Bus session: every
// focus the screen reader is told of after each press.
#include "accessibility/xvfb/ProbedApp.h"

#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"

#include "app/MCPPeers.h"
#include "base/AtomicFile.h"

#include <gtest/gtest.h>

namespace vellumbry::app::testing {
namespace {

using vellumbry::testing::TestHTTPServer;
using vellumbry::testing::TestIdentity;

QString describe(const QJsonObject& node)
{
    return field(node, "role") + QLatin1Char(' ') + field(node, "name");
}

bool tookFocus(const QJsonObject& event)
{
    return field(event, "type") == QLatin1String("object:state-changed:focused")
        && event.value(QStringLiteral("detail1")).toInt() == 1;
}

struct FocusKept : ProbedApp {
    void start(const APIRequest& request) { ProbedApp::start(request, "atspi_focus.py"); }

    // Gives the element the focus as a screen reader does, in the window of this X id (the main
    // window unless told).
    bool focusOn(const QString& role, const QString& name, const std::string& window = {})
    {
        XWindows::focus(window.empty() ? app.window() : window);
        return ProbedApp::focusOn(role, name);
    }

    // Presses the key in the window (the main window unless told) and gives every focus the screen
    // reader is told of from then until a notification passes `spoken` (when given) and the focus
    // passes `settled`, and what the app told before it answered a question after that.
    QStringList focusesAfter(const QString& key, const std::function<bool(const QString&)>& spoken,
        const std::function<bool(const QJsonObject&)>& settled, const std::string& window = {})
    {
        XWindows::focus(window.empty() ? app.window() : window);
        probe->events();
        XdoTool::key({ key });
        QStringList told;
        bool heard = !spoken;
        const auto listen = [&] {
            for (const QJsonValue& event : probe->events()) {
                if (tookFocus(event.toObject()))
                    told << describe(event.toObject());
                if (spoken && isNotification(event.toObject()) && spoken(field(event, "name")))
                    heard = true;
            }
        };
        const bool done = waitFor(
            [&] {
                listen();
                return heard && settled(probe->focused());
            },
            probePatience);
        probe->ask({ { "cmd", "sync" } });
        listen();
        EXPECT_TRUE(done) << "after " << key.toStdString() << ": spoken " << heard << ", the focus on "
                          << describe(probe->focused()).toStdString() << "; told " << told.join(", ").toStdString();
        return told;
    }

    // The showing element of this role whose name begins so, once there is one; its name.
    QString waitForNamed(const QString& role, const QString& prefix)
    {
        QString name;
        waitFor(
            [&] {
                for (const QJsonValue& node : elements(probe->tree(), role))
                    if (field(node, "name").startsWith(prefix))
                        name = field(node, "name");
                return !name.isEmpty();
            },
            probePatience);
        return name;
    }
};

bool is(const QJsonObject& focused, const QString& role, const QString& name)
{
    return field(focused, "role") == role && field(focused, "name") == name && has(focused, "states", "enabled");
}

TEST_F(FocusKept, callReadAndGetKeepTheFocusInTheMCPPaneWhileTheirWorkRuns)
{
    const auto node = mcpPeerNode();
    ASSERT_TRUE(node) << "Node.js or the MCP peers are missing: run scripts/setup.sh";
    MCPHTTPPeer peer(*node);
    ASSERT_TRUE(peer.listening());
    APIRequest request("server.yml", "Server", RequestKind::mcp, "", peer.url());
    request.mcp.transport = MCPTransport::http;
    request.mcp.tool = "echo";
    request.mcp.arguments = "{\"text\": \"hi\"}";
    start(request);
    app.key({ QStringLiteral("ctrl+Return") });
    const QString call = QStringLiteral("Call");
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray found = elements(probe->tree(), QStringLiteral("push button"), call);
            return !found.isEmpty() && has(found.first(), "states", "enabled");
        },
        probePatience))
        << "Call never came on";
    const auto resultOf = [](const char* operation) {
        return [operation](const QString& name) {
            return name.startsWith(QStringLiteral("Result of ") + QLatin1String(operation));
        };
    };

    // Call, twice: the screen reader hears of Call alone, the form's choice beside it never.
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), call));
    for (int press = 1; press <= 2; ++press) {
        const QStringList told = focusesAfter(QStringLiteral("space"), resultOf("echo"),
            [&](const QJsonObject& focused) { return is(focused, QStringLiteral("push button"), call); });
        for (const QString& focus : told)
            EXPECT_EQ(focus.toStdString(), "push button Call") << "press " << press;
    }

    // Read: the result comes up in place of the list, and the focus with it on the pane's tabs,
    // never out of the pane (the sidebar's tree).
    const auto inTabs = [](const QJsonObject& focused) {
        return field(focused, "role").startsWith(QLatin1String("page tab"))
            && (field(focused, "name") == QLatin1String("Result") || field(focused, "name") == QLatin1String("Show"));
    };
    probe->act(QStringLiteral("page tab"), QStringLiteral("Resources (5)"), QStringLiteral("Press"));
    const QString read = waitForNamed(QStringLiteral("push button"), QStringLiteral("Read note 1"));
    ASSERT_FALSE(read.isEmpty());
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), read));
    QStringList told = focusesAfter(QStringLiteral("space"), resultOf("test://notes/1"), inTabs);
    for (const QString& focus : told)
        EXPECT_TRUE(focus == QStringLiteral("push button ") + read || focus.startsWith(QStringLiteral("page tab")))
            << focus.toStdString() << " in " << told.join(", ").toStdString();

    // Get, with its argument typed.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Prompts (1)"), QStringLiteral("Press"));
    ASSERT_TRUE(focusOn(QStringLiteral("text"), QStringLiteral("greet argument name")));
    XdoTool::type(QStringLiteral("Ann"));
    const QString get = waitForNamed(QStringLiteral("push button"), QStringLiteral("Get greet"));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), get));
    told = focusesAfter(QStringLiteral("space"), resultOf("greet"), inTabs);
    for (const QString& focus : told)
        EXPECT_TRUE(focus == QStringLiteral("push button ") + get || focus.startsWith(QStringLiteral("page tab")))
            << focus.toStdString() << " in " << told.join(", ").toStdString();
}

TEST_F(FocusKept, addingACertificateClosesTheSheetWithoutPassingThroughItsFields)
{
    start(APIRequest("items.yml", "Items", RequestKind::http, "GET", "http://127.0.0.1:9/items"));
    const TestIdentity identity({ .commonName = "Client One" });
    const auto file = app.scratch() / "client.p12";
    writeFileAtomically(file, identity.pkcs12("pw"));

    app.key({ QStringLiteral("ctrl+comma") });
    const std::string settings = app.waitForWindow(QStringLiteral("^Settings$"), probePatience);
    ASSERT_FALSE(settings.empty());
    ASSERT_TRUE(XWindows::drawn(settings, probePatience));
    probe->act(QStringLiteral("push button"), QStringLiteral("Add Certificate\u2026"), QStringLiteral("Press"));
    ASSERT_TRUE(app.answerPanel(QStringLiteral("^Choose a Certificate"), file, probePatience));

    const std::string sheet = app.waitForWindow(QStringLiteral("^Add Client Certificate"), probePatience);
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(XWindows::drawn(sheet, probePatience));
    ASSERT_TRUE(focusOn(QStringLiteral("password text"), QStringLiteral("Certificate file password"), sheet));
    XdoTool::type(QStringLiteral("pw"));
    ASSERT_TRUE(focusOn(QStringLiteral("text"), QStringLiteral("Hosts"), sheet));
    XdoTool::type(QStringLiteral("api.example.com"));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Add"), sheet));

    const QStringList told = focusesAfter(
        QStringLiteral("space"), {},
        [&](const QJsonObject&) { return app.windowsNamed(QStringLiteral("^Add Client Certificate")).empty(); }, sheet);
    for (const QString& focus : told) {
        EXPECT_FALSE(focus.startsWith(QStringLiteral("password text"))) << told.join(", ").toStdString();
        EXPECT_NE(focus, QStringLiteral("text Hosts")) << told.join(", ").toStdString();
    }
    EXPECT_TRUE(waitFor([&] { return app.settingsText().find("client.p12") != std::string::npos; }, probePatience))
        << "the certificate was not added";
}

TEST_F(FocusKept, sendingAgainFromPrettyOrRawKeepsTheViewAndTheFocus)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"id":1,"tags":["a","b"]})");
    } };
    start(APIRequest("todo.yml", "Get a Todo", RequestKind::http, "GET", server.url("/todo")));
    app.key({ QStringLiteral("ctrl+Return") });
    const QString body = QStringLiteral("Response body");
    ASSERT_TRUE(waitForElement(QStringLiteral("text"), body));
    const QString raw = QStringLiteral(R"({"id":1,"tags":["a","b"]})");
    const auto bodyText = [&] {
        const QJsonArray found = elements(probe->tree(), QStringLiteral("text"), body);
        return found.isEmpty() ? QString() : textOf(found.first());
    };
    const auto selected = [&](const QString& view) {
        const QJsonArray found = elements(probe->tree(), QStringLiteral("page tab"), view);
        return !found.isEmpty() && has(found.first(), "states", "selected");
    };

    // From Raw, from the raw text, from Pretty: after the send the focus is where it was, and the
    // body reads as it did.
    const struct {
        QString view;
        QString role;
        QString name;
    } places[] = {
        { QStringLiteral("Raw"), QStringLiteral("page tab"), QStringLiteral("Raw") },
        { QStringLiteral("Raw"), QStringLiteral("text"), body },
        { QStringLiteral("Pretty"), QStringLiteral("page tab"), QStringLiteral("Pretty") },
    };
    int sent = 1;
    for (const auto& place : places) {
        SCOPED_TRACE(
            (place.view + QStringLiteral(", from ") + place.role + QLatin1Char(' ') + place.name).toStdString());
        probe->act(QStringLiteral("page tab"), place.view, QStringLiteral("Press"));
        ASSERT_TRUE(waitFor([&] { return selected(place.view); }, probePatience));
        ASSERT_TRUE(
            waitFor([&] { return place.view == QLatin1String("Raw") ? bodyText() == raw : bodyText().contains('\n'); },
                probePatience))
            << bodyText().toStdString();
        ASSERT_TRUE(focusOn(place.role, place.name));
        const QStringList told = focusesAfter(
            QStringLiteral("ctrl+Return"), [](const QString&) { return true; },
            [&](const QJsonObject& focused) { return is(focused, place.role, place.name); });
        EXPECT_EQ(server.requestsServed(), ++sent);
        EXPECT_TRUE(selected(place.view));
        EXPECT_TRUE(
            waitFor([&] { return place.view == QLatin1String("Raw") ? bodyText() == raw : bodyText().contains('\n'); },
                probePatience))
            << bodyText().toStdString();
        EXPECT_FALSE(told.contains(QStringLiteral("panel Response status"))) << told.join(", ").toStdString();
        for (const QString& focus : told)
            EXPECT_FALSE(focus.startsWith(QStringLiteral("table cell"))) << focus.toStdString();
    }
}

} // namespace
} // namespace vellumbry::app::testing
