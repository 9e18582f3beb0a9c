/*
 * Decides which type a scalar text stands for by matching its characters against fixed word lists
 * and number forms; it converts no value. resolvePlain tries the tests in a fixed order and falls
 * back to string, while resolveExplicit compares a whole tag name and doesn't look at the scalar.
 * The small helpers at the top carry the number checks. Nothing here keeps state, so calls may
 * come in any order.
 */
#include "model/YAMLSchema.h"

#include <algorithm>

namespace vellumbry {

namespace {

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

bool isOctalDigit(char c)
{
    return c >= '0' && c <= '7';
}

bool isHexDigit(char c)
{
    return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

bool isOneOf(std::string_view text, std::initializer_list<std::string_view> words)
{
    return std::find(words.begin(), words.end(), text) != words.end();
}

// Consumes characters while the test holds; answers how many.
template <typename Test> std::size_t span(std::string_view text, std::size_t from, Test test)
{
    std::size_t end = from;
    while (end < text.size() && test(text[end]))
        ++end;
    return end - from;
}

bool allOf(std::string_view text, bool (*test)(char))
{
    // The empty text is refused by hand, since all_of accepts an empty range. That is how a lone
    // "+" fails as an integer once its sign is dropped.
    return !text.empty() && std::all_of(text.begin(), text.end(), test);
}

std::string_view dropSign(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return text;
}

}  // namespace

bool YAMLSchema::isBool(std::string_view text)
{
    return isOneOf(text, { "true", "True", "TRUE", "false", "False", "FALSE" });
}

// [-+]?[0-9]+ | 0o[0-7]+ | 0x[0-9a-fA-F]+
bool YAMLSchema::isInt(std::string_view text)
{
    // The prefixed forms take no sign: "-0x1F" passes both branches by and then fails as decimal
    // at its "x".
    if (text.size() > 2 && text[0] == '0' && text[1] == 'o')
        return allOf(text.substr(2), isOctalDigit);
    if (text.size() > 2 && text[0] == '0' && text[1] == 'x')
        return allOf(text.substr(2), isHexDigit);
    return allOf(dropSign(text), isDigit);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)? | [-+]?\.(inf|Inf|INF) | \.(nan|NaN|NAN)
bool YAMLSchema::isFloat(std::string_view text)
{
    if (isOneOf(text, { ".nan", ".NaN", ".NAN" }))
        return true;
    const std::string_view magnitude = dropSign(text);
    if (isOneOf(magnitude, { ".inf", ".Inf", ".INF" }))
        return true;

    std::size_t at = 0;
    const std::size_t integer = span(magnitude, at, isDigit);
    at += integer;
    if (at < magnitude.size() && magnitude[at] == '.') {
        ++at;
        const std::size_t fraction = span(magnitude, at, isDigit);
        // One side of the point may be empty, not both: "5." and ".5" pass, "." fails.
        if (integer == 0 && fraction == 0)
            return false;
        at += fraction;
    } else if (integer == 0) {
        return false;
    }
    if (at < magnitude.size() && (magnitude[at] == 'e' || magnitude[at] == 'E')) {
        ++at;
        if (at < magnitude.size() && (magnitude[at] == '-' || magnitude[at] == '+'))
            ++at;
        const std::size_t exponent = span(magnitude, at, isDigit);
        if (exponent == 0)
            return false;
        at += exponent;
    }
    // The whole text must be used up. In "1.5e3" the position goes 1, 2, 3, 4, 5 and meets the
    // size; "1.5e3x" stops at 5 of 6 and is no float.
    return at == magnitude.size();
}

bool YAMLSchema::isNull(std::string_view text)
{
    return isOneOf(text, { "~", "null", "Null", "NULL", "" });
}

YAMLSchema::Tag YAMLSchema::resolvePlain(std::string_view text)
{
    if (isBool(text))
        return Tag::boolean;
    // Must come before the float test, which accepts "12" as well.
    if (isInt(text))
        return Tag::integer;
    if (isFloat(text))
        return Tag::floating;
    if (isNull(text))
        return Tag::null;
    return Tag::string;
}

YAMLSchema::Tag YAMLSchema::resolveExplicit(std::string_view tag)
{
    if (tag == "tag:yaml.org,2002:bool")
        return Tag::boolean;
    if (tag == "tag:yaml.org,2002:int")
        return Tag::integer;
    if (tag == "tag:yaml.org,2002:float")
        return Tag::floating;
    if (tag == "tag:yaml.org,2002:null")
        return Tag::null;
    return Tag::string;
}

}  // namespace vellumbry
