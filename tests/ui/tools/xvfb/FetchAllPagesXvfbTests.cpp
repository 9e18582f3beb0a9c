// The real app under Xvfb: Request ▸ Fetch All Pages… from the keyboard against a local server
// with three pages linked by Link headers, the items path typed, Fetch from the keyboard, Export
// JSON… clicked and the file named in the real save panel; the file it writes is read back.

#include "support/AppProcess.h"
#include "support/LocalHTTPServer.h"
#include "support/PictureSearch.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "model/Tree.h"
#include "widgets/ThemeTint.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <functional>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::LocalHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// Pages whose bodies `body` gives, each naming the next by a Link header until the last. With
// `refuseOnce`, the second page is first refused with 429 and a wait of three seconds.
class LinkedPages {
public:
    LinkedPages(int pages, std::function<std::string(int page)> body, bool refuseOnce)
        : server_([this, pages, body = std::move(body), refuseOnce](const LocalHTTPServer::Request& request) {
            const int count = ++asked_;
            const std::size_t at = request.target.find("page=");
            const int page = at == std::string::npos ? 1 : std::atoi(request.target.c_str() + at + 5);
            LocalHTTPServer::Response response;
            if (refuseOnce && page == 2 && count == 2)
                return LocalHTTPServer::Response { 429, { { "Retry-After", "3" } }, {} };
            response.headers = { { "Content-Type", "application/json" }, { "X-RateLimit-Limit", "60" },
                { "X-RateLimit-Remaining", std::to_string(60 - page) } };
            if (page < pages)
                response.headers.emplace_back(
                    "Link", "<" + server_.url("/items?page=" + std::to_string(page + 1)) + ">; rel=\"next\"");
            response.body = body(page);
            return response;
        })
    {
    }

    std::string url() const { return server_.url("/items?page=1"); }
    int asked() const { return asked_; }

private:
    std::atomic<int> asked_ { 0 };
    LocalHTTPServer server_;
};

// Three pages of two items each under "items", the second refused once.
LinkedPages itemPages()
{
    return LinkedPages(
        3,
        [](int page) {
            return R"({"items":[{"id":)" + std::to_string(page * 10) + R"(},{"id":)" + std::to_string(page * 10 + 1)
                + "}]}";
        },
        true);
}

void clickAt(const std::string& window, QPoint at)
{
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromStdString(window),
        QString::number(at.x()), QString::number(at.y()) });
    XdoTool::run({ QStringLiteral("click"), QStringLiteral("1") });
}

// Names the file in the save panel of this title once it shows, and waits for the file. On a
// busy display the name field's completer can take the Return for itself; while the panel stays
// up, the path is typed again.
bool saveThroughPanel(const AppProcess& app, const QString& title, const std::filesystem::path& file)
{
    const std::string panel = app.waitForWindow(title);
    if (panel.empty() || !XWindows::drawn(panel, patience))
        return false;
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (app.windowsNamed(title).empty())
            break;
        XWindows::focus(panel);
        XdoTool::key({ QStringLiteral("ctrl+a") });
        XWindows::typeInto(panel, QString::fromStdString(file.string()), patience);
        XdoTool::key({ QStringLiteral("Return") });
        if (waitFor([&] { return std::filesystem::exists(file); }, std::chrono::seconds(15)))
            return true;
    }
    return waitFor([&] { return std::filesystem::exists(file); }, patience);
}

