/*
 * Builds, reads, edits, compares and hashes the in-memory document value. Each factory puts one
 * alternative into value_, and the other methods either branch on kind() or ask for a pointer that
 * is null when another kind is held. Numbers stay text until doubleValue sends them through
 * readDouble, and intValue rounds that result. Equality and hashing both recurse through arrays
 * and pairs and must stay in step, so that equal trees hash alike.
 */
#include "model/Tree.h"

#include "base/UnicodeText.h"

#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <locale.h>

namespace vellumbry {

namespace {

// Mixes one more hash into a running one. The seed and the value are treated differently, so the
// result depends on the order of the calls, as element order does in operator==.
std::size_t combine(std::size_t seed, std::size_t value)
{
    return seed ^ (value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

locale_t cLocale()
{
    // Made once and never freed: a process-wide constant, thread-safe by the static's init.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

}  // namespace

std::optional<double> readDouble(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // strtod skips leading white space by itself, so such texts have to be turned away before the
    // call.
    switch (text.front()) {
    case '\0':
    case '\t':
    case '\n':
    case '\v':
    case '\f':
    case '\r':
    case ' ':
        return std::nullopt;
    default:
        break;
    }
    const std::string copy(text);  // strtod needs a terminated text
    char* end = nullptr;
    // The fixed locale keeps the decimal point a dot whatever the process locale is. For "1.5x"
    // end stops at the x, short of the full size, and the text is refused; a NUL inside the text
    // stops it early in the same way. An overflowing text such as "1e999" gives infinity, not
    // nullopt.
    const double value = strtod_l(copy.c_str(), &end, cLocale());
    if (end != copy.c_str() + copy.size())
        return std::nullopt;
    return value;
}

Tree Tree::boolean(bool value)
{
    Tree tree;
    tree.value_ = value;
    return tree;
}

Tree Tree::number(std::string text)
{
    Tree tree;
    // The Number wrapper is what tells a numeric literal from a string, since both hold a
    // std::string. The text is not checked here.
    tree.value_ = Number { std::move(text) };
    return tree;
}

Tree Tree::string(std::string text)
{
    Tree tree;
    tree.value_ = std::move(text);
    return tree;
}

Tree Tree::array(Array elements)
{
    Tree tree;
    tree.value_ = std::move(elements);
    return tree;
}

Tree Tree::object(Object pairs)
{
    Tree tree;
    tree.value_ = std::move(pairs);
    return tree;
}

Tree Tree::objectCompacting(std::vector<std::pair<std::string, std::optional<Tree>>> compacting)
{
    Object pairs;
    pairs.reserve(compacting.size());
    for (auto& [key, value] : compacting) {
        // Only a missing value drops the pair; a value that is present but null is kept as a null
        // member.
        if (value)
            pairs.push_back(Pair { std::move(key), std::move(*value) });
    }
    return object(std::move(pairs));
}

Tree::Tree(std::int64_t integer) : value_(Number { std::to_string(integer) }) { }

const Tree* Tree::operator[](std::string_view key) const
{
    const Object* members = pairs();
    if (!members)
        return nullptr;
    for (const Pair& pair : *members) {
        if (textEquals(pair.key, key))
            return &pair.value;
    }
    return nullptr;
}

Tree* Tree::operator[](std::string_view key)
{
    // Reuses the const lookup. Casting const away is allowed because this overload runs on a
    // non-const tree. The pointer goes stale once the member list grows or shrinks.
    return const_cast<Tree*>(std::as_const(*this)[key]);
}

void Tree::setValue(std::optional<Tree> value, std::string_view key)
{
    Object* members = pairs();
    if (!members)
        return;
    for (auto it = members->begin(); it != members->end(); ++it) {
        if (!textEquals(it->key, key))
            continue;
        if (value)
            it->value = std::move(*value);
        else
            members->erase(it);
        // Stops at the first match, which also matters because erase has invalidated the iterator.
        // With duplicate keys, removing the first "a" leaves the second, and the next lookup of
        // "a" finds that one.
        return;
    }
    if (value)
        members->push_back(Pair { std::string(key), std::move(*value) });
}

std::optional<std::string> Tree::scalarText() const
{
    switch (kind()) {
    case Kind::boolean:
        return std::get<bool>(value_) ? "true" : "false";
    case Kind::number:
        return std::get<Number>(value_).text;
    case Kind::string:
        return std::get<std::string>(value_);
    default:
        return std::nullopt;
    }
}

const std::string* Tree::stringValue() const
{
    return std::get_if<std::string>(&value_);
}

const std::string* Tree::numberLiteral() const
{
    const Number* number = std::get_if<Number>(&value_);
    return number ? &number->text : nullptr;
}

std::optional<bool> Tree::boolValue() const
{
    if (const bool* value = std::get_if<bool>(&value_))
        return *value;
    const std::string* text = stringValue();
    // "false" is the longest accepted word with five characters, so longer strings are refused
    // before being lowered. Case is ignored for ASCII letters: "TRUE" gives true, while "yes"
    // gives nullopt.
    if (!text || text->size() > 5)
        return std::nullopt;
    std::string lower;
    for (const char c : *text)
        lower.push_back(static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c));
    if (lower == "true")
        return true;
    if (lower == "false")
        return false;
    return std::nullopt;
}

std::optional<double> Tree::doubleValue() const
{
    if (const std::string* text = numberLiteral()) {
        std::string digits;
        digits.reserve(text->size());
        // Underscores are dropped from number literals only, so the number 1_000 reads as 1000. A
        // string "1_000" goes to readDouble as it is and gives nullopt, since strtod stops at the
        // underscore.
        for (const char c : *text) {
            if (c != '_')
                digits.push_back(c);
        }
        return readDouble(digits);
    }
    if (const std::string* text = stringValue())
        return readDouble(*text);
    return std::nullopt;
}

std::optional<std::int64_t> Tree::intValue() const
{
    const std::optional<double> value = doubleValue();
    if (!value || !std::isfinite(*value))
        return std::nullopt;
    // 2.5 becomes 3 and -2.5 becomes -3. The range test must come before the cast, because casting
    // a double that doesn't fit is undefined behaviour.
    const double rounded = std::round(*value);  // halves away from zero
    // 2^63 is exactly representable; anything at or above it does not fit.
    if (rounded >= 9223372036854775808.0 || rounded < -9223372036854775808.0)
        return std::nullopt;
    return static_cast<std::int64_t>(rounded);
}

const Tree::Array* Tree::arrayValue() const
{
    return std::get_if<Array>(&value_);
}

Tree::Array* Tree::arrayValue()
{
    return std::get_if<Array>(&value_);
}

const Tree::Object* Tree::pairs() const
{
    return std::get_if<Object>(&value_);
}

Tree::Object* Tree::pairs()
{
    return std::get_if<Object>(&value_);
}

std::string Tree::numberText(double value)
{
    // 3.0 gives "3" and negative zero gives "0". The limit of 1e15 also keeps the cast well inside
    // the range of int64.
    if (std::isfinite(value) && value == std::round(value) && std::fabs(value) < 1e15)
        return std::to_string(static_cast<std::int64_t>(value));
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // to_chars writes no terminating NUL, so the string is cut at result.ptr. The value 1e15
    // itself comes through here and gives "1e+15".
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

bool operator==(const Tree& a, const Tree& b)
{
    // Has to come first: std::get below throws when the tree holds another alternative than the
    // one asked for. It also keeps the number 1 and the string "1" unequal.
    if (a.kind() != b.kind())
        return false;
    switch (a.kind()) {
    case Tree::Kind::boolean:
        return std::get<bool>(a.value_) == std::get<bool>(b.value_);
    case Tree::Kind::number:
        // Numbers are compared by their literals, not by numeric value.
        return textEquals(std::get<Tree::Number>(a.value_).text, std::get<Tree::Number>(b.value_).text);
    case Tree::Kind::string:
        return textEquals(std::get<std::string>(a.value_), std::get<std::string>(b.value_));
    case Tree::Kind::array:
        return std::get<Tree::Array>(a.value_) == std::get<Tree::Array>(b.value_);
    case Tree::Kind::object:
        return std::get<Tree::Object>(a.value_) == std::get<Tree::Object>(b.value_);
    case Tree::Kind::null:
        return true;
    }
    return false;
}

std::size_t Tree::hash() const
{
    // Every kind but null starts from its own small tag, so a number and a string with the same
    // text begin from different seeds. The texts go through textHash, which has to agree with the
    // textEquals used in operator==.
    switch (kind()) {
    case Kind::null:
        return 0;
    case Kind::boolean:
        return combine(1, std::get<bool>(value_) ? 1 : 0);
    case Kind::number:
        return combine(2, textHash(std::get<Number>(value_).text));
    case Kind::string:
        return combine(3, textHash(std::get<std::string>(value_)));
    case Kind::array: {
        const Array& elements = std::get<Array>(value_);
        std::size_t seed = combine(4, elements.size());
        for (const Tree& element : elements)
            seed = combine(seed, element.hash());
        return seed;
    }
    case Kind::object: {
        const Object& members = std::get<Object>(value_);
        // Members are mixed in document order, so objects with the same pairs in another order are
        // unequal and usually hash differently.
        std::size_t seed = combine(5, members.size());
        for (const Pair& pair : members)
            seed = combine(seed, pair.hash());
        return seed;
    }
    }
    return 0;
}

bool operator==(const Tree::Pair& a, const Tree::Pair& b)
{
    return textEquals(a.key, b.key) && a.value == b.value;
}

std::size_t Tree::Pair::hash() const
{
    return combine(textHash(key), value.hash());
}

}  // namespace vellumbry
