#pragma once

#include "base/UUID.h"
#include "model/Tree.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <string>

namespace vellumbry {

// One entry of a WebSocket connection's log.
struct WSEvent {
    using Clock = std::chrono::system_clock;
    enum class Kind { connected, sent, received, closed, error };

    UUID id = UUID::random();
    Kind kind = Kind::connected;
    std::string text;
    bool isBinary = false;
    Clock::time_point date = Clock::now();

    WSEvent() = default;
    WSEvent(Kind kind, std::string text, bool isBinary = false);

    friend bool operator==(const WSEvent&, const WSEvent&) = default;
    std::size_t hash() const;

    static const char* kindText(Kind kind);
    // Keys "id", "kind" ("connected", "sent", "received", "closed", "error"), "text",
    // "isBinary" and "date" (seconds since 2001-01-01 UTC), all required. Throws DecodeError.
    Tree toTree() const;
    static WSEvent fromTree(const Tree& tree);
};

// The events of one connection in order, ending after its final event. Producers are the
// connection's own threads; any thread may read. Events offered after the end are dropped.
class WSEventStream {
public:
    // The next event; nothing once the stream has ended and every event was taken, or when
    // the time limit passes first.
    std::optional<WSEvent> next(std::chrono::milliseconds limit = std::chrono::milliseconds::max());
    bool ended() const;

    void yield(WSEvent event);
    void finish();

private:
    mutable std::mutex mutex_;  // guards events_ and ended_
    std::condition_variable changed_;
    std::deque<WSEvent> events_;
    bool ended_ = false;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::WSEvent> {
    std::size_t operator()(const vellumbry::WSEvent& event) const { return event.hash(); }
};
