#pragma once

namespace vellumbry::app {

// Which "Go to URL" request a URL bar has answered, shared by the URL bars of one window. The
// model raises its focus counter when a new, duplicated or linked request is selected, which
// may be before that request's screen exists; the next URL bar on screen then sees a count it
// has not answered yet and takes the focus.
struct URLFocus {
    int answered = 0;
};

} // namespace vellumbry::app
