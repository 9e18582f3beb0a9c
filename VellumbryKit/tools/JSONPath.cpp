/*
 * Turns a path into key and index segments and walks them down a tree, one step per segment.
 * Parsing reports no errors: odd input still becomes segments, and a segment that does not fit the
 * value it meets ends the walk with nullptr. The pointer handed back leads into the caller's tree,
 * so it is good only while that tree lives unchanged. The text functions then turn a reached
 * string or number into plain text.
 */
#include "tools/JSONPath.h"

#include "tools/RateLimit.h"

#include <algorithm>
#include <array>

namespace vellumbry {

namespace {

// The Unicode space separators (general category Zs) and the horizontal tab, in UTF-8.
constexpr std::array<std::string_view, 18> blanks { "\t", " ", "\xC2\xA0", "\xE1\x9A\x80", "\xE2\x80\x80",
    "\xE2\x80\x81", "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86", "\xE2\x80\x87",
    "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80" };

std::string_view trimmedBlanks(std::string_view text)
{
    // Removing one blank can bare another that comes earlier in the list, so passes repeat until
    // one removes nothing.
    for (bool trimmed = true; trimmed && !text.empty();) {
        trimmed = false;
        for (const std::string_view blank : blanks) {
            if (text.starts_with(blank)) {
                text.remove_prefix(blank.size());
                trimmed = true;
            }
            if (text.ends_with(blank)) {
                text.remove_suffix(blank.size());
                trimmed = true;
            }
        }
    }
    return text;
}

void endKey(std::string& pending, std::vector<JSONPath::Segment>& segments)
{
    // Nothing pending adds no segment, so the dot after a bracket, a leading dot or a doubled dot
    // makes no empty key.
    if (!pending.empty())
        segments.emplace_back(JSONPath::Key { std::move(pending) });
    pending.clear();
}

JSONPath::Segment bracketSegment(std::string_view inside)
{
    const std::string_view trimmed = trimmedBlanks(inside);
    // Text that reads as an integer is an index; everything else is a key.
    if (const std::optional<std::int64_t> index = RateLimit::integer(trimmed))
        return JSONPath::Index { *index };
    // Quotes are stripped from both ends, so 'next-cursor' gives next-cursor. Empty brackets, or
    // only quotes in them, give a key with an empty name, unlike an empty stretch between dots.
    const std::size_t first = trimmed.find_first_not_of("\"'");
    if (first == std::string_view::npos)
        return JSONPath::Key {};
    return JSONPath::Key { std::string(trimmed.substr(first, trimmed.find_last_not_of("\"'") - first + 1)) };
}

const Tree* step(const Tree& current, const JSONPath::Segment& segment)
{
    if (const auto* index = std::get_if<JSONPath::Index>(&segment)) {
        const Tree::Array* elements = current.arrayValue();
        if (!elements)
            return nullptr;
        const auto count = static_cast<std::int64_t>(elements->size());
        // With three elements, -1 becomes 2 and reaches the last, while -4 becomes -1 and reaches
        // nothing.
        std::int64_t position = index->position;
        if (position < 0)
            position += count;
        if (position < 0 || position >= count)
            return nullptr;
        return &(*elements)[static_cast<std::size_t>(position)];
    }
    const Tree::Object* members = current.pairs();
    if (!members)
        return nullptr;
    const std::string& name = std::get<JSONPath::Key>(segment).name;
    // With duplicate keys the first member wins.
    const auto found
        = std::find_if(members->begin(), members->end(), [&](const Tree::Pair& pair) { return pair.key == name; });
    return found == members->end() ? nullptr : &found->value;
}

} // namespace

std::vector<JSONPath::Segment> JSONPath::parse(std::string_view path)
{
    std::string_view text = trimmedBlanks(path);
    if (text.starts_with('$'))
        text.remove_prefix(1);
    std::vector<Segment> segments;
    std::string pending;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            endKey(pending, segments);
            continue;
        }
        if (c == '[') {
            const std::size_t close = text.find(']', i + 1);
            // Without a closing bracket the '[' falls through and becomes an ordinary character of
            // the key.
            if (close != std::string_view::npos) {
                endKey(pending, segments);
                segments.push_back(bracketSegment(text.substr(i + 1, close - i - 1)));
                // Jumps to the bracket's end, so dots inside it do not split the key.
                i = close;
                continue;
            }
        }
        pending.push_back(c);
    }
    endKey(pending, segments);
    return segments;
}

const Tree* JSONPath::value(const Tree& root, std::string_view path)
{
    const Tree* current = &root;
    for (const Segment& segment : parse(path)) {
        current = step(*current, segment);
        if (!current)
            return nullptr;
    }
    return current->isNull() ? nullptr : current;
}

std::optional<std::string> JSONPath::text(const Tree* value)
{
    if (!value)
        return std::nullopt;
    if (const std::string* string = value->stringValue())
        return *string;
    if (value->kind() == Tree::Kind::number)
        return numberText(*value);
    return std::nullopt;
}

std::string JSONPath::numberText(const Tree& number)
{
    const std::string* literal = number.numberLiteral();
    if (!literal)
        return {};
    // The check for an empty literal must come first, as front() needs a character. Digits with an
    // optional minus bypass double, which cannot hold every integer above 2^53: 9007199254740993
    // would turn into 9007199254740992.
    const bool integerLiteral = !literal->empty()
        && std::all_of(literal->begin() + (literal->front() == '-' ? 1 : 0), literal->end(),
            [](char c) { return c >= '0' && c <= '9'; });
    if (integerLiteral)
        return *literal;
    // Literals with a fraction or exponent, such as 1e3, go through double; one that gives no
    // double stays as written.
    const std::optional<double> value = number.doubleValue();
    return value ? Tree::numberText(*value) : *literal;
}

} // namespace vellumbry
