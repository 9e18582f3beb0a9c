#pragma once

namespace vellumbry::app {

class RunState;

// What the response side of an HTTP or GraphQL request shows, by the first rule that holds: a
// send without events yet, a stream that is arriving, the response, the reason there is none,
// or the prompt to send.
enum class PaneContent { sending, streaming, response, error, empty };

PaneContent paneContent(const RunState& state);

} // namespace vellumbry::app
