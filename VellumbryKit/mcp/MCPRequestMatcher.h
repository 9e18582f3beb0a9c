#pragma once

#include "base/Cancellation.h"
#include "model/Tree.h"

#include <condition_variable>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace vellumbry {

// Pairs JSON-RPC answers with the requests waiting for them, by the text of the id. A reader
// thread delivers answers while the requesting threads wait; any thread may call anything.
class MCPPending {
public:
    // One suspended request: resumed exactly once, with an answer or an error.
    class Waiter {
    public:
        void resume(Tree answer);
        void resume(std::exception_ptr error);
        // Blocks until resumed or until the deadline; false when the deadline passed first.
        bool waitUntil(std::chrono::steady_clock::time_point deadline);
        // Blocks until resumed, then returns the answer or throws the error.
        Tree take();

    private:
        std::mutex mutex_;  // guards the three fields below
        std::condition_variable resumed_;
        bool done_ = false;
        std::optional<Tree> answer_;
        std::exception_ptr error_;
    };

    // The id text of an incoming message: a number's literal, a string, "true"/"false";
    // none for anything else (null, arrays, objects, a missing id, a message not an object).
    static std::optional<std::string> idText(const Tree& message);

    // Offers a waiter for an id. An early answer, a finished table or an already cancelled
    // caller resumes it at once and nothing is stored.
    void registerWaiter(const std::string& id, const std::shared_ptr<Waiter>& waiter, bool cancelled);
    // Resumes the waiter of this id with the error; nothing when none waits.
    void fail(const std::string& id, std::exception_ptr error);
    // Hands over one incoming message; one without a usable id is ignored, one nobody waits
    // for is kept until a waiter for its id comes.
    void deliver(const Tree& message);
    // Finishes the table: every present and later waiter fails with the error.
    void failAll(std::exception_ptr error);

    // Blocks until the answer of `id` arrives, the time-out (seconds) passes (timeout error
    // naming `what`), `cancel` fires (CancellationError, then `onCancel` runs) or the table is
    // finished.
    Tree wait(const std::string& id, double timeout, const std::string& what, const CancelToken& cancel,
        const std::function<void()>& onCancel = {});

    // How many answers wait for a request that is not (or no longer) waiting.
    std::size_t earlyCount() const;

private:
    mutable std::mutex mutex_;  // guards waiting_, early_ and failure_; waiters are resumed after release
    std::map<std::string, std::shared_ptr<Waiter>> waiting_;
    std::map<std::string, Tree> early_;
    std::exception_ptr failure_;
};

// The answer a channel sends back to a request from the server: an empty result to "ping",
// error -32601 to anything else.
Tree serverRequestAnswer(const Tree& request);

// The phrase a time-out names: the request's "method" text, or "the request".
std::string requestPhrase(const Tree& message);

}  // namespace vellumbry
