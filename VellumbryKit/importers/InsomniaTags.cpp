/*
 * Scans text for template openers, hands the trimmed inside of each closed pair to a variable or
 * tag converter, and puts the answer in its place. A converter that gives nothing leaves the
 * source text standing and raises the tally's count. Both converters look at the inner text alone
 * and keep no state.
 */
#include "importers/InsomniaTags.h"

#include "building/TextRules.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <vector>

namespace vellumbry::Insomnia {

namespace {

// Letters, numbers and combining marks of any script pass, so an accent stored as a separate mark
// is accepted too. Spaces, pipes and parentheses fail, which is what keeps {{ a | upper }} from
// being taken for a variable.
bool isPlainSegmentCharacter(UChar32 c)
{
    if (c == '_' || c == '-' || c == '$')
        return true;
    const std::uint32_t mask = U_GET_GC_MASK(c);
    return (mask & (U_GC_L_MASK | U_GC_N_MASK | U_GC_M_MASK)) != 0;
}

bool isPlainSegment(std::string_view segment)
{
    if (segment.empty())
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(segment.data());
    const auto length = static_cast<std::int32_t>(segment.size());
    std::int32_t offset = 0;
    while (offset < length) {
        UChar32 c = 0;
        // U8_NEXT moves the offset past one code point and sets c negative for malformed UTF-8, so
        // such a segment is refused.
        U8_NEXT(bytes, offset, length, c);
        if (c < 0 || !isPlainSegmentCharacter(c))
            return false;
    }
    return true;
}

std::string_view trimmedOf(std::string_view text, std::string_view characters)
{
    const std::size_t start = text.find_first_not_of(characters);
    if (start == std::string_view::npos)
        return {};
    const std::size_t end = text.find_last_not_of(characters);
    return text.substr(start, end - start + 1);
}

} // namespace

std::optional<std::string> variablePath(std::string_view inner)
{
    // After "_." the name follows directly; after "_[" the bracket must stay, since the loop below
    // recognises a quoted segment by it. A path with neither prefix is read as it stands.
    if (inner.starts_with("_."))
        inner.remove_prefix(2);
    else if (inner.starts_with("_["))
        inner.remove_prefix(1);

    std::vector<std::string_view> segments;
    while (!inner.empty()) {
        if (inner.front() == '[') {
            // The first "]" ends the segment, so a quoted key that holds one, such as _['a]b'],
            // fails the quote test and the reference is refused.
            const std::size_t close = inner.find(']');
            if (close == std::string_view::npos)
                return std::nullopt;
            const std::string_view content = text::trimWhitespace(inner.substr(1, close - 1));
            // The length test keeps a single quote character from serving as both opening and
            // closing quote.
            if (content.size() < 2 || (content.front() != '\'' && content.front() != '"')
                || content.back() != content.front())
                return std::nullopt;
            segments.push_back(content.substr(1, content.size() - 2));
            inner.remove_prefix(close + 1);
            if (inner.starts_with('.'))
                inner.remove_prefix(1);
            continue;
        }
        // Without a further "." or "[" the search gives npos, and the minimum turns that into the
        // end of the text. In "a..b" the second segment is empty and the path is refused, while a
        // trailing dot is accepted.
        const std::size_t end = std::min(inner.find_first_of(".["), inner.size());
        const std::string_view segment = inner.substr(0, end);
        if (!isPlainSegment(segment))
            return std::nullopt;
        segments.push_back(segment);
        inner.remove_prefix(end);
        if (inner.starts_with('.'))
            inner.remove_prefix(1);
    }
    if (segments.empty())
        return std::nullopt;
    std::string path;
    for (const std::string_view segment : segments) {
        if (!path.empty())
            path += '.';
        path += segment;
    }
    return path;
}

std::optional<std::string> convertTag(std::string_view inner)
{
    const std::size_t space = inner.find(' ');
    const std::string_view name = inner.substr(0, space);
    // For now 'iso-8601', '' this trim leaves iso-8601', with the inner quote and comma. Cutting
    // at the comma and trimming again below gives iso-8601.
    const std::string_view argument
        = space == std::string_view::npos ? std::string_view() : trimmedOf(inner.substr(space + 1), " '\"");
    if (name == "uuid")
        return "{{$randomUUID}}";
    if (name != "now")
        return std::nullopt;
    // Insomnia writes the now tag with its format and a custom pattern ('iso-8601', ''); the
    // pattern only counts for the custom format, so the first argument alone decides.
    const std::string_view format = trimmedOf(argument.substr(0, argument.find(',')), " '\"");
    if (format.empty() || format == "iso-8601")
        return "{{$isoTimestamp}}";
    if (format == "unix")
        return "{{$timestamp}}";
    return std::nullopt;
}

std::string convertTemplates(std::string_view text, Tally& tally)
{
    if (text.find("{{") == std::string_view::npos && text.find("{%") == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size());
    std::string_view rest = text;
    while (true) {
        const std::size_t variable = rest.find("{{");
        const std::size_t tag = rest.find("{%");
        // npos is the largest value, so the minimum is the nearer opener, or npos when neither is
        // left.
        const std::size_t open = std::min(variable, tag);
        if (open == std::string_view::npos) {
            out += rest;
            return out;
        }
        const bool isVariable = open == variable;
        out += rest.substr(0, open);
        const std::size_t close = rest.find(isVariable ? "}}" : "%}", open + 2);
        if (close == std::string_view::npos) {
            out += rest.substr(open);
            return out;
        }
        const std::string_view inner = text::trimWhitespace(rest.substr(open + 2, close - open - 2));
        std::optional<std::string> replacement = isVariable ? variablePath(inner) : convertTag(inner);
        // The path comes back bare and is wrapped again, so {{ _.name }} becomes {{name}} and a
        // plain {{name}} stays the same.
        if (replacement && isVariable)
            replacement = "{{" + *replacement + "}}";
        if (replacement) {
            out += *replacement;
        } else {
            // Copies the pair with its delimiters; a refused {{ }} reference counts here just like
            // a refused tag.
            out += rest.substr(open, close + 2 - open);
            ++tally.templateTagCount;
        }
        // Continues behind the closer, so replaced text is never scanned again and each round
        // shortens the rest.
        rest.remove_prefix(close + 2);
    }
}

} // namespace vellumbry::Insomnia
