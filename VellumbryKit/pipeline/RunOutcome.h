#pragma once

#include "building/PreparedRequest.h"
#include "pipeline/ScriptState.h"
#include "transport/HTTPResponse.h"

#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// Everything one send produced that the app shows and keeps. Filled stage by stage: the
// before-request phase and the build, then the send, then the after-response phase.
struct RunOutcome {
    // As built and handed to the client; absent when building failed or the before-request
    // phase was abandoned.
    std::optional<PreparedRequest> prepared;
    std::optional<HTTPResponse> response;
    // One sentence for the user.
    std::optional<std::string> error;
    // Test and assertion results at the end of the after-response phase.
    std::vector<TestResult> tests;
    // Console lines of every script of the send, in the order written.
    std::vector<LogLine> logs;
    std::vector<std::string> scriptErrors;
    // The values after the scripts; the values sent when no script ran.
    ScriptValues environment;
    ScriptValues runtime;
    // Scripts were off although the request had something to run.
    bool skippedScripts = false;
    bool cancelled = false;
    // Cancelled while a script thread was still running; the thread runs on, its result dropped.
    bool scriptStillRunning = false;
    bool localNetworkBlocked = false;
    // The body file that could not be read, so the app can offer to choose it again.
    std::optional<std::string> unreadableFile;
};

} // namespace vellumbry
