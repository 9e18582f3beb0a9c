/*
 * Gives a header its hash and JSON form, and compares header names. The hash, like operator==,
 * counts case, so "Accept" and "accept" are different headers there though headerNameEquals calls
 * their names equal.
 */
#include "building/Header.h"

#include <algorithm>
#include <functional>

namespace vellumbry {

std::size_t Header::hash() const
{
    const std::size_t first = std::hash<std::string> {}(name);
    // Mixing in shifted copies of the first hash makes the order count; a plain XOR would give 0
    // whenever name and value are the same text.
    return first ^ (std::hash<std::string> {}(value) + 0x9e3779b97f4a7c15ULL + (first << 6) + (first >> 2));
}

Tree Header::json() const
{
    return Tree::object({ { "name", Tree::string(name) }, { "value", Tree::string(value) } });
}

Header Header::fromJSON(const Tree& tree)
{
    const auto text = [&](std::string_view key) {
        const Tree* member = tree[key];
        const std::string* string = member ? member->stringValue() : nullptr;
        if (!string)
            throw ParseError("A header needs the text member “" + std::string(key) + "”.");
        return *string;
    };
    return Header { text("name"), text("value") };
}

bool headerNameEquals(std::string_view a, std::string_view b)
{
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [&](char x, char y) { return lower(x) == lower(y); });
}

}  // namespace vellumbry
