#pragma once

#include <QString>

#include <optional>

namespace vellumbry::app {

// Where the caret goes in a GraphQL query that is one operation with nothing between its braces
// yet, as a new request's "query {\n  \n}": on the indented line inside the braces, so that what
// is typed becomes the operation's selection. None for any other text.
std::optional<int> emptyOperationCaret(const QString& query);

} // namespace vellumbry::app
