/*
 * Lets a thread block for the answer to its request while another thread delivers it. wait creates
 * a Waiter and registers it under the id; deliver, fail or failAll takes it out of the table under
 * the lock and resumes it after release. Whoever removes the waiter is the one to resume it, which
 * settles races between an answer, a time-out and a cancel. Ids must be unique among waiting
 * requests, because a second registration replaces the first.
 */
#include "mcp/MCPRequestMatcher.h"

#include "mcp/MCPTransportError.h"

#include <chrono>
#include <utility>
#include <vector>

namespace vellumbry {

void MCPPending::Waiter::resume(Tree answer)
{
    {
        const std::lock_guard lock(mutex_);
        // The first resume wins and later ones change nothing, so at most one of answer_ and
        // error_ is ever set.
        if (done_)
            return;
        done_ = true;
        answer_ = std::move(answer);
    }
    resumed_.notify_all();
}

void MCPPending::Waiter::resume(std::exception_ptr error)
{
    {
        const std::lock_guard lock(mutex_);
        if (done_)
            return;
        done_ = true;
        error_ = std::move(error);
    }
    resumed_.notify_all();
}

bool MCPPending::Waiter::waitUntil(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock lock(mutex_);
    // The predicate ignores spurious wake-ups and returns at once when the resume came before the
    // wait.
    return resumed_.wait_until(lock, deadline, [this] { return done_; });
}

Tree MCPPending::Waiter::take()
{
    std::unique_lock lock(mutex_);
    resumed_.wait(lock, [this] { return done_; });
    if (error_)
        std::rethrow_exception(error_);
    return *answer_;
}

std::optional<std::string> MCPPending::idText(const Tree& message)
{
    const Tree* id = message[std::string_view("id")];
    if (!id)
        return std::nullopt;
    // Only the text counts, so the ids 7 and "7" match each other.
    switch (id->kind()) {
    case Tree::Kind::number:
    case Tree::Kind::string:
    case Tree::Kind::boolean:
        return id->scalarText();
    case Tree::Kind::null:
    case Tree::Kind::array:
    case Tree::Kind::object:
        break;
    }
    return std::nullopt;
}

void MCPPending::registerWaiter(const std::string& id, const std::shared_ptr<Waiter>& waiter, bool cancelled)
{
    std::unique_lock lock(mutex_);
    // The order decides what the caller sees: an answer that already arrived wins over a finished
    // table and over a cancel. The lock is released before each resume, so no waiter's mutex is
    // taken while the table is locked.
    if (const auto early = early_.find(id); early != early_.end()) {
        Tree answer = std::move(early->second);
        early_.erase(early);
        lock.unlock();
        waiter->resume(std::move(answer));
        return;
    }
    if (failure_) {
        const std::exception_ptr failure = failure_;
        lock.unlock();
        waiter->resume(failure);
        return;
    }
    if (cancelled) {
        lock.unlock();
        waiter->resume(std::make_exception_ptr(CancellationError()));
        return;
    }
    waiting_[id] = waiter;
}

void MCPPending::fail(const std::string& id, std::exception_ptr error)
{
    std::shared_ptr<Waiter> waiter;
    {
        const std::lock_guard lock(mutex_);
        const auto found = waiting_.find(id);
        if (found == waiting_.end())
            return;
        waiter = std::move(found->second);
        waiting_.erase(found);
    }
    waiter->resume(std::move(error));
}

void MCPPending::deliver(const Tree& message)
{
    const std::optional<std::string> id = idText(message);
    if (!id)
        return;
    std::shared_ptr<Waiter> waiter;
    {
        const std::lock_guard lock(mutex_);
        const auto found = waiting_.find(*id);
        if (found == waiting_.end()) {
            // The answer can overtake the registration of its request, so it is kept. A further
            // message with the same id replaces the one kept.
            early_.insert_or_assign(*id, message);
            return;
        }
        waiter = std::move(found->second);
        waiting_.erase(found);
    }
    waiter->resume(message);
}

void MCPPending::failAll(std::exception_ptr error)
{
    std::map<std::string, std::shared_ptr<Waiter>> taken;
    {
        const std::lock_guard lock(mutex_);
        // Stored under the same lock that empties the table, so no waiter can slip in between and
        // miss the failure.
        failure_ = error;
        taken.swap(waiting_);
    }
    for (auto& [id, waiter] : taken)
        waiter->resume(error);
}

Tree MCPPending::wait(const std::string& id, double timeout, const std::string& what, const CancelToken& cancel,
    const std::function<void()>& onCancel)
{
    const auto waiter = std::make_shared<Waiter>();
    const bool cancelled = cancel.isCancelled();
    // The handler may outlive this call by a moment (a cancel already running), so it holds
    // what it touches by value.
    const auto handler = cancel.onCancel([this, id, onCancel] {
        fail(id, std::make_exception_ptr(CancellationError()));
        if (onCancel)
            onCancel();
    });
    registerWaiter(id, waiter, cancelled);

    // A negative time-out counts as zero. The upper limit of 3.0e7 seconds, about 347 days, keeps
    // the conversion to clock ticks from overflowing: 1e12 seconds would be 1e21 nanoseconds, more
    // than 64 bits hold.
    const auto seconds = std::chrono::duration<double>(timeout < 0 ? 0 : timeout);
    const auto deadline = std::chrono::steady_clock::now()
        + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
            std::min(seconds, std::chrono::duration<double>(3.0e7)));
    // Going through fail rather than throwing here lets a late answer win: if deliver has just
    // taken the waiter out, fail finds nothing and take returns that answer.
    if (!waiter->waitUntil(deadline))
        fail(id, std::make_exception_ptr(MCPTransportError::timeout(what)));
    // Comes before take, which may throw and would then leave the handler registered.
    cancel.removeHandler(handler);
    return waiter->take();
}

std::size_t MCPPending::earlyCount() const
{
    const std::lock_guard lock(mutex_);
    return early_.size();
}

namespace {

std::optional<std::string> methodText(const Tree& message)
{
    const Tree* method = message[std::string_view("method")];
    if (!method)
        return std::nullopt;
    return method->scalarText();
}

}  // namespace

// The id goes back as the same kind of value it came in, number or string, so that the server can
// match it; a missing id becomes null. A request without a method text differs from "ping" and
// gets the error.
Tree serverRequestAnswer(const Tree& request)
{
    const Tree* id = request[std::string_view("id")];
    const Tree idValue = id ? *id : Tree::null();
    const std::optional<std::string> method = methodText(request);
    if (method == "ping")
        return Tree::object({{"jsonrpc", Tree::string("2.0")}, {"id", idValue}, {"result", Tree::object({})}});
    // In JSON-RPC this code means that the method was not found.
    const Tree error = Tree::object({{"code", Tree::number("-32601")},
        {"message", Tree::string("Vellumbry doesn’t support " + method.value_or("this request"))}});
    return Tree::object({{"jsonrpc", Tree::string("2.0")}, {"id", idValue}, {"error", error}});
}

std::string requestPhrase(const Tree& message)
{
    return methodText(message).value_or("the request");
}

}  // namespace vellumbry
