// The real app walked with the keyboard alone while a screen reader listens: where the focus
// goes as keys are pressed, what each stop is called, and what it says of its state, read over
// AT-SPI by atspi_focus.py while the app runs under Xvfb (in the test's own D-Bus session, as
// ScreenReaderXvfbTests).
#include "accessibility/xvfb/ProbedApp.h"

#include "support/AppProcess.h"
#include "support/TestHTTPServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "base/AtomicFile.h"
#include "model/APICollection.h"
#include "model/APIRequest.h"
#include "storage/CollectionFiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <set>

namespace vellumbry::app::testing {
namespace {

using vellumbry::testing::TestHTTPServer;

// A request of the test collection, in the tree's order.
APIRequest request(const std::string& name, RequestKind kind, const std::string& url, int seq)
{
    APIRequest made(name + ".yml", name, kind, kind == RequestKind::mcp ? "" : "GET", url);
    made.seq = seq;
    return made;
}

std::string describe(const QJsonValue& stop)
{
    return (field(stop, "role") + QStringLiteral(" \"") + field(stop, "name") + QStringLiteral("\"")).toStdString();
}

QRect rectOf(const QJsonValue& extents)
{
    const QJsonArray box = extents.toArray();
    return box.size() == 4 ? QRect(box[0].toInt(), box[1].toInt(), box[2].toInt(), box[3].toInt()) : QRect();
}

// Where a stop stands on the screen; a row of a tree or list stands where its view does, which
// Tab enters as one stop.
QRect placeOf(const QJsonValue& stop)
{
    const QString role = field(stop, "role");
    if (role == QLatin1String("table cell") || role == QLatin1String("list item") || role == QLatin1String("tree item"))
        return rectOf(stop.toObject().value(QStringLiteral("parentExtents")));
    return rectOf(stop.toObject().value(QStringLiteral("extents")));
}

bool within(const QJsonValue& stop, const char* role, const QString& name = {})
{
    for (const QJsonValue& ancestor : stop.toObject().value(QStringLiteral("ancestors")).toArray()) {
        const QJsonArray pair = ancestor.toArray();
        if ((!*role || pair[0].toString() == QLatin1String(role)) && (name.isNull() || pair[1].toString() == name))
            return true;
    }
    return false;
}

// Stops a screen reader could not tell apart: no name, or a filler (a bare container).
std::vector<std::string> unnamed(const QJsonArray& stops)
{
    std::vector<std::string> faults;
    for (const QJsonValue& stop : stops)
        if (field(stop, "name").isEmpty() || field(stop, "role") == QLatin1String("filler"))
            faults.push_back(describe(stop));
    return faults;
}

// Stops reached after one that stands below them in the same column: Tab reads a column top
// down. The step back to the window's first stop (the top left one) is where the round begins
// again, not a fault. (Wholly below: a field at the foot of a scrolled page reaches under the
// window's own buttons.)
std::vector<std::string> outOfReadingOrder(const QJsonArray& stops)
{
    std::vector<std::string> faults;
    if (stops.size() < 2)
        return faults;
    qsizetype first = -1;
    for (qsizetype index = 0; index < stops.size(); ++index) {
        const QRect here = placeOf(stops[index]);
        if (here.isEmpty())
            continue;
        const QRect best = first < 0 ? QRect() : placeOf(stops[first]);
        if (first < 0 || here.top() < best.top() || (here.top() == best.top() && here.left() < best.left()))
            first = index;
    }
    for (qsizetype index = 0; index < stops.size(); ++index) {
        const qsizetype next = (index + 1) % stops.size();
        if (next == first)
            continue;
        const QRect from = placeOf(stops[index]);
        const QRect to = placeOf(stops[next]);
        // A stop that a scrolled page hides now has no place to compare.
        if (from.isEmpty() || to.isEmpty())
            continue;
        const bool sameColumn = from.left() <= to.right() && to.left() <= from.right();
        if (sameColumn && to.bottom() < from.top())
            faults.push_back(describe(stops[next]) + " after " + describe(stops[index]));
    }
    return faults;
}

// Panes that Tab leaves and comes back to in one round: each pane is read whole, then the next.
std::vector<std::string> panesReadTwice(const QJsonArray& stops, const std::function<QString(const QJsonValue&)>& paneOf)
{
    std::vector<QString> runs;
    for (const QJsonValue& stop : stops) {
        const QString pane = paneOf(stop);
        if (runs.empty() || runs.back() != pane)
            runs.push_back(pane);
    }
    if (runs.size() > 1 && runs.front() == runs.back())
        runs.pop_back();
    std::vector<std::string> faults;
    std::set<QString> seen;
    for (const QString& pane : runs)
        if (!seen.insert(pane).second)
            faults.push_back(pane.toStdString());
    return faults;
}

qsizetype indexOf(const QJsonArray& stops, const QString& role, const QString& name)
{
    for (qsizetype index = 0; index < stops.size(); ++index)
        if (field(stops[index], "role") == role && field(stops[index], "name") == name)
            return index;
    return -1;
}

struct Keyboard : ProbedApp {
    std::filesystem::path collectionFolder() const { return app.scratch() / "API"; }

    // Writes a collection "API" of these requests, showing the first, with these settings.
    void write(const std::vector<APIRequest>& requests, const QJsonObject& settings = {})
    {
        std::filesystem::create_directories(collectionFolder());
        CollectionFiles::saveCollectionFile(APICollection("API"), collectionFolder());
        for (const APIRequest& each : requests)
            CollectionFiles::saveRequest(each, collectionFolder());
        app.writeSettings(settings, { collectionFolder() });
    }

