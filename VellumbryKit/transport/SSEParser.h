#pragma once

#include "base/UUID.h"
#include "model/Tree.h"

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// One Server-Sent Event. Equality looks at the content only (event, data, last event id,
// retry); `id` and `received` tell events apart in lists and never make two events differ.
struct SSEEvent {
    using Clock = std::chrono::system_clock;

    UUID id = UUID::random();
    std::string event = "message";
    std::string data;
    std::optional<std::string> lastEventID;
    std::optional<std::int64_t> retry;
    Clock::time_point received = Clock::now();

    SSEEvent() = default;
    SSEEvent(std::string event, std::string data, std::optional<std::string> lastEventID,
        std::optional<std::int64_t> retry, Clock::time_point received);

    friend bool operator==(const SSEEvent& a, const SSEEvent& b)
    {
        return a.event == b.event && a.data == b.data && a.lastEventID == b.lastEventID && a.retry == b.retry;
    }
    std::size_t hash() const;

    // Keys "event", "data", "lastEventID", "retry", "received" (seconds since 2001-01-01 UTC);
    // `id` is not written, and a decoded event gets a new one. Throws DecodeError.
    Tree toTree() const;
    static SSEEvent fromTree(const Tree& tree);
};

// Turns the bytes of a text/event-stream response into events while it is still arriving
// (the "Server-sent events" section of the HTML standard). Not safe for concurrent use: its
// owner serialises the calls. Never fails; a line may be of any length.
class SSEParser {
public:
    // Takes a chunk cut anywhere (inside a UTF-8 sequence, between CR and LF) and returns the
    // events this chunk completed, in stream order.
    std::vector<SSEEvent> feed(std::string_view bytes);
    // End of stream: an event whose closing blank line never came is dropped.
    std::vector<SSEEvent> finish();

private:
    std::optional<SSEEvent> completeLine();
    std::optional<SSEEvent> process(std::string_view line);

    std::string buffer_;  // the bytes of the line not yet ended, never a CR or LF
    bool started_ = false;
    bool pendingCR_ = false;
    std::string event_;
    std::vector<std::string> data_;
    bool hasData_ = false;
    std::optional<std::string> lastID_;
    std::optional<std::int64_t> retry_;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::SSEEvent> {
    std::size_t operator()(const vellumbry::SSEEvent& event) const { return event.hash(); }
};
