#include "AppFakes.h"
#include "support/TestHTTPServer.h"

#include "base/AtomicFile.h"
#include "transport/HTTPClient.h"

#include <gtest/gtest.h>

#include <mutex>
#include <sys/stat.h>

namespace vellumbry::app::testing {
namespace {

using Exchange = vellumbry::testing::TestHTTPServer::Exchange;

// A server that sets two cookies at /login, one for an hour and one for the session, and answers
// /whoami with the Cookie header it got; a collection "API" with a request for each.
struct CookieFixture : ::testing::Test {
    vellumbry::testing::TestHTTPServer server { [](Exchange& exchange) {
        if (exchange.request.target == "/login") {
            exchange.respond(200,
                { { "Set-Cookie", "keep=1; Max-Age=3600; Path=/" }, { "Set-Cookie", "session=2; Path=/" } }, "in");
            return;
        }
        exchange.respond(200, {}, exchange.request.header("Cookie").value_or("(none)"));
    } };
    AppHarness harness;
    std::unique_ptr<AppModel> model;

    std::filesystem::path cookieFile() const { return harness.home / "data" / "cookies.txt"; }

    void SetUp() override
    {
        makeCollection(
            harness.home / "api", "API", { { "login.yml", server.url("/login") }, { "whoami.yml", server.url("/whoami") } });
        restart();
    }
    // The app quits and starts again on the same folders.
    void restart()
    {
        model.reset();
        model = harness.start();
        model->openCollection(harness.home / "api", true);
    }
    Workspace& workspace() const { return *model->workspaces().at(0); }
    // The cookie file once it holds (or no longer holds) a text: its writer has a thread of its own.
    std::string keptOnce(const std::function<bool(const std::string&)>& holds) const
    {
        std::string kept;
        EXPECT_TRUE(pumpUntil([&] {
            kept = std::filesystem::exists(cookieFile()) ? fileText(cookieFile()) : std::string();
            return holds(kept);
        })) << kept;
        return kept;
    }
    RunState& send(const std::string& id)
    {
        model->send(id, workspace());
        RunState& state = model->runState(id, workspace());
        EXPECT_TRUE(pumpUntil([&] { return !state.running; }));
        return state;
    }
    std::string body(const std::string& id)
    {
        const RunState& state = send(id);
        return state.response ? state.response->body : state.error.value_or("(no answer)");
    }
};

TEST_F(CookieFixture, aCookieThatOutlivesTheSessionIsSentAgainAfterARestartASessionCookieIsNot)
{
    const RunState& login = send("login.yml");
    ASSERT_TRUE(login.response);
    // The two Set-Cookie lines are two rows, each as it came, in the response and in the history.
    std::vector<std::string> rows;
    for (const Header& header : login.response->lines()) {
        if (header.name == "Set-Cookie")
            rows.push_back(header.value);
    }
    EXPECT_EQ(rows, (std::vector<std::string> { "keep=1; Max-Age=3600; Path=/", "session=2; Path=/" }));
    ASSERT_FALSE(model->history().entries.empty());
    EXPECT_EQ(std::count_if(model->history().entries[0].responseHeaders.begin(),
                  model->history().entries[0].responseHeaders.end(),
                  [](const Header& header) { return header.name == "Set-Cookie"; }),
        2);
    const std::string both = body("whoami.yml");
    EXPECT_TRUE(both == "keep=1; session=2" || both == "session=2; keep=1") << both;

    // Kept for the owner's eyes only, and without the session's cookie.
    const std::string kept
        = keptOnce([](const std::string& text) { return text.find("\tkeep\t1") != std::string::npos; });
    struct stat info {};
    ASSERT_EQ(stat(cookieFile().c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_EQ(kept.find("\tsession\t"), std::string::npos) << kept;

    restart();
    EXPECT_EQ(body("whoami.yml"), "keep=1");
}

TEST_F(CookieFixture, cookiesThatExpiredWhileTheAppWasClosedAreNotSentAndLeaveTheFile)
{
    const std::string host = "127.0.0.1\tFALSE\t/\tFALSE\t";
    std::filesystem::create_directories(cookieFile().parent_path());
    writeFileAtomically(cookieFile(),
        host + "1000000000\texpired\t1\n" + host + "0\tsession\t2\n" + host + "4000000000\tkept\t3\n");
    restart();
    EXPECT_EQ(body("whoami.yml"), "kept=3");
    const std::string kept = keptOnce(
        [](const std::string& text) { return text.find("\texpired\t") == std::string::npos && !text.empty(); });
    EXPECT_EQ(kept.find("\texpired\t"), std::string::npos) << kept;
    EXPECT_EQ(kept.find("\tsession\t"), std::string::npos) << kept;
    EXPECT_NE(kept.find("\tkept\t3"), std::string::npos) << kept;
}

TEST_F(CookieFixture, clearCookiesClearsTheFileSoARestartBringsNoneBack)
{
    send("login.yml");
    keptOnce([](const std::string& text) { return text.find("\tkeep\t1") != std::string::npos; });
    model->runner()->client()->clearCookies();
    EXPECT_FALSE(std::filesystem::exists(cookieFile()));
    EXPECT_EQ(body("whoami.yml"), "(none)");
    restart();
    EXPECT_EQ(body("whoami.yml"), "(none)");
}

} // namespace
} // namespace vellumbry::app::testing
