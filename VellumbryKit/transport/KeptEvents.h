#pragma once

#include "transport/SSEParser.h"

#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// The newest Server-Sent Events of one stream, at most `limit` of them, and the number of older
// ones let go. A stream may run for days: a million tiny events would otherwise hold some
// 200 MB. Ten thousand events are more than anyone reads in a list, and a few megabytes.
class KeptEvents {
public:
    static constexpr std::size_t limit = 10000;

    // Keeps the event; the oldest one goes when `limit` are kept already.
    void add(SSEEvent event);
    void clear();

    bool empty() const { return events_.empty(); }
    std::size_t size() const { return events_.size(); }
    const SSEEvent& operator[](std::size_t index) const { return events_[index]; }
    auto begin() const { return events_.begin(); }
    auto end() const { return events_.end(); }
    // How many older events were let go.
    std::size_t dropped() const { return dropped_; }
    // The kept events, oldest first; this is left empty, its count of dropped ones kept.
    std::vector<SSEEvent> take();

    // The line the list of events shows above the kept ones, when some were let go.
    static std::optional<std::string> droppedNote(std::size_t dropped);

private:
    std::deque<SSEEvent> events_;
    std::size_t dropped_ = 0;
};

} // namespace vellumbry
