#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <string>
#include <vector>

namespace vellumbry {

// The script texts of a request, folder or collection.
struct Scripts {
    std::string beforeRequest;
    std::string afterResponse;
    std::string tests;
    // Script entries of other kinds read from a collection file, kept whole and in order so
    // that writing gives them back.
    std::vector<Tree> other;

    // True when the three texts hold nothing but white space; `other` is not looked at.
    bool isBlank() const;

    Tree toJSON() const;
    static Scripts fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const Scripts& a, const Scripts& b);
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::Scripts> {
    std::size_t operator()(const vellumbry::Scripts& value) const { return value.hash(); }
};
