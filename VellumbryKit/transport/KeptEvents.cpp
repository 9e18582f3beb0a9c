/*
 * Holds a stream's newest events in a queue that drops from the front once full. Taking the events
 * leaves the dropped count readable, while clearing resets both.
 */
#include "transport/KeptEvents.h"

#include <iterator>

namespace vellumbry {

void KeptEvents::add(SSEEvent event)
{
    if (events_.size() >= limit) {
        events_.pop_front();
        ++dropped_;
    }
    events_.push_back(std::move(event));
}

void KeptEvents::clear()
{
    events_.clear();
    dropped_ = 0;
}

std::vector<SSEEvent> KeptEvents::take()
{
    std::vector<SSEEvent> taken(std::make_move_iterator(events_.begin()), std::make_move_iterator(events_.end()));
    // Moving the events out leaves their emptied shells in the queue, so they are removed here.
    events_.clear();
    return taken;
}

std::optional<std::string> KeptEvents::droppedNote(std::size_t dropped)
{
    if (dropped == 0)
        return std::nullopt;
    if (dropped == 1)
        return "1 older event was dropped; the newest " + std::to_string(limit) + " are kept.";
    return std::to_string(dropped) + " older events were dropped; the newest " + std::to_string(limit) + " are kept.";
}

} // namespace vellumbry