// Opens Request ▸ Fetch All Pages… from the keyboard (after Send, Cancel and Quick Load Burst…);
// the sheet's window, or none.
std::string openSheet(const AppProcess& app)
{
    app.key({ QStringLiteral("alt+r") });
    std::vector<std::string> menu;
    const bool opened = waitFor(
        [&] {
            menu = app.windows();
            std::erase(menu, app.window());
            return !menu.empty();
        },
        patience);
    if (!opened || !XWindows::drawn(menu.front(), patience))
        return {};
    XdoTool::key({ QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") });
    return app.waitForWindow(QStringLiteral("^Fetch All Pages$"));
}

// Starts the app on a collection of one request to the URL, opens its Fetch All Pages sheet and
// waits until the sheet holds still; the sheet's window, or none.
std::string startOnPagedRequest(AppProcess& app, const std::string& url)
{
    const auto api = app.scratch() / "API";
    makeCollection(api, "Paged API", { { "items.yml", url } });
    app.writeSettings({}, { api });
    if (!app.start() || !XWindows::drawn(app.window(), patience))
        return {};
    const std::string sheet = openSheet(app);
    if (sheet.empty() || !XWindows::still(sheet, patience))
        return {};
    return sheet;
}

} // namespace

TEST(FetchAllPagesXvfb, fetchesThreeLinkedPagesFromTheRequestMenuAndExportsEveryItem)
{
    LinkedPages server = itemPages();
    AppProcess app;
    const auto exported = app.scratch() / "out" / "every item.json";
    std::filesystem::create_directories(exported.parent_path());
    const std::string sheet = startOnPagedRequest(app, server.url());
    ASSERT_FALSE(sheet.empty()) << app.errorOutput().toStdString();
    const QSize before = XWindows::geometry(sheet).size();
    EXPECT_EQ(before.width(), 600);
    XWindows::screenshot(sheet, QStringLiteral("fetch-all-pages-form"));

    // The mode picker holds the focus; the items path is the next field in Link header mode.
    XWindows::focus(sheet);
    XdoTool::key({ QStringLiteral("Tab") });
    XdoTool::type(QStringLiteral("items"));
    XdoTool::key({ QStringLiteral("Return") });
    // While the server's wait lasts, the progress shows it with the rate-limit badge.
    ASSERT_TRUE(waitFor(
        [&] { return server.asked() == 2 && XWindows::geometry(sheet).size().height() > before.height(); }, patience));
    ASSERT_TRUE(XWindows::drawn(sheet, patience));
    XWindows::screenshot(sheet, QStringLiteral("fetch-all-pages-waiting"));
    // Escape leaves a running sheet open: the export below goes through this same sheet.
    XWindows::focus(sheet);
    XdoTool::key({ QStringLiteral("Escape") });
    ASSERT_TRUE(waitFor([&] { return server.asked() == 4; }, patience)) << server.asked() << " requests";
    ASSERT_TRUE(XWindows::still(sheet, patience));
    ASSERT_EQ(app.windowsNamed(QStringLiteral("^Fetch All Pages$")), std::vector<std::string> { sheet });
    XWindows::screenshot(sheet, QStringLiteral("fetch-all-pages-done"));

    // Export JSON… stands first in the button row, at the sheet's bottom left.
    const QSize after = XWindows::geometry(sheet).size();
    clickAt(sheet, QPoint(70, after.height() - 34));
    ASSERT_TRUE(saveThroughPanel(app, QStringLiteral("^Save As$"), exported));
    EXPECT_EQ(Tree::parseJSON(fileText(exported)).jsonString(false),
        R"([{"id":10},{"id":11},{"id":20},{"id":21},{"id":30},{"id":31}])");
    EXPECT_EQ(server.asked(), 4);
    ASSERT_TRUE(XWindows::still(sheet, patience));
    XWindows::screenshot(sheet, QStringLiteral("fetch-all-pages-exported"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

TEST(FetchAllPagesXvfb, pagesThatAreArraysExportAsCSVWithoutAnItemsPathAndTheSheetSaysWhere)
{
    // Two pages whose bodies are JSON arrays.
    LinkedPages server(
        2, [](int page) { return page == 1 ? R"([{"id":10},{"id":11}])" : R"([{"id":20}])"; }, false);
    AppProcess app;
    const auto exported = app.scratch() / "out" / "rows.csv";
    std::filesystem::create_directories(exported.parent_path());
    const std::string sheet = startOnPagedRequest(app, server.url());
    ASSERT_FALSE(sheet.empty()) << app.errorOutput().toStdString();

    // The items path left empty: the whole body. Fetch with Return from the field.
    XWindows::focus(sheet);
    XdoTool::key({ QStringLiteral("Tab"), QStringLiteral("Return") });
    ASSERT_TRUE(waitFor([&] { return server.asked() == 2; }, patience));
    ASSERT_TRUE(XWindows::still(sheet, patience));

    // Export CSV… stands enabled beside Export JSON…
    QPushButton csv(QStringLiteral("Export CSV\u2026"));
    csv.resize(csv.sizeHint());
    std::vector<QRect> found;
    ASSERT_TRUE(
        waitFor([&] { return !(found = findPicture(XWindows::grab(sheet), pictureOf(csv))).empty(); }, patience))
        << "no enabled Export CSV button";
    XWindows::screenshot(sheet, QStringLiteral("fetch-all-pages-array-pages"));
    clickAt(sheet, found.front().center());
    ASSERT_TRUE(saveThroughPanel(app, QStringLiteral("^Save As$"), exported));
    EXPECT_EQ(fileText(exported), "\xEF\xBB\xBFid\r\n10\r\n11\r\n20\r\n");

    // The sheet says where the file went.
    QLabel said(
        QStringLiteral("Exported to \u201C") + QString::fromStdString(exported.string()) + QStringLiteral("\u201D."));
    QFont callout = QApplication::font();
    callout.setPointSizeF(callout.pointSizeF() * 0.92);
    said.setFont(callout);
    tintText(&said, ThemeColor::secondaryText());
    said.resize(4000, said.sizeHint().height());
    const QImage start = pictureOf(said).copy(0, 0, 160, said.height());
    EXPECT_TRUE(waitFor([&] { return !findPicture(XWindows::grab(sheet), start).empty(); }, patience))
        << "the sheet does not say where the file went";
    XWindows::screenshot(sheet, QStringLiteral("fetch-all-pages-exported-csv"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing
