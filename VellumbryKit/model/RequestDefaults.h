#pragma once

#include "model/Auth.h"
#include "model/RequestRows.h"
#include "model/Scripts.h"
#include "model/Tree.h"

#include <cstddef>
#include <vector>

namespace vellumbry {

// What a collection or folder gives the requests inside it. The empty defaults have auth mode
// none (a new request's own auth is inherit).
struct RequestDefaults {
    std::vector<KeyValue> headers;
    Auth auth = Auth::none();
    std::vector<Variable> variables;
    Scripts scripts;

    // No headers, auth mode none, no variables and blank scripts.
    bool isEmpty() const;

    // Every key is written and every key is required when read.
    Tree toJSON() const;
    static RequestDefaults fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const RequestDefaults& a, const RequestDefaults& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::RequestDefaults> {
    std::size_t operator()(const vellumbry::RequestDefaults& value) const { return value.hash(); }
};
