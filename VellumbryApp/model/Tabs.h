#pragma once

namespace vellumbry::app {

// The tabs of the request editor; which of them a request shows depends on its kind.
enum class RequestTab { params, body, query, variables, messages, call, server, headers, auth, vars, script, tests, docs, settings };

// The tabs of the response side; which of them are offered depends on what came back.
enum class ResponseTab { body, events, headers, timing, tests, console };

}  // namespace vellumbry::app
