// The value side of JSONOut: the cases and the fixed pretty layout of the files we write.

#include "model/JSONOut.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace vellumbry {

namespace {

void appendNumber(std::string& out, double number)
{
    // Must come before the cast below: converting NaN or an infinity to an integer is undefined.
    if (!std::isfinite(number)) {
        out += "null";
        return;
    }
    // Below 10^15 a whole double fits std::int64_t exactly, so 3.0 prints as 3; 0.5 and 1e15
    // itself go on to to_chars.
    if (number == std::trunc(number) && std::fabs(number) < 1e15) {
        out += std::to_string(static_cast<std::int64_t>(number));  // minus zero prints 0
        return;
    }
    // The shortest form of a double takes at most 24 characters, so 32 are enough and the error
    // code needs no look.
    char buffer[32];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
    out.append(buffer, result.ptr);
}

// The level must not be negative: the cast would turn it into an enormous count.
void appendIndent(std::string& out, int level)
{
    out.append(static_cast<std::size_t>(2 * level), ' ');
}

}  // namespace

// The type assigned selects the variant's alternative, and kind() is that alternative's index, so
// the order of the variant's types and of Kind must stay the same.
JSONOut JSONOut::s(std::string text)
{
    JSONOut out;
    out.value_ = std::move(text);
    return out;
}

JSONOut JSONOut::n(double number)
{
    JSONOut out;
    out.value_ = number;
    return out;
}

JSONOut JSONOut::b(bool value)
{
    JSONOut out;
    out.value_ = value;
    return out;
}

JSONOut JSONOut::a(std::vector<JSONOut> elements)
{
    JSONOut out;
    out.value_ = std::move(elements);
    return out;
}

JSONOut JSONOut::o(std::vector<Pair> pairs)
{
    JSONOut out;
    out.value_ = std::move(pairs);
    return out;
}

// The level does not indent the first line, which the caller has already placed; it applies to the
// lines after it.
std::string JSONOut::pretty(int level) const
{
    std::string out;
    appendPretty(out, level);
    return out;
}

// Recurses one level deeper for each nested value. An array holding 1 at level 1 prints "[", then
// 1 after four spaces, then "]" after two.
void JSONOut::appendPretty(std::string& out, int level) const
{
    switch (kind()) {
    case Kind::s:
        appendEscaped(out, std::get<std::string>(value_));
        return;
    case Kind::n:
        appendNumber(out, std::get<double>(value_));
        return;
    case Kind::b:
        out += std::get<bool>(value_) ? "true" : "false";
        return;
    case Kind::a: {
        const auto& elements = std::get<std::vector<JSONOut>>(value_);
        if (elements.empty()) {
            out += "[]";
            return;
        }
        out += "[\n";
        for (std::size_t index = 0; index < elements.size(); ++index) {
            // Writing the separator before each element but the first leaves no trailing comma,
            // which JSON forbids.
            if (index > 0)
                out += ",\n";
            appendIndent(out, level + 1);
            elements[index].appendPretty(out, level + 1);
        }
        out += "\n";
        appendIndent(out, level);
        out += "]";
        return;
    }
    case Kind::o: {
        const auto& pairs = std::get<std::vector<Pair>>(value_);
        if (pairs.empty()) {
            out += "{}";
            return;
        }
        out += "{\n";
        for (std::size_t index = 0; index < pairs.size(); ++index) {
            if (index > 0)
                out += ",\n";
            appendIndent(out, level + 1);
            appendEscaped(out, pairs[index].key);
            out += ": ";
            // The value starts on its key's line, and level + 1 puts a nested closing bracket
            // directly under that key.
            pairs[index].value.appendPretty(out, level + 1);
        }
        out += "\n";
        appendIndent(out, level);
        out += "}";
        return;
    }
    }
}

}  // namespace vellumbry