    // The app over what `write` left, showing the request of this name.
    void startShowing(const std::string& name)
    {
        ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
        ASSERT_TRUE(app.waitForTitle(QString::fromStdString(name), probePatience));
        probe = std::make_unique<AccessibilityProbe>(app.pid(), probeScript("atspi_focus.py"));
        ASSERT_TRUE(probe->ready()) << "the app is not on the AT-SPI bus: " << probe->errors().toStdString();
    }

    void start(const std::vector<APIRequest>& requests, const QJsonObject& settings = {})
    {
        write(requests, settings);
        startShowing(requests.front().name);
    }

    // The focused element as the screen reader was last told of it.
    QJsonObject focused() { return probe->focused(); }

    // Opens a menu of the main window by its key (alt+f) and waits until it is drawn. A key
    // pressed while a busy window is still taking its focus can be lost: it is pressed again.
    bool openMenu(const QString& key)
    {
        std::vector<std::string> menu;
        const auto opened = [&] {
            menu = app.windows();
            std::erase(menu, app.window());
            return !menu.empty();
        };
        return waitFor(
                   [&] {
                       if (opened())
                           return true;
                       app.key({ key });
                       return waitFor(opened, std::chrono::seconds(5));
                   },
                   probePatience)
            && XWindows::drawn(menu.front(), probePatience);
    }

    // Gives the focus to the showing element of this role and name (the last of several with
    // -1), as a screen reader does, in the window of this X id (the main window unless told).
    bool focusOn(const QString& role, const QString& name, int nth = 0, std::string window = {})
    {
        XWindows::focus(window.empty() ? app.window() : window);
        probe->act(role, name, QStringLiteral("SetFocus"), nth);
        return focusReaches(role, name);
    }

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

    // Presses the keys in the window (the main window unless told). What they do is for the test
    // to wait for.
    void press(const QStringList& keys, std::string window = {})
    {
        XWindows::focus(window.empty() ? app.window() : window);
        XdoTool::key(keys);
    }

    // Presses the key in the window and gives the focused element once the focus has moved, with
    // "moved" false where no focus event came.
    QJsonObject nextStop(const QString& key, const std::string& window)
    {
        XWindows::focus(window.empty() ? app.window() : window);
        const QJsonArray stops
            = probe->ask({ { "cmd", "keys" }, { "keys", QJsonArray { key } }, { "count", 1 } }).value(QStringLiteral("stops")).toArray();
        return stops.isEmpty() ? QJsonObject() : stops[0].toObject();
    }

    // Tab after Tab from where the focus stands (Ctrl+Tab out of a text area that types tabs),
    // until the focus comes back to a stop already met: each stop of the round once.
    QJsonArray walkRound(std::string window = {}, int limit = 90)
    {
        QJsonArray stops;
        std::set<QString> met;
        for (int step = 0; step < limit; ++step) {
            const bool typesTabs = field(focused(), "description").contains(QLatin1String("Ctrl+Tab"));
            const QJsonObject after = nextStop(typesTabs ? QStringLiteral("ctrl+Tab") : QStringLiteral("Tab"), window);
            if (after.isEmpty())
                break;
            const QString path
                = QString::fromUtf8(QJsonDocument(after.value(QStringLiteral("path")).toArray()).toJson(QJsonDocument::Compact));
            if (!met.insert(path).second)
                break;
            stops.append(after);
            if (!after.value(QStringLiteral("moved")).toBool())
                break;
        }
        // Where each stands, read at one moment: a page that scrolled to show a stop moved the
        // ones before it.
        QJsonArray paths;
        for (const QJsonValue& stop : stops)
            paths.append(stop.toObject().value(QStringLiteral("path")));
        const QJsonArray places = probe->ask({ { "cmd", "places" }, { "paths", paths } }).value(QStringLiteral("places")).toArray();
        for (qsizetype index = 0; index < stops.size() && index < places.size(); ++index) {
            QJsonObject stop = stops[index].toObject();
            for (const char* key : { "extents", "parentExtents" })
                stop.insert(QLatin1String(key), places[index].toObject().value(QLatin1String(key)));
            stops[index] = stop;
        }
        return stops;
    }

    // A small Node.js server's folder in the scratch space: its package.json, and its entry file
    // when `withEntry`.
    std::filesystem::path weatherFolder(bool withEntry)
    {
        const auto server = app.scratch() / "weather";
        std::filesystem::create_directories(server / "server");
        writeFileAtomically(server / "package.json",
            R"({"name": "weather", "version": "1.2.0", "description": "Forecasts", "author": "Ann Lee", "main": "server/index.js"})");
        if (withEntry)
            writeFileAtomically(server / "server" / "index.js", "console.log('weather');\n");
        return server;
    }

