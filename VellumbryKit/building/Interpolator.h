#pragma once

#include "building/DynamicValues.h"
#include "model/RequestRows.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The values a {{name}} can take for one send, in layers: the first layer that holds a name
// gives its value.
struct VariableScope {
    using Layer = std::map<std::string, std::string, std::less<>>;

    std::vector<Layer> layers;

    // The enabled, named variables; a later one of the same name wins.
    static Layer values(const std::vector<Variable>& variables);

    const std::string* lookup(std::string_view name) const;
    // Every name of every layer with the value lookup gives.
    Layer flattened() const;

    friend bool operator==(const VariableScope&, const VariableScope&) = default;
};

// Replaces {{name}} references by their values. A reference runs from "{{" to the first "}}"
// after it; its name is trimmed of horizontal white space and compared exactly. Values are
// resolved again, at most six levels deep.
class Interpolator {
public:
    // How much longer than its input one resolved text may grow.
    static constexpr std::size_t maxExpansion = 16 * 1024 * 1024;
    static constexpr std::array<std::string_view, 5> dynamicNames {
        "$timestamp", "$isoTimestamp", "$randomUUID", "$guid", "$randomInt"
    };

    Interpolator(VariableScope scope, DynamicValues dynamic);

    const VariableScope& scope() const { return scope_; }
    const DynamicValues& dynamic() const { return dynamic_; }

    // Unknown references stay as written. Throws BuildError (expansionTooLarge) when the result
    // would grow by more than maxExpansion.
    std::string resolve(std::string_view text, int depth = 0) const;
    // The same, after appending the text's unresolved names that `unresolved` lacks, in order.
    std::string resolve(std::string_view text, std::vector<std::string>& unresolved) const;
    // A fresh value for one of the dynamic names; none for any other name.
    std::optional<std::string> dynamicValue(std::string_view name) const;
    std::vector<std::string> unresolvedNames(std::string_view text) const;

    // The non-empty names referenced in the text, each once, in order of first appearance.
    static std::vector<std::string> names(std::string_view text);
    // True for a text that, trimmed of spaces and tabs, is exactly one reference.
    static bool isSoleReference(std::string_view text);
    static bool isDynamicName(std::string_view name);

private:
    void resolveInto(std::string& out, std::string_view text, int depth, std::size_t limit,
        std::string_view outerName) const;

    VariableScope scope_;
    DynamicValues dynamic_;
};

// "2024-05-01T09:30:00.250Z": ISO 8601 internet date-time in UTC with milliseconds.
std::string isoTimestamp(std::chrono::system_clock::time_point time);

}  // namespace vellumbry
