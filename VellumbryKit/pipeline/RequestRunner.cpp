/*
 * Sends one request in three stages: before-request scripts and the build, the client's transfer,
 * then after-response scripts, tests and assertions. An outcome and a script state travel side by
 * side: the first stage creates both, the transfer fills the outcome further, and the state, now
 * holding the response, moves into the last stage and replaces the outcome's script results when
 * it returns. A stage with scripts to run goes to a script thread, and an empty result from there
 * means the wait was given up. Build and transfer failures end the send early as text in the
 * outcome.
 */
#include "pipeline/RequestRunner.h"

#include "building/BuildError.h"
#include "building/RequestBuilder.h"
#include "building/TextRules.h"
#include "pipeline/ScriptRequestBridge.h"
#include "pipeline/ScriptRunner.h"
#include "pipeline/ScriptThread.h"
#include "pipeline/SendFailure.h"
#include "transport/ResponseTooLargeError.h"

#include <algorithm>

namespace vellumbry {

namespace {

bool hasAnyScript(const std::vector<Scripts>& chain)
{
    return std::any_of(chain.begin(), chain.end(), [](const Scripts& scripts) {
        return !RequestRunner::isBlank(scripts.beforeRequest) || !RequestRunner::isBlank(scripts.afterResponse)
            || !RequestRunner::isBlank(scripts.tests);
    });
}

// Whether the after-response phase has anything to run: a script or test, or an assertion.
bool hasAfterResponseWork(const std::vector<Scripts>& chain, const std::vector<Assertion>& assertions)
{
    // Before-request scripts are left out of this test because they have already run by the time
    // it is asked.
    const bool script = std::any_of(chain.begin(), chain.end(), [](const Scripts& scripts) {
        return !RequestRunner::isBlank(scripts.afterResponse) || !RequestRunner::isBlank(scripts.tests);
    });
    return script || ScriptRunner::hasAssertionToRun(assertions);
}

// The outcome's script results when the phase is over: the final state's.
void takeScriptResults(RunOutcome& outcome, ScriptState& state)
{
    // These assignments replace what the build stage copied into the outcome. The same state
    // passes through both phases, so its logs and errors carry the earlier ones too. The state is
    // moved from and must not be read afterwards.
    outcome.tests = std::move(state.tests);
    outcome.logs = std::move(state.logs);
    outcome.scriptErrors = std::move(state.errors);
    outcome.environment = std::move(state.env);
    outcome.runtime = std::move(state.vars);
}

bool hasBeforeRequestScript(const std::vector<Scripts>& chain)
{
    return std::any_of(chain.begin(), chain.end(),
        [](const Scripts& scripts) { return !RequestRunner::isBlank(scripts.beforeRequest); });
}

// Takes its values from the input because the state belongs to the thread that is still running;
// anything the scripts had changed so far is lost.
RunOutcome abandonedOutcome(const RunInput& input)
{
    RunOutcome outcome;
    outcome.environment = input.context.environment;
    outcome.runtime = input.context.runtime;
    outcome.cancelled = true;
    outcome.scriptStillRunning = true;
    outcome.error = std::string(RequestRunner::abandonedScriptText);
    return outcome;
}

} // namespace

RunOutcome RequestRunner::run(const RunInput& input, const HTTPClient::EventHandler& onEvent, const CancelToken& cancel,
    const CancelToken& abandonScripts) const
{
    std::optional<Prepared> prepared = prepare(input, cancel, engines_, threads_.get());
    if (!prepared)
        return abandonedOutcome(input);
    // Both names refer into `prepared`. A structured binding is not moved implicitly on return,
    // hence the explicit std::move in the returns below; without it the whole outcome would be
    // copied.
    auto& [outcome, state] = *prepared;
    if (!outcome.prepared)
        return std::move(outcome);

    try {
        outcome.response = client_->send(*outcome.prepared, onEvent, cancel);
    } catch (const CancellationError&) {
        // Logs, script errors and changed values from the before-request phase are already in the
        // outcome, so a cancelled transfer still reports them.
        outcome.cancelled = true;
        outcome.error = std::string(cancelledText);
        return std::move(outcome);
    } catch (ResponseTooLargeError& error) {
        // What arrived is shown, with the sentence naming the limit; scripts and tests would
        // only judge a cut body, so none of them runs.
        outcome.response = error.takeResponse();
        outcome.error = message(error);
        return std::move(outcome);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        outcome.error = message(error);
        outcome.localNetworkBlocked = isLocalNetworkBlocked(error);
        return std::move(outcome);
    }
    // An error set here does not end the send: the response stays beside it and the scripts and
    // tests still run.
    outcome.error = redirectLimitNote(*outcome.prepared, *outcome.response);
    if (!input.scriptsEnabled)
        return std::move(outcome);

    std::vector<Scripts> chain = scriptChain(input.request, input.collection);
    // With nothing to run the phase would only hand the state back: no thread, and no copy of a
    // body that no script reads.
    if (!hasAfterResponseWork(chain, input.request.assertions)) {
        takeScriptResults(outcome, state);
        return std::move(outcome);
    }
    // The client hands back a stream that `cancel` stopped as the response received so far. That
    // is the user ending the stream, not giving up on a script: its scripts and tests still report.
    const bool streamStopped = cancel.isCancelled() && outcome.response->isEventStream();
    // The phase's one copy of the body, moved from here to the thread and from run to run.
    state.response = ScriptResponse(*outcome.response);
    // The closure owns its state, chain and assertions and shares the engine pool, because the
    // thread may outlive this call once the wait is abandoned; a reference to a local would
    // dangle. For a stopped stream `cancel` has already fired, so the wait has to watch the other
    // token.
    std::optional<ScriptState> finished = onThread<ScriptState>(
        [state = std::move(state), chain = std::move(chain), assertions = input.request.assertions,
            engines = engines_]() mutable { return afterResponse(std::move(state), chain, assertions, engines); },
        streamStopped ? abandonScripts : cancel, threads_.get());
    // The state has been moved away by now, so the outcome keeps the response and the script
    // results of the before-request phase.
    if (!finished) {
        outcome.cancelled = true;
        outcome.scriptStillRunning = true;
        outcome.error = std::string(abandonedScriptText);
        return std::move(outcome);
    }
    takeScriptResults(outcome, *finished);
    return std::move(outcome);
}

std::optional<RequestRunner::Prepared> RequestRunner::prepare(
    const RunInput& input, const CancelToken& cancel, std::shared_ptr<ScriptEnginePool> engines, ScriptThreads* threads)
{
    if (!input.scriptsEnabled || !hasBeforeRequestScript(scriptChain(input.request, input.collection)))
        return prepareNow(input, engines);
    // `input` is captured by copy since an abandoned thread goes on using it after the caller has
    // returned.
    return onThread<Prepared>(
        [input, engines = std::move(engines)]() { return prepareNow(input, engines); }, cancel, threads);
}

RequestRunner::Prepared RequestRunner::prepareNow(
    const RunInput& input, const std::shared_ptr<ScriptEnginePool>& engines)
{
    DraftRequest draft(input.request, input.collection);
    SendContext context = input.context;
    ScriptState state(
        ScriptRequest(draft), std::nullopt, context.environment, context.environmentName, context.runtime);
    RunOutcome outcome;
    outcome.environment = context.environment;
    outcome.runtime = context.runtime;

    const std::vector<Scripts> chain = scriptChain(input.request, input.collection);
    if (!input.scriptsEnabled) {
        const auto& assertions = input.request.assertions;
        outcome.skippedScripts = hasAnyScript(chain)
            || std::any_of(assertions.begin(), assertions.end(), [](const Assertion& row) { return row.enabled; });
    } else {
        // The runs of one phase share one machine, borrowed only when a script runs.
        std::optional<ScriptEnginePool::Lease> lease;
        // Runs from the collection inwards to the request, handing the state on, so a request's
        // script sees what the collection's script set.
        for (const Scripts& scripts : chain) {
            if (isBlank(scripts.beforeRequest))
                continue;
            if (!lease)
                lease.emplace(engines);
            state = ScriptRunner::execute(scripts.beforeRequest, std::move(state), lease->engine());
        }
        applyScriptRequest(state, draft);
        // Copied, not moved: the state goes on to the after-response phase, while the outcome
        // needs these values if the send ends before that.
        outcome.logs = state.logs;
        outcome.scriptErrors = state.errors;
        outcome.environment = state.env;
        outcome.runtime = state.vars;
        // Must precede the build, which resolves variables from this context: a value a script
        // sets now is the one the request is sent with. Script errors do not prevent the build.
        context.environment = state.env;
        context.runtime = state.vars;
    }

    try {
        const RequestBuilder::Layers layers = RequestBuilder::variableLayers(input.request, input.collection, context);
        outcome.prepared = RequestBuilder::build(draft, layers, context);
    } catch (const BuildError& error) {
        outcome.error = message(error);
        // For these kinds the payload is handed on as the file to choose again; other build errors
        // leave only the message.
        if (error.kind() == BuildError::Kind::unreadableFile || error.kind() == BuildError::Kind::unchosenFile
            || error.kind() == BuildError::Kind::leavesCollection)
            outcome.unreadableFile = error.payload();
    } catch (const std::exception& error) {
        outcome.error = message(error);
    }
    return { std::move(outcome), std::move(state) };
}

ScriptState RequestRunner::afterResponse(ScriptState state, const std::vector<Scripts>& chain,
    const std::vector<Assertion>& assertions, const std::shared_ptr<ScriptEnginePool>& engines)
{
    // The runs of one phase share one machine, borrowed only when something runs.
    std::optional<ScriptEnginePool::Lease> lease;
    const auto run = [&](const std::string& script) {
        if (isBlank(script))
            return;
        if (!lease)
            lease.emplace(engines);
        state = ScriptRunner::execute(script, std::move(state), lease->engine());
    };
    // Reverse order: for a chain of collection, folder, request, the request's script runs first
    // and the collection's last.
    for (auto scripts = chain.rbegin(); scripts != chain.rend(); ++scripts)
        run(scripts->afterResponse);
    // A second pass, so that every after-response script has finished before the first test runs.
    for (auto scripts = chain.rbegin(); scripts != chain.rend(); ++scripts)
        run(scripts->tests);
    // Reuses the machine if a script already borrowed one. With no script and no assertion to run,
    // none is borrowed and the call below gets a null engine.
    if (ScriptRunner::hasAssertionToRun(assertions) && !lease)
        lease.emplace(engines);
    return ScriptRunner::runAssertions(assertions, std::move(state), lease ? lease->engine() : nullptr);
}

std::vector<Scripts> RequestRunner::scriptChain(const APIRequest& request, const APICollection& collection)
{
    // The order matters to both phases: before-request scripts walk this list forwards,
    // after-response scripts and tests backwards.
    std::vector<Scripts> chain { collection.defaults.scripts };
    for (const APIFolder* folder : collection.folders(request.id))
        chain.push_back(folder->defaults.scripts);
    chain.push_back(request.scripts);
    return chain;
}

bool RequestRunner::hasScripts(const APIRequest& request, const APICollection& collection)
{
    if (hasAnyScript(scriptChain(request, collection)))
        return true;
    return std::any_of(request.assertions.begin(), request.assertions.end(),
        [](const Assertion& row) { return row.enabled && !isBlank(row.expression); });
}

bool RequestRunner::isBlank(std::string_view script)
{
    // A script of only spaces and line breaks is blank; one holding just a comment is not, and
    // still runs.
    return text::trimWhitespaceAndNewlines(script).empty();
}

void RequestRunner::applyScriptRequest(const ScriptState& state, DraftRequest& draft)
{
    // The qualifier is needed: the bare name would find this member first and call itself without
    // end.
    vellumbry::applyScriptRequest(state, draft);
}

std::optional<std::string> RequestRunner::redirectLimitNote(
    const PreparedRequest& request, const HTTPResponse& response)
{
    const int status = response.status;
    if (status != 301 && status != 302 && status != 303 && status != 307 && status != 308)
        return std::nullopt;
    // With a limit of 5, a redirect returned after 3 hops was not stopped by the limit and gets no
    // note; after 5 hops it does.
    if (!request.followRedirects || response.redirects < request.maxRedirects)
        return std::nullopt;
    const std::string location = response.value("Location").value_or("");
    // A redirect to another scheme is handed back whatever the limit.
    const std::size_t colon = location.find(':');
    // A colon marks a scheme only before any slash, question mark or hash. "mailto:x" gives
    // "mailto"; in "/login?next=a:b" the colon at 13 comes after the slash at 0, so the scheme is
    // empty and the location counts as relative. Without a colon, npos is never less than the
    // other position.
    const std::string scheme = colon < location.find_first_of("/?#") ? text::lowercased(location.substr(0, colon)) : "";
    if (location.empty() || (!scheme.empty() && scheme != "http" && scheme != "https"))
        return std::nullopt;
    const int limit = request.maxRedirects;
    const std::string setting = "\u201CAt most " + std::to_string(limit) + (limit == 1 ? " redirect" : " redirects")
        + "\u201D in the request\u2019s Settings tab.";
    // Zero needs its own sentence, as no redirect was followed before stopping.
    if (limit == 0)
        return "Vellumbry didn\u2019t follow this redirect: the request follows none. To follow it, raise " + setting;
    return "Vellumbry stopped after " + std::to_string(limit) + (limit == 1 ? " redirect" : " redirects")
        + ", the most this request follows. To follow more, raise " + setting;
}

std::string RequestRunner::message(const std::exception& error)
{
    return SendFailure::message(error);
}

std::string RequestRunner::message(const std::exception_ptr& error)
{
    return SendFailure::message(error);
}

bool RequestRunner::isLocalNetworkBlocked(const std::exception_ptr& error)
{
    return SendFailure::isLocalNetworkBlocked(error);
}

SendContext::Values resolvedValues(
    const APIEnvironment& environment, const SendContext::Values& secrets, const SendContext::Values& overrides)
{
    // Secret variables are set aside first so that whatever value their row holds never reaches
    // the result; theirs comes from `secrets` alone.
    std::vector<Variable> plain;
    std::copy_if(environment.variables.begin(), environment.variables.end(), std::back_inserter(plain),
        [](const Variable& variable) { return !variable.secret; });
    SendContext::Values values = VariableScope::values(plain);
    for (const Variable& variable : environment.variables) {
        if (!variable.secret || !variable.enabled || variable.name.empty())
            continue;
        const auto stored = secrets.find(variable.name);
        // A secret with nothing stored still defines its name, replacing a plain variable of the
        // same name with empty text.
        values[variable.name] = stored == secrets.end() ? std::string() : stored->second;
    }
    // Applied last and without looking at the environment, so an override also adds a name that is
    // disabled or absent there.
    for (const auto& [name, value] : overrides)
        values[name] = value;
    return values;
}

} // namespace vellumbry
