#include "MCPSession.h"

#include "mcp/MCPTransportError.h"
#include "pipeline/SendFailure.h"

#include <QCoreApplication>

#include <utility>

namespace vellumbry::app {

namespace {

    // The sentence for a failed client call: the request runner's wording for failures on the
    // wire, the error's own text otherwise.
    std::string describe(const std::exception_ptr& error)
    {
        return SendFailure::message(error);
    }

    bool hasExited(const std::exception_ptr& error)
    {
        try {
            std::rethrow_exception(error);
        } catch (const MCPTransportError& transport) {
            return transport.kind() == MCPTransportError::Kind::exited;
        } catch (...) {
            return false;
        }
    }

}  // namespace

std::string_view MCPSession::rawValue(Pane pane)
{
    switch (pane) {
    case Pane::tools:
        return "tools";
    case Pane::resources:
        return "resources";
    case Pane::prompts:
        return "prompts";
    case Pane::result:
        return "result";
    case Pane::exchange:
        return "exchange";
    }
    return "tools";
}

std::optional<MCPSession::Pane> MCPSession::pane(std::string_view raw)
{
    for (const Pane pane : allPanes) {
        if (rawValue(pane) == raw)
            return pane;
    }
    return std::nullopt;
}

MCPSession::Operation MCPSession::callToolOperation(std::string name, Tree arguments)
{
    return [name = std::move(name), arguments = std::move(arguments)](MCPClient& client, const CancelToken& cancel) {
        return client.callTool(name, arguments, cancel);
    };
}

MCPSession::Operation MCPSession::readResourceOperation(std::string uri)
{
    return [uri = std::move(uri)](MCPClient& client, const CancelToken& cancel) {
        return client.readResource(uri, cancel);
    };
}

MCPSession::Operation MCPSession::getPromptOperation(std::string name, std::map<std::string, std::string> arguments)
{
    return [name = std::move(name), arguments = std::move(arguments)](MCPClient& client, const CancelToken& cancel) {
        return client.getPrompt(name, arguments, cancel);
    };
}

MCPSession::MCPSession(Workers* workers, QObject* parent)
    : QObject(parent),
      ownWorkers_(workers ? nullptr : std::make_unique<Workers>()),
      workers_(workers ? *workers : *ownWorkers_)
{
}

MCPSession::~MCPSession()
{
    mailbox_->close();
    // What was posted and not yet run goes now, while the workers that take a dropped client
    // still stand.
    QCoreApplication::removePostedEvents(this);
    if (task_)
        task_->cancel();
}

void MCPSession::setError(std::optional<std::string> error)
{
    assign(error_, std::move(error));
}

void MCPSession::setPane(Pane pane)
{
    assign(pane_, pane);
}

void MCPSession::fail(std::string message)
{
    assign(error_, std::optional(std::move(message)));
    assign(status_, Status::closed);
}

CancelToken MCPSession::newTask()
{
    const CancelToken task;
    task_ = task;
    return task;
}

MCPLog MCPSession::logFunction()
{
    // Called on any thread: each entry becomes one main-thread action, in the order posted.
    return [mailbox = mailbox_, this](const MCPLogEntry& entry) {
        // Copied here, on the thread that logs, and moved on the main thread: an entry may
        // hold megabytes of a message. (Captured by an initializer: a plain capture of the const
        // reference would be const, and the move a second copy.)
        mailbox->post([this, entry = entry]() mutable { appendLog(std::move(entry)); });
    };
}

void MCPSession::connect(MCPConnection connection, std::shared_ptr<HTTPClient> http, MCPLogMasking masking)
{
    disconnect();
    assign(status_, Status::connecting);
    assign(error_, std::optional<std::string>());
    assign(server_, std::optional<MCPServerInfo>());
    assign(tools_, std::vector<MCPTool>());
    assign(resources_, std::vector<MCPResource>());
    assign(prompts_, std::vector<MCPPrompt>());
    setResult(std::nullopt);
    assign(busy_, true);
    const CancelToken task = newTask();
    workers_.start([this, mailbox = mailbox_, workers = &workers_, connection = std::move(connection),
                       http = std::move(http), masking = std::move(masking), log = logFunction(), task] {
        std::shared_ptr<Live> live;
        try {
            auto client = MCPClient::connect(connection, *http, log, startTimeout, masking, task);
            live = std::shared_ptr<Live>(new Live { http, std::move(client) },
                [workers](Live* gone) { workers->start([gone] { delete gone; }); });
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            // A cancel or a newer connect has already set the state.
            if (task.isCancelled() || SendFailure::isCancellation(error))
                return;
            mailbox->post([this, message = describe(error)] { connectFailed(message); });
            return;
        }
        if (task.isCancelled()) {
            live->client->disconnect();
            return;
        }
        mailbox->post([this, live, task] { connected(live, task); });
    });
}

void MCPSession::connected(std::shared_ptr<Live> live, const CancelToken& task)
{
    if (task.isCancelled()) {
        workers_.start([live = std::move(live)] { live->client->disconnect(); });
        return;
    }
    live_ = live;
    emit changed();
    assign(server_, live->client->server());
    assign(status_, Status::connected);
    workers_.start([this, mailbox = mailbox_, live = std::move(live), task] { loadLists(this, *mailbox, *live, task); });
}

void MCPSession::connectFailed(const std::string& message)
{
    assign(status_, Status::closed);
    assign(error_, std::optional(message));
    assign(pane_, Pane::exchange);
    assign(busy_, false);
}

void MCPSession::loadLists(MCPSession* session, const Mailbox& mailbox, const Live& live, const CancelToken& task)
{
    MCPClient& client = *live.client;
    const std::optional<MCPServerInfo> server = client.server();
    // Called inside a handler: the failure in flight is the one reported.
    const auto failed = [&](const std::string& prefix) {
        mailbox.post([session, message = prefix + describe(std::current_exception())] { session->setError(message); });
    };
    const auto* declared = server ? server->capabilities.pairs() : nullptr;
    if (!server || !declared || declared->empty() || server->hasCapability("tools")) {
        try {
            mailbox.post([session, tools = client.listTools(task)] { session->assign(session->tools_, tools); });
        } catch (...) {
            failed("tools/list: ");
        }
    }
    if (server && server->hasCapability("resources")) {
        try {
            mailbox.post([session, resources = client.listResources(task)] {
                session->assign(session->resources_, resources);
            });
        } catch (...) {
            failed("resources/list: ");
        }
    }
    if (server && server->hasCapability("prompts")) {
        try {
            mailbox.post([session, prompts = client.listPrompts(task)] { session->assign(session->prompts_, prompts); });
        } catch (...) {
            failed("prompts/list: ");
        }
    }
    mailbox.post([session] { session->assign(session->busy_, false); });
}

void MCPSession::refresh()
{
    if (!live_ || busy_)
        return;
    assign(busy_, true);
    assign(error_, std::optional<std::string>());
    const CancelToken task = newTask();
    workers_.start([this, mailbox = mailbox_, live = live_, task] { loadLists(this, *mailbox, *live, task); });
}

void MCPSession::run(std::string title, Operation operation)
{
    if (!live_ || busy_)
        return;
    assign(busy_, true);
    assign(error_, std::optional<std::string>());
    assign(resultTitle_, std::move(title));
    const auto started = std::chrono::steady_clock::now();
    const CancelToken task = newTask();
    workers_.start([this, mailbox = mailbox_, live = live_, operation = std::move(operation), task, started] {
        try {
            MCPResult result = operation(*live->client, task);
            // Moved, not copied, on the main thread: a result may hold megabytes.
            mailbox->post([this, result = std::move(result), started]() mutable {
                finished(std::move(result), std::nullopt, false, started);
            });
        } catch (...) {
            const std::exception_ptr error = std::current_exception();
            if (task.isCancelled() || SendFailure::isCancellation(error)) {
                mailbox->post([this, started] { finished(std::nullopt, std::nullopt, false, started); });
                return;
            }
            mailbox->post([this, message = describe(error), exited = hasExited(error), started] {
                finished(std::nullopt, message, exited, started);
            });
        }
    });
}

void MCPSession::setResult(std::optional<MCPResult> result)
{
    if (result_ == result)
        return;
    result_ = std::move(result);
    ++resultNumber_;
    emit changed();
}

void MCPSession::finished(std::optional<MCPResult> result, std::optional<std::string> error, bool exited,
    std::chrono::steady_clock::time_point started)
{
    if (result) {
        // The result and the time it took are one piece of news: told apart, a reader heard the
        // new result with the last call's time, then again with its own.
        const std::chrono::duration<double> elapsed = std::chrono::steady_clock::now() - started;
        if (result_ != result) {
            result_ = std::move(result);
            ++resultNumber_;
        }
        resultSeconds_ = elapsed.count();
        emit changed();
    } else if (!error) {
        // Cancelled: the earlier result stays.
        assign(error_, std::optional<std::string>("Cancelled."));
    } else {
        setResult(std::nullopt);
        assign(error_, std::move(error));
        if (exited)
            assign(status_, Status::closed);
    }
    // The Result tab first: the buttons that come back on as the work ends are then those of the
    // view that stays, and a Read or Get whose list goes does not take the focus back on its way.
    assign(pane_, Pane::result);
    assign(busy_, false);
}

void MCPSession::cancel()
{
    if (task_)
        task_->cancel();
    if (status_ == Status::connecting)
        disconnect();
}

void MCPSession::disconnect()
{
    if (task_) {
        task_->cancel();
        task_.reset();
    }
    assign(busy_, false);
    if (live_) {
        workers_.start([live = std::exchange(live_, nullptr)] { live->client->disconnect(); });
        emit changed();
    }
    if (status_ != Status::idle)
        assign(status_, Status::closed);
}

void MCPSession::appendLog(MCPLogEntry entry)
{
    log_.push_back(std::move(entry));
    if (log_.size() > logLimit)
        log_.erase(log_.begin(), log_.begin() + static_cast<std::ptrdiff_t>(log_.size() - logLimit));
    emit changed();
}

void MCPSession::clearLog()
{
    log_.clear();
    emit changed();
}

}  // namespace vellumbry::app
