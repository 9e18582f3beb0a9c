#pragma once

#include "model/RequestRows.h"
#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vellumbry {

// A named set of variables of a collection.
struct APIEnvironment {
    // The file name inside the collection's environments folder, extension included ("Staging.yml").
    std::string id;
    std::string name;
    std::optional<std::string> color;  // exactly as stored in the file
    std::vector<Variable> variables;
    std::optional<Tree> source;  // the environment file's parsed content as read

    APIEnvironment() = default;
    // An empty id becomes the file name the app gives `name` (FileNames::safeStem) followed by ".yml".
    APIEnvironment(std::string id, std::string name, std::optional<std::string> color = std::nullopt,
        std::vector<Variable> variables = {});

    friend bool operator==(const APIEnvironment& a, const APIEnvironment& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::APIEnvironment> {
    std::size_t operator()(const vellumbry::APIEnvironment& value) const { return value.hash(); }
};