    // File ▸ Export MCP Bundle (.mcpb)…, reached with the arrow keys as the menu tells each
    // item: a folder panel with a short title and the sentence saying why it is up as its
    // description, where the folder is typed. The export window's X id once it is drawn; empty,
    // with a failure, when it did not come. A menu that the window closes again as it settles is
    // opened again.
    std::string openBundleWindow(const std::filesystem::path& server)
    {
        const QString exportItem = QStringLiteral("Export MCP Bundle (.mcpb)\u2026");
        std::string panel;
        const bool opened = waitFor(
            [&] {
                const auto inMenu = [&] { return field(focused(), "role") == QLatin1String("menu item"); };
                if (!inMenu()) {
                    app.key({ QStringLiteral("alt+f") });
                    if (!waitFor(inMenu, std::chrono::seconds(5)))
                        return false;
                }
                for (int step = 0; step < 20 && inMenu() && field(focused(), "name") != exportItem; ++step) {
                    const QString was = field(focused(), "name");
                    XdoTool::key({ QStringLiteral("Down") });
                    waitFor([&] { return field(focused(), "name") != was; }, std::chrono::seconds(5));
                }
                if (field(focused(), "name") != exportItem)
                    return false;
                XdoTool::key({ QStringLiteral("Return") });
                panel = app.waitForWindow(QStringLiteral("^Choose a Folder$"), std::chrono::seconds(5));
                return !panel.empty();
            },
            probePatience);
        if (!opened) {
            ADD_FAILURE() << "no folder panel titled Choose a Folder; the focus is on " << describe(focused());
            return {};
        }
        QJsonObject panelElement;
        EXPECT_TRUE(waitFor(
            [&] {
                for (const QJsonValue& node : probe->tree())
                    if (node.toObject().value(QStringLiteral("path")).toArray().size() == 1
                        && field(node, "name") == QLatin1String("Choose a Folder"))
                        panelElement = node.toObject();
                return !panelElement.isEmpty();
            },
            probePatience));
        EXPECT_TRUE(field(panelElement, "description").startsWith(QLatin1String("Choose the folder of a local MCP server")))
            << field(panelElement, "description").toStdString();
        if (!XWindows::still(panel, probePatience)) {
            ADD_FAILURE() << "the folder panel never held still";
            return {};
        }
        XWindows::focus(panel);
        XdoTool::key({ QStringLiteral("ctrl+a") });
        XWindows::typeInto(panel, QString::fromStdString(server.string()), probePatience);
        XdoTool::key({ QStringLiteral("Return") });
        const std::string window = app.waitForWindow(QStringLiteral("^Export MCP Bundle$"), probePatience);
        if (window.empty() || !XWindows::drawn(window, probePatience)) {
            ADD_FAILURE() << "no export window";
            return {};
        }
        return window;
    }

