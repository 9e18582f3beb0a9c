#pragma once

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace vellumbry {

// Our JSON output. The string escaper is shared by every writer of JSON text in the system
// (the value tree's writer, the pretty-printer, the request builder, the manifest writer), so
// the same text always gives the same literal.
//
// A JSONOut value is one JSON value built for writing (the bundle manifest): objects keep their
// pairs in the order added, duplicates included, and print with one fixed layout, so the same
// value always gives the same bytes.
class JSONOut {
public:
    struct Pair;
    enum class Kind { s, n, b, a, o };

    JSONOut() = default;  // the empty string
    static JSONOut s(std::string text);
    static JSONOut n(double number);
    static JSONOut b(bool value);
    static JSONOut a(std::vector<JSONOut> elements);
    static JSONOut o(std::vector<Pair> pairs);

    Kind kind() const { return static_cast<Kind>(value_.index()); }

    // Two-space indentation from `level`; "key": value; empty arrays and objects as [] and {}.
    // Whole numbers below 10^15 print without a fraction, others in their shortest form that
    // reads back the same; a number JSON can't hold (infinite, NaN) prints as null.
    std::string pretty(int level = 0) const;
    void appendPretty(std::string& out, int level) const;

    // Equal when they print the same.
    friend bool operator==(const JSONOut& a, const JSONOut& b) { return a.pretty() == b.pretty(); }

    // The JSON string literal of a text, quotes included: quotation mark and backslash
    // escaped, \n \r \t for line feed, carriage return and tab, \u00xx (lower-case) for the
    // other controls below U+0020, everything else (slash, U+007F, U+2028, non-ASCII) as is.
    // Ill-formed UTF-8 in the text is written as U+FFFD, so the literal is always valid UTF-8.
    static std::string escape(std::string_view text);
    // The same literal, appended to `out`.
    static void appendEscaped(std::string& out, std::string_view text);

private:
    std::variant<std::string, double, bool, std::vector<JSONOut>, std::vector<Pair>> value_;
};

struct JSONOut::Pair {
    std::string key;
    JSONOut value;
};

}  // namespace vellumbry
