#pragma once

#include "base/UUID.h"
#include "model/Tree.h"

#include <cstddef>
#include <string>

namespace vellumbry {

// A code-free test of a request, such as "res.status eq 200". Like the other rows, its `id` is
// left out of equality and hashing.
struct Assertion {
    UUID id = UUID::random();
    std::string expression;  // evaluated over the response by the test runner
    std::string op;
    std::string value;
    bool enabled = true;

    Assertion() = default;
    Assertion(std::string expression, std::string op, std::string value, bool enabled = true);

    Tree toJSON() const;
    static Assertion fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const Assertion& a, const Assertion& b);
    std::size_t hash() const;  // expression, op
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::Assertion> {
    std::size_t operator()(const vellumbry::Assertion& row) const { return row.hash(); }
};
