// The real app under Xvfb: Request ▸ Fetch All Pages… from the keyboard against a local server
// with three pages linked by Link headers, the items path typed, Fetch from the keyboard, Export
// JSON… clicked and the file named in the real save panel; the file it writes is read back.

#include "support/AppProcess.h"
#include "support/LocalHTTPServer.h"
#include "support/WaitFor.h"
#include "support/XWindows.h"
#include "support/XdoTool.h"

#include "app/AppFakes.h"
#include "model/Tree.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>

namespace vellumbry::app::testing {
namespace {

using namespace std::chrono_literals;
using vellumbry::testing::LocalHTTPServer;

// What the real app may take on a busy machine, sanitizers included.
constexpr auto patience = 30s;

// Three pages of two items each, the next one named by a Link header. The second page is first
// refused with 429 and a wait of three seconds.
class LinkedPages {
public:
    LinkedPages()
        : server_([this](const LocalHTTPServer::Request& request) {
            const int count = ++asked_;
            const std::size_t at = request.target.find("page=");
            const int page = at == std::string::npos ? 1 : std::atoi(request.target.c_str() + at + 5);
            LocalHTTPServer::Response response;
            if (page == 2 && count == 2)
                return LocalHTTPServer::Response { 429, { { "Retry-After", "3" } }, {} };
            response.headers = { { "Content-Type", "application/json" }, { "X-RateLimit-Limit", "60" },
                { "X-RateLimit-Remaining", std::to_string(60 - page) } };
            if (page < 3)
                response.headers.emplace_back(
                    "Link", "<" + server_.url("/items?page=" + std::to_string(page + 1)) + ">; rel=\"next\"");
            response.body = R"({"items":[{"id":)" + std::to_string(page * 10) + R"(},{"id":)"
                + std::to_string(page * 10 + 1) + "}]}";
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

void clickAt(const std::string& window, QPoint at)
{
    XdoTool::run({ QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromStdString(window),
        QString::number(at.x()), QString::number(at.y()) });
    XdoTool::run({ QStringLiteral("click"), QStringLiteral("1") });
}

} // namespace

TEST(FetchAllPagesXvfb, fetchesThreeLinkedPagesFromTheRequestMenuAndExportsEveryItem)
{
    LinkedPages server;
    AppProcess app;
    const auto api = app.scratch() / "API";
    makeCollection(api, "Paged API", { { "items.yml", server.url() } });
    const auto exported = app.scratch() / "out" / "every item.json";
    std::filesystem::create_directories(exported.parent_path());
    app.writeSettings({}, { api });
    ASSERT_TRUE(app.start()) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::drawn(app.window(), patience));

    // Request ▸ Fetch All Pages…: after Send, Cancel and Quick Load Burst…
    app.key({ QStringLiteral("alt+r") });
    std::vector<std::string> menu;
    ASSERT_TRUE(waitFor(
        [&] {
            menu = app.windows();
            std::erase(menu, app.window());
            return !menu.empty();
        },
        patience));
    ASSERT_TRUE(XWindows::drawn(menu.front(), patience));
    XdoTool::key({ QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return") });
    const std::string sheet = app.waitForWindow(QStringLiteral("^Fetch All Pages$"));
    ASSERT_FALSE(sheet.empty()) << app.errorOutput().toStdString();
    ASSERT_TRUE(XWindows::still(sheet, patience));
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
    const std::string panel = app.waitForWindow(QStringLiteral("^Export the pages as JSON"));
    ASSERT_FALSE(panel.empty());
    ASSERT_TRUE(XWindows::drawn(panel, patience));
    // The path typed into the panel's name field, and Return. On a busy display the field's
    // completer can take the Return for itself; while the panel stays up, the path is typed again.
    bool written = false;
    for (int attempt = 0; attempt < 3 && !written; ++attempt) {
        if (app.windowsNamed(QStringLiteral("^Export the pages as JSON")).empty())
            break;
        XWindows::focus(panel);
        XdoTool::key({ QStringLiteral("ctrl+a") });
        XdoTool::type(QString::fromStdString(exported.string()));
        XdoTool::key({ QStringLiteral("Return") });
        written = waitFor([&] { return std::filesystem::exists(exported); }, std::chrono::seconds(15));
    }
    ASSERT_TRUE(written || waitFor([&] { return std::filesystem::exists(exported); }, patience));
    EXPECT_EQ(Tree::parseJSON(fileText(exported)).jsonString(false),
        R"([{"id":10},{"id":11},{"id":20},{"id":21},{"id":30},{"id":31}])");
    EXPECT_EQ(server.asked(), 4);
    ASSERT_TRUE(XWindows::still(sheet, patience));
    XWindows::screenshot(sheet, QStringLiteral("fetch-all-pages-exported"));
    EXPECT_EQ(app.stop(SIGTERM), 0);
}

} // namespace vellumbry::app::testing