    static std::string shown(const QJsonArray& stops)
    {
        std::string all;
        for (const QJsonValue& stop : stops)
            all += "\n  " + describe(stop);
        return all;
    }
};

TEST_F(Keyboard, arrowingThroughTheTreeKeepsTheFocusThereAndOnlyANewRequestOrCtrl1MovesIt)
{
    // A local MCP server and a request without a URL show their address field empty; a new
    // request's is empty as well, and only that one asks for the keys.
    APIRequest local = request("Local server", RequestKind::mcp, "", 2);
    local.mcp.transport = MCPTransport::stdio;
    local.mcp.command = "node";
    start({ request("A list", RequestKind::http, "http://127.0.0.1:9/list", 1), local,
        request("Blank", RequestKind::http, "", 3), request("Last", RequestKind::http, "http://127.0.0.1:9/last", 4) });

    // The tree has the keys as the window opens, and tells the request it shows.
    XWindows::focus(app.window());
    ASSERT_TRUE(focusReaches(QStringLiteral("table cell"), QStringLiteral("GET request, A list"))) << describe(focused());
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
    for (const QJsonValue& event : probe->events()) {
        if (field(event, "type") == QLatin1String("object:state-changed:focused")
            && event.toObject().value(QStringLiteral("detail1")).toInt() == 1) {
            EXPECT_EQ(field(event, "role"), QStringLiteral("table cell")) << describe(event);
        }
    }

    app.key({ QStringLiteral("ctrl+n") });
    EXPECT_TRUE(focusReaches(QStringLiteral("text"), QStringLiteral("URL")))
        << "a new request did not take the keys to its address: " << describe(focused());

    // Ctrl+1 from there puts the keys back in the tree, which tells the chosen request.
    app.key({ QStringLiteral("ctrl+1") });
    EXPECT_TRUE(focusReaches(QStringLiteral("table cell"), QStringLiteral("GET request, New Request")))
        << "Ctrl+1 did not put the focus on the chosen request: " << describe(focused());
}

TEST_F(Keyboard, tabReadsTheMainWindowPaneByPaneTopDownAndEveryStopIsNamed)
{
    APIRequest posted = request("Create a Post", RequestKind::http, "http://127.0.0.1:9/posts", 1);
    posted.method = "POST";
    posted.headers = { KeyValue("Accept", "application/json"), KeyValue("X-Trace", "on") };
    posted.body = Body::json("{\"title\": \"Hello\"}");
    APIRequest local = request("Local server", RequestKind::mcp, "", 2);
    local.mcp.transport = MCPTransport::stdio;
    local.mcp.command = "node";
    local.mcp.env = { KeyValue("DEBUG", "1") };
    start({ posted, local });

    // The panes as they stand: the sidebar, the address row, the request and the response on
    // either side of the divider.
    const QJsonArray tree = probe->tree();
    ASSERT_FALSE(elements(tree, QStringLiteral("tree"), QStringLiteral("Collections")).isEmpty());
    ASSERT_FALSE(elements(tree, QStringLiteral("page tab list"), QStringLiteral("Request tabs")).isEmpty());
    const int sidebarRight
        = placeOf(elements(tree, QStringLiteral("tree"), QStringLiteral("Collections")).first()).right();
    const int tabsTop = placeOf(elements(tree, QStringLiteral("page tab"), QStringLiteral("Params")).first()).top();
    const QJsonArray dividers = elements(tree, QStringLiteral("split pane"), QStringLiteral("Divider between the request and the response"));
    ASSERT_EQ(dividers.size(), 1) << "the divider is not there for assistive technology";
    const int dividerMiddle = placeOf(dividers.first()).center().x();
    const auto paneOf = [&](const QJsonValue& stop) {
        const QRect place = placeOf(stop);
        if (within(stop, "tool bar"))
            return QStringLiteral("tool bar");
        if (place.right() <= sidebarRight)
            return QStringLiteral("sidebar");
        if (field(stop, "role") == QLatin1String("split pane"))
            return QStringLiteral("divider");
        if (place.bottom() < tabsTop)
            return QStringLiteral("address row");
        return place.center().x() < dividerMiddle ? QStringLiteral("request") : QStringLiteral("response");
    };
    const auto checkRound = [&](const char* page, const QJsonArray& stops) {
        EXPECT_GT(stops.size(), 10) << page << shown(stops);
        EXPECT_EQ(unnamed(stops), std::vector<std::string> {}) << page << shown(stops);
        EXPECT_EQ(outOfReadingOrder(stops), std::vector<std::string> {}) << page << shown(stops);
        QStringList panes;
        for (const QJsonValue& stop : stops)
            panes << paneOf(stop);
        EXPECT_EQ(panesReadTwice(stops, paneOf), std::vector<std::string> {})
            << page << shown(stops) << "\n" << panes.join(QStringLiteral(", ")).toStdString();
    };

    // The Body page, made when first shown: its controls before the response's, and Ctrl+Tab
    // out of the JSON editor on to the next stop, the divider.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Body"), QStringLiteral("Press"));
    ASSERT_TRUE(focusOn(QStringLiteral("page tab"), QStringLiteral("Body")));
    const QJsonArray body = walkRound();
    checkRound("Body", body);
    const qsizetype editor = indexOf(body, QStringLiteral("text"), QStringLiteral("JSON body"));
    ASSERT_GE(editor, 0) << shown(body);
    EXPECT_GT(editor, indexOf(body, QStringLiteral("combo box"), QStringLiteral("Body")));
    EXPECT_EQ(field(body[(editor + 1) % body.size()], "role"), QStringLiteral("split pane")) << shown(body);

    // The header rows, then Add Header under them.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Headers, 2"), QStringLiteral("Press"));
    ASSERT_TRUE(focusOn(QStringLiteral("page tab"), QStringLiteral("Headers, 2")));
    const QJsonArray headers = walkRound();
    checkRound("Headers", headers);
    EXPECT_LT(indexOf(headers, QStringLiteral("text"), QStringLiteral("Header value for X-Trace")),
        indexOf(headers, QStringLiteral("push button"), QStringLiteral("Add Header")))
        << shown(headers);

    // A local MCP server's Server page: the transport is one stop, its checked choice, in a
    // group said as "Transport".
    XWindows::focus(app.window());
    XdoTool::key({ QStringLiteral("ctrl+1"), QStringLiteral("Down") });
    ASSERT_TRUE(app.waitForTitle(QStringLiteral("Local server"), probePatience));
    probe->act(QStringLiteral("page tab"), QStringLiteral("Server"), QStringLiteral("Press"));
    ASSERT_TRUE(focusOn(QStringLiteral("page tab"), QStringLiteral("Server")));
    const QJsonArray server = walkRound();
    checkRound("Server", server);
    std::vector<std::string> radios;
    for (const QJsonValue& stop : server)
        if (field(stop, "role") == QLatin1String("radio button"))
            radios.push_back(describe(stop) + (has(stop, "states", "checked") ? " checked" : "")
                + (within(stop, "", QStringLiteral("Transport")) ? " in Transport" : ""));
    EXPECT_EQ(radios, std::vector<std::string> { "radio button \"Local Command\" checked in Transport" })
        << shown(server);
}

TEST_F(Keyboard, theDividerIsReachedByTabAndReadAndSetAsAShareInPercent)
{
    start({ request("A list", RequestKind::http, "http://127.0.0.1:9/list", 1) });
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Send")));
    const QString divider = QStringLiteral("Divider between the request and the response");
    const QJsonArray stops = walkRound();
    ASSERT_GE(indexOf(stops, QStringLiteral("split pane"), divider), 0) << "Tab never reached the divider" << shown(stops);
    ASSERT_TRUE(focusOn(QStringLiteral("split pane"), divider));

    const auto value = [&](std::optional<double> set = std::nullopt) {
        QJsonObject command { { "cmd", "value" }, { "role", "split pane" }, { "name", divider } };
        if (set)
            command.insert(QStringLiteral("set"), *set);
        return probe->ask(command);
    };
    QJsonObject read = value();
    ASSERT_FALSE(read.contains(QStringLiteral("error"))) << QJsonDocument(read).toJson().toStdString();
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("current")).toDouble(), 50);
    EXPECT_DOUBLE_EQ(read.value(QStringLiteral("step")).toDouble(), 5);
    // The room the two panes' minimums leave, as shares of the window's width.
    EXPECT_GT(read.value(QStringLiteral("minimum")).toDouble(), 0);
    EXPECT_LT(read.value(QStringLiteral("maximum")).toDouble(), 100);
    EXPECT_EQ(read.value(QStringLiteral("description")).toString(), QStringLiteral("50 percent"));

    // Set by the screen reader, then moved a step by the arrow key.
    value(60);
    EXPECT_TRUE(waitFor([&] { return value().value(QStringLiteral("description")).toString() == QStringLiteral("60 percent"); },
        probePatience));
    press({ QStringLiteral("Right") });
    // Whole pixels: the share is as near 65 percent as the width allows.
    EXPECT_TRUE(waitFor([&] { return value().value(QStringLiteral("description")).toString() == QStringLiteral("65 percent"); },
        probePatience))
        << QJsonDocument(value()).toJson().toStdString();
    EXPECT_NEAR(value().value(QStringLiteral("current")).toDouble(), 65, 0.5);
    EXPECT_TRUE(waitFor([&] { return app.settingsText().find("0.65") != std::string::npos; }, probePatience))
        << "the share was not kept: " << app.settingsText();
    EXPECT_FALSE(app.errorOutput().contains(QLatin1String("no ValueInterface"))) << app.errorOutput().toStdString();
}

