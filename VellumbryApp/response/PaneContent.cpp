/*
 * Picks the pane's content with running tested first: a response or error already set stays hidden
 * until the run ends.
 */
#include "response/PaneContent.h"

#include "RunState.h"

namespace vellumbry::app {

PaneContent paneContent(const RunState& state)
{
    if (state.running)
        return state.liveEvents.empty() ? PaneContent::sending : PaneContent::streaming;
    if (state.response)
        return PaneContent::response;
    if (state.error)
        return PaneContent::error;
    return PaneContent::empty;
}

} // namespace vellumbry::app
