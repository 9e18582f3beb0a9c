// The real app walked with the keyboard alone while a screen reader listens: where the focus
// goes as keys are pressed, what each stop is called, and what it says of its state, read over
// AT-SPI by atspi_focus.py while the app runs under Xvfb (in the test's own D-Bus session, as
// ScreenReaderXvfbTests).
#include "accessibility/xvfb/AccessibilityProbe.h"

#include "support/AppProcess.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "model/APICollection.h"
#include "model/APIRequest.h"
#include "storage/CollectionFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

namespace vellumbry::app::testing {
namespace {

// A request of the test collection, in the tree's order.
APIRequest request(const std::string& name, RequestKind kind, const std::string& url, int seq)
{
    APIRequest made(name + ".yml", name, kind, kind == RequestKind::mcp ? "" : "GET", url);
    made.seq = seq;
    return made;
}

struct Keyboard : ::testing::Test {
    AppProcess app;
    std::unique_ptr<AccessibilityProbe> probe;

    static void SetUpTestSuite()
    {
        // On for the app, as a screen reader running in the session turns it on.
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }

    void SetUp() override
    {
        if (!XdoTool::available())
            GTEST_SKIP() << "needs an X display and xdotool: run under scripts/with-xvfb.sh";
    }

    // The app over a collection "API" of these requests, showing the first.
    void start(const std::vector<APIRequest>& requests)
    {
        const auto api = app.scratch() / "API";
        std::filesystem::create_directories(api);
        CollectionFiles::saveCollectionFile(APICollection("API"), api);
        for (const APIRequest& each : requests)
            CollectionFiles::saveRequest(each, api);
        app.writeSettings({}, { api });
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QString::fromStdString(requests.front().name), probePatience));
        probe = std::make_unique<AccessibilityProbe>(app.pid(), probeScript("atspi_focus.py"));
        ASSERT_TRUE(probe->ready()) << "the app is not on the AT-SPI bus: " << probe->errors().toStdString();
    }

    // The focused element as the screen reader was last told of it.
    QJsonObject focused() { return probe->ask({ { "cmd", "focused" } }).value(QStringLiteral("focused")).toObject(); }

    // Waits until the focused element is one of this role and name.
    bool focusReaches(const QString& role, const QString& name)
    {
        return waitFor(
            [&] {
                const QJsonObject now = focused();
                return field(now, "role") == role && field(now, "name") == name;
            },
            probePatience);
    }

    // Presses the keys in the main window; the focused element after each press.
    QJsonArray press(const QStringList& keys, int count = 1)
    {
        XWindows::focus(app.window());
        return probe->ask({ { "cmd", "keys" }, { "keys", QJsonArray::fromStringList(keys) }, { "count", count } })
            .value(QStringLiteral("stops"))
            .toArray();
    }

    static std::string describe(const QJsonValue& stop)
    {
        return (field(stop, "role") + QStringLiteral(" \"") + field(stop, "name") + QStringLiteral("\"")).toStdString();
    }
};

TEST_F(Keyboard, arrowingThroughTheTreeKeepsTheFocusThereAndOnlyANewRequestTakesItToTheAddress)
{
    // A local MCP server and a request without a URL show their address field empty; a new
    // request's is empty as well, and only that one asks for the keys.
    APIRequest local = request("Local server", RequestKind::mcp, "", 2);
    local.mcp.transport = MCPTransport::stdio;
    local.mcp.command = "node";
    start({ request("A list", RequestKind::http, "http://127.0.0.1:9/list", 1), local,
        request("Blank", RequestKind::http, "", 3), request("Last", RequestKind::http, "http://127.0.0.1:9/last", 4) });

    app.key({ QStringLiteral("ctrl+1") });
    ASSERT_TRUE(focusReaches(QStringLiteral("table cell"), QStringLiteral("GET request, A list")))
        << "Ctrl+1 did not put the focus on the chosen request: " << describe(focused());
    probe->events();
    for (const char* next : { "Local server", "Blank", "Last" }) {
        XWindows::focus(app.window());
        XdoTool::key({ QStringLiteral("Down") });
        // The request is shown, and the time its address field would have taken the focus has
        // passed once its screen reports it to the reader.
        ASSERT_TRUE(app.waitForTitle(QLatin1String(next), probePatience)) << "the arrow did not reach " << next;
        ASSERT_TRUE(waitFor(
            [&] {
                const QString name = field(focused(), "name");
                return name.endsWith(QLatin1String(next));
            },
            probePatience))
            << "the focus left the tree at " << next << ": " << describe(focused());
    }
    for (const QJsonValue& event : probe->events())
        if (field(event, "type") == QLatin1String("object:state-changed:focused")
            && event.toObject().value(QStringLiteral("detail1")).toInt() == 1)
            EXPECT_EQ(field(event, "role"), QStringLiteral("table cell")) << describe(event);

    app.key({ QStringLiteral("ctrl+n") });
    EXPECT_TRUE(focusReaches(QStringLiteral("text"), QStringLiteral("URL")))
        << "a new request did not take the keys to its address: " << describe(focused());
}

} // namespace
} // namespace vellumbry::app::testing