TEST_F(Keyboard, sheetsWindowsAndQuestionsAreNamedAndReadInOrder)
{
    // A certificate, so that Settings shows its row above "Add Certificate…"; an environment
    // with a secret, whose value has an eye button.
    APIRequest scripted = request("Checked", RequestKind::http, "http://127.0.0.1:9/checked", 1);
    scripted.scripts.tests = "test('ok', () => {});";
    write({ scripted },
        { { "clientCertificates",
            QJsonArray { QJsonObject { { "id", "0E2C5C55-8F1E-4C5A-9A51-5D0E5C1B2A11" }, { "hosts", QJsonArray { "api.test" } },
                { "name", "Test Client" }, { "fileName", "client.p12" }, { "enabled", true } } } } });
    CollectionFiles::saveEnvironment(APIEnvironment("Local.yml", "Local", std::nullopt,
                                         { Variable("baseUrl", "http://127.0.0.1:9"), Variable("token", "", true, true) }),
        collectionFolder());
    startShowing("Checked");
    const auto roundOf = [&](const QString& title) {
        const std::string window = app.waitForWindow(title, probePatience);
        EXPECT_FALSE(window.empty()) << title.toStdString();
        EXPECT_TRUE(XWindows::drawn(window, probePatience));
        return std::pair { window, walkRound(window) };
    };

    app.key({ QStringLiteral("ctrl+alt+e") });
    const auto [environments, sheet] = roundOf(QStringLiteral("^Environments$"));
    EXPECT_EQ(unnamed(sheet), std::vector<std::string> {}) << shown(sheet);
    EXPECT_EQ(outOfReadingOrder(sheet), std::vector<std::string> {}) << shown(sheet);
    EXPECT_TRUE(std::any_of(sheet.begin(), sheet.end(), [](const QJsonValue& stop) {
        return field(stop, "role") == QLatin1String("list item") && field(stop, "parentName") == QLatin1String("Environments");
    })) << "the list of environments is not named" << shown(sheet);
    EXPECT_EQ(indexOf(sheet, QStringLiteral("push button"), QStringLiteral("Show value")),
        indexOf(sheet, QStringLiteral("password text"), QStringLiteral("Secret value for token")) + 1)
        << "the eye button does not follow its field" << shown(sheet);
    XWindows::focus(environments);
    XdoTool::key({ QStringLiteral("Escape") });

    // Settings is a window of its own, not a filler; its certificate row is read before the
    // button that adds another.
    app.key({ QStringLiteral("ctrl+comma") });
    const auto [settingsWindow, settings] = roundOf(QStringLiteral("^Settings$"));
    EXPECT_EQ(unnamed(settings), std::vector<std::string> {}) << shown(settings);
    EXPECT_EQ(outOfReadingOrder(settings), std::vector<std::string> {}) << shown(settings);
    EXPECT_LT(indexOf(settings, QStringLiteral("text"), QStringLiteral("Hosts for Test Client")),
        indexOf(settings, QStringLiteral("push button"), QStringLiteral("Add Certificate\u2026")))
        << shown(settings);
    const QJsonArray windows = probe->tree();
    QStringList settingsRoles;
    for (const QJsonValue& node : windows)
        if (node.toObject().value(QStringLiteral("path")).toArray().size() == 1 && field(node, "name") == QLatin1String("Settings"))
            settingsRoles << field(node, "role");
    EXPECT_EQ(settingsRoles, QStringList { "frame" });
    XWindows::focus(settingsWindow);
    XdoTool::key({ QStringLiteral("Escape") });

    // A question is said by what it asks, not by the app's name in its title bar.
    app.key({ QStringLiteral("ctrl+Return") });
    const QString question = QStringLiteral("Run the scripts in \u201CAPI\u201D?");
    QJsonArray asked;
    EXPECT_TRUE(waitFor(
        [&] {
            asked = {};
            for (const QJsonValue& node : probe->tree())
                if (node.toObject().value(QStringLiteral("path")).toArray().size() == 1
                    && field(node, "role") != QLatin1String("frame"))
                    asked.append(node);
            return !asked.isEmpty();
        },
        probePatience));
    ASSERT_EQ(asked.size(), 1) << shown(asked);
    EXPECT_EQ(field(asked.first(), "name"), question);
}

