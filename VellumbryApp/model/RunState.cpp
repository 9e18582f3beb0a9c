/*
 * A send gets its token from begin() and hands it back with each streamed event, so events of an
 * earlier send fail the comparison. begin() leaves response as it was.
 */
#include "RunState.h"

namespace vellumbry::app {

UUID RunState::begin()
{
    token = UUID::random();
    running = true;
    stopped = false;
    error.reset();
    liveEvents.clear();
    tests.clear();
    logs.clear();
    scriptErrors.clear();
    localNetworkBlocked = false;
    unreadableFile.reset();
    emit changed();
    return token;
}

bool RunState::appendEvent(const UUID& sendToken, SSEEvent event)
{
    if (sendToken != token)
        return false;
    liveEvents.add(std::move(event));
    emit changed();
    return true;
}

}  // namespace vellumbry::app
