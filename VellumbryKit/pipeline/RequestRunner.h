#pragma once

#include "building/DraftRequest.h"
#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/APIRequest.h"
#include "model/Scripts.h"
#include "pipeline/RunInput.h"
#include "pipeline/RunOutcome.h"
#include "pipeline/ScriptEnginePool.h"
#include "pipeline/ScriptState.h"
#include "pipeline/ScriptThread.h"
#include "transport/HTTPClient.h"

#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace vellumbry {

// Carries out one full send of an HTTP or GraphQL request: the before-request scripts of the
// collection, its folders and the request, the build, the send, then the after-response
// scripts, the tests and the assertions. It never throws: every failure is a field of the
// outcome, with one sentence for the user.
//
// Holds its client and the pool of script machines its sends borrow; every phase works on its
// own copies. Script phases run on script threads of their own; the calling thread waits for
// them, and for the client, until the send is over or `cancel` fires. A cancelled wait never
// stops a running script.
class RequestRunner {
public:
    using Prepared = std::pair<RunOutcome, ScriptState>;

    explicit RequestRunner(std::shared_ptr<HTTPClient> client)
        : client_(std::move(client))
        , engines_(ScriptEnginePool::make())
        , threads_(std::make_shared<ScriptThreads>())
    {
    }

    const std::shared_ptr<HTTPClient>& client() const { return client_; }
    // The machines and threads of this runner's script phases, for builds made outside `run`.
    const std::shared_ptr<ScriptEnginePool>& engines() const { return engines_; }
    ScriptThreads* threads() const { return threads_.get(); }

    // `onEvent` goes to the client unchanged: it is called once per Server-Sent Event, on the
    // thread that drives the client's transfers (this one or the client's own). Cancelling stops the send and abandons any wait for a script.
    // A stream that `cancel` stops is a response: its after-response scripts and tests run on
    // what was received and report, and only `abandonScripts` gives up waiting for them.
    RunOutcome run(const RunInput& input, const HTTPClient::EventHandler& onEvent = {},
        const CancelToken& cancel = CancelToken(), const CancelToken& abandonScripts = CancelToken()) const;

    // The before-request phase and the build: on a script thread when a before-request script
    // has to run, else on the calling thread. Nothing only when `cancel` fired while the script
    // thread still ran. Scripts borrow a machine from `engines`, or make their own without one,
    // and run on an idle thread of `threads` when one waits.
    static std::optional<Prepared> prepare(const RunInput& input, const CancelToken& cancel = CancelToken(),
        std::shared_ptr<ScriptEnginePool> engines = nullptr, ScriptThreads* threads = nullptr);
    // The same phase on the calling thread; with scripts off it runs no script at all.
    static Prepared prepareNow(const RunInput& input, const std::shared_ptr<ScriptEnginePool>& engines = nullptr);
    // Runs on a script thread with the state that already holds the response: the after-response
    // scripts from the request outwards, then the tests the same way, then the assertions.
    static ScriptState afterResponse(ScriptState state, const std::vector<Scripts>& chain,
        const std::vector<Assertion>& assertions, const std::shared_ptr<ScriptEnginePool>& engines = nullptr);

    // The collection's scripts, each enclosing folder's from the outermost in, the request's own.
    static std::vector<Scripts> scriptChain(const APIRequest& request, const APICollection& collection);
    // Something would run: a script that is not blank, or an enabled assertion with an expression.
    static bool hasScripts(const APIRequest& request, const APICollection& collection);
    static bool isBlank(std::string_view script);

    // Writes what the before-request scripts changed back into the draft.
    static void applyScriptRequest(const ScriptState& state, DraftRequest& draft);

    // A redirect the request's limit left unfollowed: the sentence saying so, shown with the 3xx
    // response that came back. None for any other response.
    static std::optional<std::string> redirectLimitNote(const PreparedRequest& request, const HTTPResponse& response);

    static std::string message(const std::exception& error);
    static std::string message(const std::exception_ptr& error);
    static bool isLocalNetworkBlocked(const std::exception_ptr& error);

    static constexpr std::string_view cancelledText = "Cancelled.";
    static constexpr std::string_view abandonedScriptText
        = "Cancelled while a script was running. If the script never ends, it keeps using the processor until you "
          "quit Vellumbry.";

private:
    std::shared_ptr<HTTPClient> client_;
    std::shared_ptr<ScriptEnginePool> engines_;
    std::shared_ptr<ScriptThreads> threads_;
};

// The values an environment gives a send: its enabled plain variables, then each enabled secret
// variable with its stored value (the empty text when none is stored), then the session's
// overrides over both.
SendContext::Values resolvedValues(
    const APIEnvironment& environment, const SendContext::Values& secrets, const SendContext::Values& overrides);

} // namespace vellumbry