TEST_F(Keyboard, theBundleWindowIsReadInOrderWithItsTabsAsPageTabsAndANewSettingTakesTheKeys)
{
    const auto server = weatherFolder(true);
    start({ request("A list", RequestKind::http, "http://127.0.0.1:9/list", 1) });
    const std::string window = openBundleWindow(server);
    ASSERT_FALSE(window.empty());

    // Its tabs: one page-tab list named "Section", its four tabs and nothing else, one selected.
    const auto sectionTabs = [&] {
        QStringList tabs;
        for (const QJsonValue& node : probe->tree())
            if (field(node, "role") == QLatin1String("page tab") && field(node, "parentName") == QLatin1String("Section"))
                tabs << field(node, "name") + (has(node, "states", "selected") ? QStringLiteral(" (selected)") : QString());
        return tabs;
    };
    EXPECT_TRUE(waitFor([&] { return sectionTabs().size() == 4; }, probePatience));
    EXPECT_EQ(sectionTabs(), (QStringList { "About (selected)", "Server", "Settings", "Files & Checks" }));

    // Page by page: named stops, top down.
    for (const char* page : { "Server", "About" }) {
        probe->act(QStringLiteral("page tab"), QLatin1String(page), QStringLiteral("Press"), -1);
        EXPECT_TRUE(waitFor([&] { return sectionTabs().contains(QLatin1String(page) + QStringLiteral(" (selected)")); },
            probePatience));
        ASSERT_TRUE(focusOn(QStringLiteral("page tab"), QLatin1String(page), -1, window));
        const QJsonArray stops = walkRound(window);
        EXPECT_GT(stops.size(), 5) << page << shown(stops);
        EXPECT_EQ(unnamed(stops), std::vector<std::string> {}) << page << shown(stops);
        EXPECT_EQ(outOfReadingOrder(stops), std::vector<std::string> {}) << page << shown(stops);
    }

    // Add Variable rebuilds the Server page: the new variable's name takes the keys.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Server"), QStringLiteral("Press"), -1);
    ASSERT_TRUE(waitFor([&] { return sectionTabs().contains(QStringLiteral("Server (selected)")); }, probePatience));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Add Variable"), 0, window));
    press({ QStringLiteral("space") }, window);
    EXPECT_TRUE(focusReaches(QStringLiteral("text"), QStringLiteral("Variable name"))) << describe(focused());

    // Add Setting rebuilds the page: the new setting's key takes the keys, and the page reads
    // in order with it.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Settings"), QStringLiteral("Press"), -1);
    ASSERT_TRUE(waitFor([&] { return sectionTabs().contains(QStringLiteral("Settings (selected)")); }, probePatience));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Add Setting"), 0, window));
    probe->events();
    press({ QStringLiteral("space") }, window);
    EXPECT_TRUE(focusReaches(QStringLiteral("text"), QStringLiteral("Setting key"))) << describe(focused());
    const QJsonArray settings = walkRound(window);
    EXPECT_EQ(unnamed(settings), std::vector<std::string> {}) << shown(settings);
    EXPECT_EQ(outOfReadingOrder(settings), std::vector<std::string> {}) << shown(settings);
    EXPECT_GE(indexOf(settings, QStringLiteral("combo box"), QStringLiteral("Setting type")), 0) << shown(settings);
}

