#pragma once

#include "base/UUID.h"
#include "pipeline/ScriptState.h"
#include "transport/HTTPResponse.h"
#include "transport/KeptEvents.h"

#include <QObject>

#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// What the response side of one request shows: the last finished send, and whether one runs.
// A send renews the token; what an older send delivers afterwards is dropped. Main thread only.
class RunState : public QObject {
    Q_OBJECT
public:
    explicit RunState(QObject* parent = nullptr) : QObject(parent) { }

    bool running = false;
    std::optional<HTTPResponse> response;
    // The user stopped the event stream the response holds, rather than the server ending it.
    bool stopped = false;
    // The newest events of the running send's stream, and how many older ones were let go.
    KeptEvents liveEvents;
    std::optional<std::string> error;
    std::vector<TestResult> tests;
    std::vector<LogLine> logs;
    std::vector<std::string> scriptErrors;
    std::vector<std::string> unresolved;
    bool skippedScripts = false;
    std::optional<std::string> sentURL;
    bool localNetworkBlocked = false;
    std::optional<std::string> unreadableFile;
    UUID token = UUID::random();

    // Starts a send: a new token, the previous send's errors and streams cleared.
    UUID begin();
    // Appends a streamed event of the send with this token; an older send's is dropped.
    bool appendEvent(const UUID& sendToken, SSEEvent event);

signals:
    void changed();
    // A send came to its end and its outcome is in place (after `changed`); `cancelled` when it
    // was stopped before anything came back, which leaves nothing new to show.
    void finished(bool cancelled);
};

}  // namespace vellumbry::app
