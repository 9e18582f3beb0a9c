/*
 * Drives MCPStdioChannel against real child processes, mostly small /bin/sh scripts that play the
 * server. A test starts a channel whose log entries go into an MCPTestLog, sends a request that
 * blocks until an answer, a failure, a time-out or a cancellation, and then checks both the
 * outcome and the log. Entries arrive from other threads, so tests close the channel or poll with
 * a bounded wait before they judge output that may still be on its way. Scripts begin with a read
 * where the request has to be in flight before the server acts.
 */
#include "mcp/MCPStdioChannel.h"
#include "mcp/MCPTransportError.h"
#include "MCPTestLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <thread>

using namespace vellumbry;
using vellumbry::testing::MCPTestLog;

namespace {

// Sets the short grace before start(), so tests with a stubborn program don't wait long in
// close(). The channel keeps a sink that points into the log, so callers declare the log first and
// it is destroyed after their channel handle.
std::shared_ptr<MCPStdioChannel> startShell(const std::string& script, MCPTestLog& log)
{
    ChildProcess::Launch launch;
    launch.executable = "/bin/sh";
    launch.arguments = {"-c", script};
    launch.environment = {{"PATH", "/usr/bin:/bin"}};
    auto channel = std::make_shared<MCPStdioChannel>(launch, log.sink());
    channel->shutdownGrace = std::chrono::milliseconds(200);
    channel->start();
    return channel;
}

// The id goes into the JSON as a number, while send() takes the same id separately as text; the
// two have to agree for the answer to be matched.
Tree request(int id, const std::string& method = "tools/call")
{
    return Tree::parseJSON(R"({"jsonrpc":"2.0","id":)" + std::to_string(id) + R"(,"method":")" + method + R"("})");
}

bool contains(const std::vector<std::string>& list, const std::string& text)
{
    return std::find(list.begin(), list.end(), text) != list.end();
}

// Returns a fixed text when nothing is thrown, so a missing error shows up as a failed comparison
// with that text.
template <typename F> std::string errorText(F&& f)
{
    try {
        f();
    } catch (const std::exception& error) {
        return error.what();
    }
    return "(no error)";
}

}  // namespace

TEST(MCPStdioChannelTests, ReadsLinesCutAnywhereAndAnswersTheServersPing)
{
    MCPTestLog log;
    // Plain text, a blank CRLF line, a ping, then the answer split across two writes; the
    // ping's answer is echoed back on stderr.
    const auto channel = startShell(R"(read request
printf 'not json\r\n\r\n{"jsonrpc":"2.0","id":"s1","method":"ping"}\n{"jsonrpc":"2.0","id":1,"res'
read pong; echo "$pong" >&2
printf 'ult":{"ok":true}}\r\n'
cat >/dev/null)",
        log);
    // The script writes the second half of the answer only after reading a line, so this returns
    // only if the channel answers the ping while the request is still waiting.
    const Tree answer = channel->send(request(1), "1", {}, 10, CancelToken());
    EXPECT_EQ(answer[std::string_view("result")]->jsonString(), R"({"ok":true})");
    channel->close();

    // The echoed pong travels through stderr, apart from the answer on stdout, so the log is read
    // after close() and not straight after send().
    const auto summaries = log.summaries();
    EXPECT_EQ(summaries.front(), "started");
    EXPECT_TRUE(contains(summaries, "not JSON on stdout"));
    EXPECT_TRUE(contains(log.texts(MCPLogEntry::Direction::note), "not json"));
    EXPECT_TRUE(contains(summaries, "ping #s1"));
    EXPECT_TRUE(contains(summaries, "result #s1"));
    EXPECT_TRUE(contains(log.texts(MCPLogEntry::Direction::standardError), R"({"jsonrpc":"2.0","id":"s1","result":{}})"));
    EXPECT_TRUE(contains(summaries, "result #1"));
}

TEST(MCPStdioChannelTests, AnEndedProgramFailsItsRequestsWithHowItEnded)
{
    struct Case {
        const char* script;
        const char* text;
    };
    // Both scripts wait for one line, so the program ends while request 1 is pending. In the
    // second, $$ is the shell's own process id, so it kills itself.
    const Case cases[] = {
        {"printf 'a\\nb\\nc' >&2; read line; exit 1", "The server exited with status 1."},
        {"read line; kill -9 $$", "The server stopped (signal 9)."},
    };
    for (const auto& c : cases) {
        MCPTestLog log;
        const auto channel = startShell(c.script, log);
        EXPECT_EQ(errorText([&] { channel->send(request(1), "1", {}, 10, CancelToken()); }),
            std::string(c.text) + " Its messages (stderr) are in the Exchange tab.");
        // With the program gone, a later request gets a different message from the one that was
        // pending when it ended.
        EXPECT_EQ(errorText([&] { channel->send(request(2), "2", {}, 10, CancelToken()); }), "The server isn’t running.");
        EXPECT_TRUE(contains(log.texts(MCPLogEntry::Direction::note), c.text));
        channel->close();
    }
    // Complete lines that arrive together form one entry, "a\nb", and the unterminated rest "c" is
    // delivered when the stream ends. The log is read without close(), so both entries must be in
    // place by the time send() throws.
    MCPTestLog log;
    const auto channel = startShell("printf 'a\\nb\\nc' >&2; read line; exit 1", log);
    EXPECT_THROW(channel->send(request(1), "1", {}, 10, CancelToken()), MCPTransportError);
    EXPECT_EQ(log.texts(MCPLogEntry::Direction::standardError), (std::vector<std::string> {"a\nb", "c"}));
}