TEST_F(Keyboard, aControlThatRebuildsItsRowsKeepsTheFocusOrHandsItToTheNewRow)
{
    TestHTTPServer pages { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(200, { { "Content-Type", "application/json" } }, R"({"items":[1,2]})");
    } };
    write({ request("Pages", RequestKind::http, pages.url("/items"), 1) });
    CollectionFiles::saveEnvironment(
        APIEnvironment("Local.yml", "Local", std::nullopt, { Variable("baseUrl", "http://127.0.0.1:9") }),
        collectionFolder());
    startShowing("Pages");
    // The focuses the screen reader is told of after a press are these, in order: those until the
    // last of them, and whatever else the app told before it answered a question after that.
    const auto expectFocusesAfter = [&](const std::string& window, const QString& key, const QStringList& expected) {
        probe->events();
        press({ key }, window);
        QStringList told;
        const auto listen = [&] {
            for (const QJsonValue& event : probe->events()) {
                if (field(event, "type") == QLatin1String("object:state-changed:focused")
                    && event.toObject().value(QStringLiteral("detail1")).toInt() == 1)
                    told << field(event, "role") + QLatin1Char(' ') + field(event, "name");
            }
        };
        waitFor(
            [&] {
                listen();
                return told.contains(expected.back());
            },
            probePatience);
        probe->ask({ { "cmd", "sync" } });
        listen();
        EXPECT_EQ(told.join(QStringLiteral(", ")).toStdString(), expected.join(QStringLiteral(", ")).toStdString())
            << "after " << key.toStdString();
    };

    // Add Header: the new row's first field takes the keys, and the next press types into it.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Headers"), QStringLiteral("Press"));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Add Header")));
    expectFocusesAfter(app.window(), QStringLiteral("space"), { QStringLiteral("text Header name") });
    EXPECT_EQ(describe(focused()), "text \"Header name\"");

    // The lock of a variable: the row is rebuilt as a secret one, the lock keeps the focus and
    // says it is checked.
    app.key({ QStringLiteral("ctrl+alt+e") });
    const std::string sheet = app.waitForWindow(QStringLiteral("^Environments$"), probePatience);
    ASSERT_FALSE(sheet.empty());
    ASSERT_TRUE(XWindows::drawn(sheet, probePatience));
    ASSERT_TRUE(focusOn(QStringLiteral("check box"), QStringLiteral("Secret"), 0, sheet));
    EXPECT_FALSE(has(focused(), "states", "checked"));
    expectFocusesAfter(sheet, QStringLiteral("space"), { QStringLiteral("check box Secret") });
    EXPECT_TRUE(waitFor([&] { return has(focused(), "states", "checked"); }, probePatience));
    EXPECT_EQ(describe(focused()), "check box \"Secret\"");
    EXPECT_TRUE(has(focused(), "states", "focused"));

    // A new environment: the focus goes straight to its name, never through the list.
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Add an environment"), 0, sheet));
    expectFocusesAfter(sheet, QStringLiteral("space"), { QStringLiteral("text Environment name") });
    XWindows::focus(sheet);
    XdoTool::key({ QStringLiteral("Escape") });

    // Fetch Pages hands the focus to Cancel while it runs and takes it back as Fetch Again.
    ASSERT_TRUE(openMenu(QStringLiteral("alt+r")));
    XdoTool::key({ QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") });
    const std::string fetch = app.waitForWindow(QStringLiteral("^Fetch All Pages$"), probePatience);
    ASSERT_FALSE(fetch.empty());
    ASSERT_TRUE(XWindows::drawn(fetch, probePatience));
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Fetch Pages"), 0, fetch));
    probe->events();
    press({ QStringLiteral("space") }, fetch);
    EXPECT_TRUE(focusReaches(QStringLiteral("push button"), QStringLiteral("Fetch Again"))) << describe(focused());
    probe->ask({ { "cmd", "sync" } });
    for (const QJsonValue& event : probe->events()) {
        if (field(event, "type") == QLatin1String("object:state-changed:focused")
            && event.toObject().value(QStringLiteral("detail1")).toInt() == 1) {
            EXPECT_TRUE(field(event, "name") == QLatin1String("Cancel") || field(event, "name") == QLatin1String("Fetch Again"))
                << describe(event);
        }
    }
}

TEST_F(Keyboard, theMCPPaneTabsAreOnePageTabListWithTheShownTabSelectedAndItsExchangeIsNamed)
{
    // A server that refuses every message: connecting fails and the pane shows its exchange.
    TestHTTPServer refusing { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(500, { { "Content-Type", "text/plain" } }, "no");
    } };
    APIRequest remote = request("Remote server", RequestKind::mcp, refusing.url("/mcp"), 1);
    remote.mcp.transport = MCPTransport::http;
    start({ remote });

    const auto showTabs = [&] {
        QStringList tabs;
        const QJsonArray tree = probe->tree();
        for (const QJsonValue& list : elements(tree, QStringLiteral("page tab list"), QStringLiteral("Show"))) {
            if (list.toObject().value(QStringLiteral("children")).toInt() != 5)
                continue;
            for (const QJsonValue& tab : elements(tree, QStringLiteral("page tab")))
                if (field(tab, "parentName") == QLatin1String("Show") && field(tab, "name") != QLatin1String("Collections")
                    && field(tab, "name") != QLatin1String("History"))
                    tabs << QString::number(tab.toObject().value(QStringLiteral("index")).toInt()) + QLatin1Char(' ')
                            + field(tab, "name") + (has(tab, "states", "selected") ? QStringLiteral(" (selected)") : QString());
        }
        return tabs;
    };
    // Named "Show", not after the tab shown; five tabs counted, the scroll buttons not among them.
    EXPECT_TRUE(waitFor([&] { return showTabs().size() == 5; }, probePatience)) << showTabs().join(", ").toStdString();
    EXPECT_EQ(showTabs(), (QStringList { "0 Tools (0) (selected)", "1 Resources (0)", "2 Prompts (0)", "3 Result",
                              "4 Exchange" }));

    probe->act(QStringLiteral("push button"), QStringLiteral("Connect"), QStringLiteral("Press"));
    EXPECT_TRUE(waitFor([&] { return showTabs().contains(QStringLiteral("4 Exchange (selected)")); }, probePatience))
        << showTabs().join(", ").toStdString();
    QJsonArray tree;
    EXPECT_TRUE(waitFor(
        [&] {
            tree = probe->tree();
            return !elements(tree, QStringLiteral("list"), QStringLiteral("Messages")).isEmpty()
                && !elements(tree, QStringLiteral("text"), QStringLiteral("Message text")).isEmpty();
        },
        probePatience))
        << "the exchange's list and text are not named";

    // A press shows the tab and moves the selection.
    probe->act(QStringLiteral("page tab"), QStringLiteral("Tools (0)"), QStringLiteral("Press"));
    EXPECT_TRUE(waitFor([&] { return showTabs().contains(QStringLiteral("0 Tools (0) (selected)")); }, probePatience));
    EXPECT_EQ(showTabs().filter(QStringLiteral("(selected)")).size(), 1);
}

TEST_F(Keyboard, theHistoryIsReachedByKeyboardTellsEachEntryAndReturnOpensIt)
{
    TestHTTPServer server { [](TestHTTPServer::Exchange& exchange) {
        exchange.respond(201, { { "Content-Type", "application/json" } }, "{}");
    } };
    start({ request("Create a Post", RequestKind::http, server.url("/posts"), 1) });
    app.key({ QStringLiteral("ctrl+Return") });
    ASSERT_TRUE(waitFor([&] { return server.requestsServed() == 1; }, probePatience));

    // Ctrl+2 puts the focus in the list, on its entry: the outcome, when and where it went.
    app.key({ QStringLiteral("ctrl+2") });
    ASSERT_TRUE(waitFor([&] { return field(focused(), "name").startsWith(QLatin1String("GET request, Create a Post, status 201, ")); },
        probePatience))
        << describe(focused());
    EXPECT_EQ(field(focused(), "description"), QString::fromStdString(server.url("/posts")));

    // The search field's description says what it searches, not its name again.
    const QJsonArray stops = walkRound();
    const qsizetype search = indexOf(stops, QStringLiteral("text"), QStringLiteral("Search history"));
    ASSERT_GE(search, 0) << shown(stops);
    EXPECT_FALSE(field(stops[search], "description").isEmpty());
    EXPECT_NE(field(stops[search], "description"), QStringLiteral("Search history"));

    // Return on the entry opens its request among the collections.
    app.key({ QStringLiteral("ctrl+2") });
    ASSERT_TRUE(waitFor([&] { return field(focused(), "role") == QLatin1String("list item"); }, probePatience));
    press({ QStringLiteral("Return") });
    EXPECT_TRUE(waitFor(
        [&] {
            const QJsonArray tree = probe->tree();
            const QJsonArray tab = elements(tree, QStringLiteral("page tab"), QStringLiteral("Collections"));
            return !tab.isEmpty() && has(tab.first(), "states", "selected");
        },
        probePatience))
        << "Return did not open the entry's request";
    EXPECT_TRUE(app.waitForTitle(QStringLiteral("Create a Post"), probePatience));
}

