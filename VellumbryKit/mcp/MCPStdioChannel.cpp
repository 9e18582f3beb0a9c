/*
 * Talks to a child program through its pipes. write sends one JSON message per line; readOutput
 * rebuilds lines from the chunks that arrive, and handleLine answers the server's requests or
 * hands responses to pending_, where send waits. readErrors logs stderr, while ended logs the exit
 * and fails the waiting requests. start has to come first, since send and write throw without a
 * process. Handlers and callers share state under lock_, which is released before lines are
 * handled or logged.
 */
#include "mcp/MCPStdioChannel.h"

#include "base/ASCIIText.h"
#include "base/UTF8.h"
#include "mcp/MCPTransportError.h"

#include <csignal>
#include <optional>
#include <string>
#include <vector>
#include <system_error>
#include <utility>

namespace vellumbry {

namespace {

std::string trimmedLine(std::string_view text)
{
    return std::string(trimmedASCII(text, " \t\r\n\v\f"));
}

// Cuts every line ended by a line feed off the front of the buffer.
std::vector<std::string> cutLines(std::string& buffer)
{
    // From "ab\ncd\nef" come ab and cd, while ef stays in the buffer until a later chunk ends it.
    std::vector<std::string> lines;
    std::size_t start = 0;
    for (std::size_t end; (end = buffer.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(buffer.substr(start, end - start));
    buffer.erase(0, start);
    return lines;
}

}  // namespace

MCPStdioChannel::MCPStdioChannel(ChildProcess::Launch program, MCPLog log)
    : program_(std::move(program))
    , log_(std::move(log))
{
}

MCPStdioChannel::~MCPStdioChannel() = default;

// Hands out a shared copy, so a caller can go on using the process after the lock is released.
std::shared_ptr<ChildProcess> MCPStdioChannel::process() const
{
    const std::lock_guard lock(lock_);
    return process_;
}

void MCPStdioChannel::start()
{
    // The channel owns the process and the process gets these handlers, so a strong pointer here
    // would form a cycle and keep both alive.
    const std::weak_ptr<MCPStdioChannel> weak = weak_from_this();
    ChildProcess::Handlers handlers;
    handlers.output = [weak](std::string_view chunk) {
        if (const auto channel = weak.lock())
            channel->readOutput(chunk);
    };
    handlers.errors = [weak](std::string_view chunk) {
        if (const auto channel = weak.lock())
            channel->readErrors(chunk);
    };
    handlers.exit = [weak](ChildProcess::Termination termination) {
        if (const auto channel = weak.lock())
            channel->ended(termination);
    };
    std::shared_ptr<ChildProcess> process;
    try {
        // The lock is held across the launch so the handlers find the process once they run.
        const std::lock_guard lock(lock_);
        process_ = std::make_shared<ChildProcess>(program_, std::move(handlers));
        process = process_;
    } catch (const std::system_error& error) {
        const std::string path = program_.executable.empty() ? "the program" : program_.executable;
        throw MCPTransportError::launch("Couldn’t start " + path + ": " + error.code().message());
    }
    logNote(log_, "Started process " + std::to_string(process->pid()) + ".", "started");
}

void MCPStdioChannel::write(const Tree& message)
{
    // A channel without a process is reported like a broken pipe, so callers have a single kind of
    // exception to handle.
    const auto running = process();
    if (!running)
        throw std::system_error(EPIPE, std::generic_category(), "write");
    std::string line;
    message.writeJSON(line, 0, true);
    line += '\n';
    running->write(line);
}

Tree MCPStdioChannel::send(
    const Tree& message, const std::string& id, const std::vector<Header>&, double timeout, const CancelToken& cancel)
{
    const auto running = process();
    if (!running || !running->isRunning())
        throw MCPTransportError::exited("The server isn’t running.");
    // Tested before writing, so a request that is already cancelled never reaches the server and
    // needs no cancel notice.
    if (cancel.isCancelled())
        throw CancellationError();
    try {
        write(message);
    } catch (const std::system_error& error) {
        // send turns a pipe failure into a transport error; notify lets the std::system_error
        // through.
        throw MCPTransportError::exited("Couldn’t write to the server: " + error.code().message());
    }
    // The notice repeats the id with its JSON type, so a request with id 7 is cancelled as 7 and
    // not "7". The id parameter is the key used in pending_.
    const Tree* requestID = message[std::string_view("id")];
    const Tree notice = Tree::object({{"jsonrpc", Tree::string("2.0")},
        {"method", Tree::string("notifications/cancelled")},
        {"params",
            Tree::object({{"requestId", requestID ? *requestID : Tree::null()},
                {"reason", Tree::string("Cancelled in Vellumbry")}})}});
    const std::weak_ptr<MCPStdioChannel> weak = weak_from_this();
    // The last argument sends the notice on cancel. It holds the channel weakly, so the callback
    // doesn't prolong the channel's life.
    return pending_.wait(id, timeout, requestPhrase(message), cancel, [weak, notice] {
        const auto channel = weak.lock();
        if (!channel)
            return;
        logSent(channel->log_, notice);
        try {
            channel->write(notice);
        } catch (const std::system_error&) {
            // The server is gone; the cancelled request fails all the same.
        }
    });
}

void MCPStdioChannel::notify(const Tree& message, const std::vector<Header>&, const CancelToken& cancel)
{
    if (cancel.isCancelled())
        throw CancellationError();
    write(message);
}

void MCPStdioChannel::close()
{
    const auto running = process();
    if (!running)
        return;
    running->ignoreOutput();
    running->closeInput();
    // Each wait ends early once the program exits, so one that stops when its input closes never
    // reaches the SIGKILL step.
    if (!running->waitForExit(shutdownGrace)) {
        running->signal(SIGTERM);
        if (!running->waitForExit(shutdownGrace))
            running->signal(SIGKILL);
    }
    // Whatever the program left behind in its group goes with it.
    running->signal(SIGTERM);
    // Its end is logged before close returns, and nothing is logged after.
    {
        std::unique_lock lock(lock_);
        // ended sets the flag under this lock after logging the exit. The time limit lets close
        // return even if that handler doesn't run in time.
        endedChanged_.wait_for(lock, shutdownGrace, [this] { return ended_; });
    }
    // Comes last, so that what the program writes to stderr while shutting down can still be
    // logged.
    running->ignoreErrors();
}

// Lines are gathered under the lock and handled after its release: handleLine may call write,
// which takes the same non-recursive mutex through process and would deadlock.
void MCPStdioChannel::readOutput(std::string_view chunk)
{
    // The whole lines of this chunk in order; none where a line was dropped, so that its note
    // is logged in its place.
    std::vector<std::optional<std::string>> lines;
    {
        const std::lock_guard lock(lock_);
        while (!chunk.empty()) {
            const std::size_t newline = chunk.find('\n');
            if (droppingLine_) {
                // Returning loses no gathered line. The branch that sets droppingLine_ uses up its
                // chunk, so the flag can only be true here on the first pass, while lines is still
                // empty.
                if (newline == std::string_view::npos)
                    return;
                droppingLine_ = false;
                // Skips the tail of the dropped line with its line feed; what follows is treated
                // as a fresh line.
                chunk.remove_prefix(newline + 1);
                continue;
            }
            // For "a\nb" the first pass takes "a\n" and completes a line, and the second takes
            // "b", which stays in buffer_.
            const std::size_t take = newline == std::string_view::npos ? chunk.size() : newline + 1;
            buffer_.append(chunk.substr(0, take));
            chunk.remove_prefix(take);
            if (newline != std::string_view::npos) {
                // The line feed doesn't count towards the limit: with a lineLimit of 4, "abcd\n"
                // is kept and "abcde\n" is dropped.
                buffer_.pop_back();
                // A line that arrived whole in one read is held to the same limit.
                if (buffer_.size() > lineLimit)
                    lines.emplace_back(std::nullopt);
                else
                    lines.emplace_back(std::move(buffer_));
                // A moved-from string has no guaranteed content, so it is emptied before the next
                // line is gathered.
                buffer_.clear();
            } else if (buffer_.size() > lineLimit) {
                buffer_.clear();
                buffer_.shrink_to_fit();
                droppingLine_ = true;
                // The gap is recorded when the limit is passed, not when the line ends, so the
                // skipped tail adds no second note.
                lines.emplace_back(std::nullopt);
            }
        }
    }
    for (const auto& line : lines) {
        if (line)
            handleLine(*line);
        else
            logNote(log_,
                "A line on stdout grew past " + std::to_string(lineLimit)
                    + " bytes without ending, so Vellumbry dropped it.",
                "line dropped");
    }
}

void MCPStdioChannel::handleLine(const std::string& line)
{
    // Repaired before parsing, so the parser and the log both get valid UTF-8 even when the
    // program writes stray bytes.
    const std::string text = trimmedLine(repairedUTF8(line));
    if (text.empty())
        return;
    Tree message;
    try {
        message = Tree::parseJSON(text);
    } catch (const ParseError&) {
        logNote(log_, text, "not JSON on stdout");
        return;
    }
    logReceived(log_, message);
    const bool hasMethod = message[std::string_view("method")] != nullptr;
    const bool hasID = message[std::string_view("id")] != nullptr;
    // The server's own requests are answered at once. A notification stops after being logged, and
    // a message without a method goes to pending_ as an answer.
    if (hasMethod && hasID) {
        const Tree answer = serverRequestAnswer(message);
        logSent(log_, answer);
        try {
            write(answer);
        } catch (const std::system_error&) {
            // The server went away; its end is reported by the exit handler.
        }
        return;
    }
    if (hasMethod)
        return;
    pending_.deliver(message);
}

void MCPStdioChannel::readErrors(std::string_view chunk)
{
    std::vector<std::string> lines;
    {
        const std::lock_guard lock(lock_);
        // Dropped bytes count too, so once over the limit the log stays closed. The chunk that
        // crosses it is dropped whole: after 999,990 bytes a chunk of 9 is kept, one of 20 is not.
        errorBytes_ += chunk.size();
        if (errorBytes_ > errorLimit)
            return;
        errorBuffer_.append(chunk);
        lines = cutLines(errorBuffer_);
    }
    // An unfinished line waits in errorBuffer_ for its line feed, or for ended to log it.
    if (lines.empty())
        return;
    // Lines completed by the same chunk share one log entry, joined by line feeds.
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i)
        text += (i == 0 ? "" : "\n") + repairedUTF8(lines[i]);
    if (log_)
        log_(MCPLogEntry(MCPLogEntry::Direction::standardError, text, "stderr"));
}

void MCPStdioChannel::ended(ChildProcess::Termination termination)
{
    const std::string text = termination.signalled
        ? "The server stopped (signal " + std::to_string(termination.code) + ")."
        : "The server exited with status " + std::to_string(termination.code) + ".";
    std::string rest;
    {
        const std::lock_guard lock(lock_);
        // A last stderr line without a line feed is still here; it is taken now and logged ahead
        // of the exit note, so the log keeps the order of events.
        rest = repairedUTF8(errorBuffer_);
        errorBuffer_.clear();
    }
    if (!trimmedLine(rest).empty() && log_)
        log_(MCPLogEntry(MCPLogEntry::Direction::standardError, rest, "stderr"));
    logNote(log_, text, "exited");
    pending_.failAll(
        std::make_exception_ptr(MCPTransportError::exited(text + " Its messages (stderr) are in the Exchange tab.")));
    {
        // Set last, so a close woken by it finds the exit logged and the requests failed.
        const std::lock_guard lock(lock_);
        ended_ = true;
    }
    endedChanged_.notify_all();
}

}  // namespace vellumbry
