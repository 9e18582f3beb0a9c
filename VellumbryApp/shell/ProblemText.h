#pragma once

#include <optional>
#include <string>

namespace vellumbry::app {

// What the detail area says of a file that did not read, from its problem line
// ("Orders.yml: unresolved merge conflict (<<<<<<< at line 8)"): the file, the line the reader
// stopped at when it says, and why.
struct ProblemText {
    std::string file;
    std::optional<int> line;
    std::string reason;

    // "Line 8: unresolved merge conflict (<<<<<<< at line 8). Vellumbry reads the file again as
    // soon as it changes."
    std::string description() const;

    friend bool operator==(const ProblemText&, const ProblemText&) = default;
};

ProblemText problemText(const std::string& problem);

} // namespace vellumbry::app