// What a button of the bundle window changes is heard: the status ("1 to fix before export")
// takes the focus to the checks it counts, and the Files disclosure tells that it expanded and
// collapsed. Each field is told apart from the others by its name.
TEST_F(Keyboard, theBundleWindowsButtonsTellWhatTheyChangeAndItsFieldsHaveNamesOfTheirOwn)
{
    // No entry file: one check fails.
    const auto server = weatherFolder(false);
    start({ request("A list", RequestKind::http, "http://127.0.0.1:9/list", 1) });
    const std::string window = openBundleWindow(server);
    ASSERT_FALSE(window.empty());
    const QString status = QStringLiteral("1 to fix before export");
    ASSERT_TRUE(waitFor([&] { return !elements(probe->tree(), QStringLiteral("push button"), status).isEmpty(); },
        probePatience))
        << "the status does not count one to fix";

    // The About page's fields, each named apart: none by the start of another's name ("Name" and
    // "Name (for tools and APIs)").
    std::optional<int> windowIndex;
    for (const QJsonValue& node : probe->tree())
        if (node.toObject().value(QStringLiteral("path")).toArray().size() == 1
            && field(node, "name") == QLatin1String("Export MCP Bundle"))
            windowIndex = node.toObject().value(QStringLiteral("path")).toArray().first().toInt();
    ASSERT_TRUE(windowIndex);
    QStringList names;
    for (const QJsonValue& node : probe->tree())
        if (field(node, "role") == QLatin1String("text")
            && node.toObject().value(QStringLiteral("path")).toArray().first().toInt() == *windowIndex)
            names << field(node, "name");
    EXPECT_GT(names.size(), 8) << names.join(QStringLiteral(", ")).toStdString();
    for (const QString& name : names)
        for (const QString& other : names)
            EXPECT_FALSE(&name != &other && other.startsWith(name, Qt::CaseInsensitive))
                << "\"" << name.toStdString() << "\" and \"" << other.toStdString() << "\"";
    EXPECT_TRUE(names.contains(QStringLiteral("Author name"))) << names.join(QStringLiteral(", ")).toStdString();

    ASSERT_TRUE(focusOn(QStringLiteral("push button"), status, 0, window));
    press({ QStringLiteral("space") }, window);
    EXPECT_TRUE(focusReaches(QStringLiteral("panel"), QStringLiteral("Checks"))) << describe(focused());
    EXPECT_TRUE(field(focused(), "description").contains(QStringLiteral("index.js"))) << describe(focused());

    // Files opens the list and closes it again, each told as the expanded state.
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), QStringLiteral("Files"), 0, window));
    for (const int expanded : { 1, 0 }) {
        probe->events();
        press({ QStringLiteral("space") }, window);
        EXPECT_TRUE(waitFor(
            [&] {
                for (const QJsonValue& event : probe->events())
                    if (field(event, "type") == QLatin1String("object:state-changed:expanded")
                        && field(event, "name") == QLatin1String("Files")
                        && event.toObject().value(QStringLiteral("detail1")).toInt() == expanded)
                        return true;
                return false;
            },
            probePatience))
            << "not told " << (expanded ? "expanded" : "collapsed");
    }
}

// Once a bundle is written, the line saying so is a stop of the Tab chain, read again after it
// was told.
TEST_F(Keyboard, theBundleWindowsExportedLineIsReachedByTab)
{
    const auto server = weatherFolder(true);
    start({ request("A list", RequestKind::http, "http://127.0.0.1:9/list", 1) });
    const std::string window = openBundleWindow(server);
    ASSERT_FALSE(window.empty());
    const QString exportButton = QStringLiteral("Export\u2026");
    ASSERT_TRUE(waitFor(
        [&] {
            const QJsonArray found = elements(probe->tree(), QStringLiteral("push button"), exportButton);
            return !found.isEmpty() && has(found.first(), "states", "enabled");
        },
        probePatience))
        << "Export is never offered";
    ASSERT_TRUE(focusOn(QStringLiteral("push button"), exportButton, 0, window));
    press({ QStringLiteral("space") }, window);
    const std::string save = app.waitForWindow(QStringLiteral("^Save As$"), probePatience);
    ASSERT_FALSE(save.empty()) << "no save panel";
    ASSERT_TRUE(XWindows::still(save, probePatience));
    XWindows::focus(save);
    XdoTool::key({ QStringLiteral("ctrl+a") });
    const auto bundle = app.scratch() / "weather.mcpb";
    XWindows::typeInto(save, QString::fromStdString(bundle.string()), probePatience);
    XdoTool::key({ QStringLiteral("Return") });
    const auto exported = [&] {
        for (const QJsonValue& node : probe->tree())
            if (field(node, "role") == QLatin1String("label") && field(node, "name").startsWith(QStringLiteral("Exported")))
                return true;
        return false;
    };
    ASSERT_TRUE(waitFor(exported, probePatience)) << "no bundle written";

    ASSERT_TRUE(focusOn(QStringLiteral("push button"), exportButton, 0, window));
    const QJsonArray stops = walkRound(window);
    bool reached = false;
    for (const QJsonValue& stop : stops)
        reached = reached || field(stop, "name").startsWith(QStringLiteral("Exported \u201Cweather.mcpb\u201D"));
    EXPECT_TRUE(reached) << shown(stops);
}

} // namespace
} // namespace vellumbry::app::testing