TEST(MCPStdioChannelTests, CancellingTellsTheServerAndATimeOutDoesNot)
{
    MCPTestLog log;
    // Every line the server reads goes to stderr, so the log shows what it got.
    const auto channel = startShell("while read line; do echo \"$line\" >&2; done", log);
    EXPECT_EQ(errorText([&] { channel->send(request(6, "tools/list"), "6", {}, 0.05, CancelToken()); }),
        "No answer to tools/list in time.");

    const CancelToken cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        cancel.cancel();
    });
    EXPECT_THROW(channel->send(request(7), "7", {}, 30, cancel), CancellationError);
    // The check above is an EXPECT, which carries on after a failure, so the join is reached;
    // destroying a thread that is still joinable would terminate the test program.
    canceller.join();

    // The server echoes the notice in its own time; closing first would end it unread.
    const std::string notice
        = R"({"jsonrpc":"2.0","method":"notifications/cancelled","params":{"requestId":7,"reason":"Cancelled in Vellumbry"}})";
    // Waits at most 1500 × 20 ms = 30 s and stops as soon as the notice shows up.
    for (int i = 0; i < 1500 && !contains(log.texts(MCPLogEntry::Direction::standardError), notice); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    channel->close();
    const std::vector<std::string> seen = log.texts(MCPLogEntry::Direction::standardError);
    EXPECT_TRUE(contains(seen, notice));
    // One notice in total means that request 7 caused it and the timed-out request 6 sent none.
    EXPECT_EQ(std::count_if(seen.begin(), seen.end(), [](const std::string& text) {
        return text.find("notifications/cancelled") != std::string::npos;
    }), 1);
}

TEST(MCPStdioChannelTests, CloseEndsAProgramThatIgnoresItsInputAndTerm)
{
    MCPTestLog log;
    // The script neither reads its input nor reacts to TERM, so only signal 9 can end it.
    const auto channel = startShell("trap '' TERM; while :; do sleep 1; done", log);
    channel->close();
    // The note about the ending may come after close() has returned, hence up to 2 s of polling.
    for (int i = 0; i < 100 && !contains(log.texts(MCPLogEntry::Direction::note), "The server stopped (signal 9)."); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(contains(log.texts(MCPLogEntry::Direction::note), "The server stopped (signal 9)."));
}

TEST(MCPStdioChannelTests, AProgramThatCannotStartIsALaunchError)
{
    MCPTestLog log;
    ChildProcess::Launch launch;
    launch.executable = "/nonexistent/server";
    const auto channel = std::make_shared<MCPStdioChannel>(launch, log.sink());
    EXPECT_EQ(errorText([&] { channel->start(); }), "Couldn’t start /nonexistent/server: No such file or directory");
    // A failed launch leaves no "started" entry or any other; the exception is the only report.
    EXPECT_TRUE(log.entries().empty());
}

TEST(MCPStdioChannelTests, OverlongOutputLinesAndExcessStderrAreDropped)
{
    MCPTestLog log;
    ChildProcess::Launch launch;
    launch.executable = "/bin/sh";
    // A 5,000-byte line with no end in sight, then an answer; and 1.1 MB of stderr lines.
    launch.arguments = {"-c", R"(read request
head -c 5000 /dev/zero | tr '\0' x
printf '\n{"jsonrpc":"2.0","id":1,"result":{}}\n'
yes 0123456789012345678901234567890123456789012345678 | head -c 1100000 >&2
cat >/dev/null)"};
    launch.environment = {{"PATH", "/usr/bin:/bin"}};
    const auto channel = std::make_shared<MCPStdioChannel>(launch, log.sink());
    // Set before start(), so that it holds from the first byte. At 1000, the 5,000-byte line is
    // over it and the answer is well under.
    channel->lineLimit = 1000;
    channel->start();
    EXPECT_NO_THROW(channel->send(request(1), "1", {}, 10, CancelToken()));
    // Adds one byte per entry for the final newline, which the logged text does not include.
    const auto stderrBytes = [&log] {
        std::size_t bytes = 0;
        for (const auto& text : log.texts(MCPLogEntry::Direction::standardError))
            bytes += text.size() + 1;
        return bytes;
    };
    // The program's stderr is read on a thread of its own: wait until the limit has been reached.
    for (int waited = 0; waited < 1000 && stderrBytes() <= 500'000u; ++waited)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    channel->close();

    EXPECT_TRUE(contains(log.summaries(), "line dropped"));
    // The lower bound shows that a good part of the 1.1 MB was logged, the upper one that the rest
    // was cut off at the limit.
    EXPECT_GT(stderrBytes(), 500'000u);
    EXPECT_LE(stderrBytes(), MCPStdioChannel::errorLimit);
}

// However the pipe cuts the output, an overlong line is dropped: here it arrives whole, with its
// end and the answer, in one write.
TEST(MCPStdioChannelTests, AnOverlongLineThatArrivesWholeIsDroppedToo)
{
    MCPTestLog log;
    ChildProcess::Launch launch;
    launch.executable = "/bin/sh";
    // The answer line is 36 bytes long, so a limit of 45 falls between it and the line of 50.
    launch.arguments = {"-c", R"(read request
printf '%s\n{"jsonrpc":"2.0","id":1,"result":{}}\n' xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx
cat >/dev/null)"};
    launch.environment = {{"PATH", "/usr/bin:/bin"}};
    const auto channel = std::make_shared<MCPStdioChannel>(launch, log.sink());
    channel->lineLimit = 45; // the answer fits, the line of 50 x does not
    channel->start();
    EXPECT_NO_THROW(channel->send(request(1), "1", {}, 10, CancelToken()));
    channel->close();
    EXPECT_TRUE(contains(log.summaries(), "line dropped"));
}
