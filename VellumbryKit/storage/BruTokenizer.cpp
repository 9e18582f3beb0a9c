/*
 * Cuts .bru text into named blocks and reads a block's lines as plain text, key and value rows, or
 * list items. The usual path starts at blocks(), whose result is searched by name, and the block
 * found goes to the reader that suits its content. Rows and list items carry the annotations
 * written above them, which description() and dataType() then interpret. Values can span lines, so
 * the helpers share the caller's line index and leave it on the first line they did not use.
 * Syntax errors are not reported: a row without a colon is passed over, and an unclosed block runs
 * to the end of the text.
 */
#include "storage/BruTokenizer.h"

#include <algorithm>
#include <optional>

namespace vellumbry::Bru {

namespace {

// The length of the white space character (Unicode Zs or a tab) at the front of the text, or 0.
std::size_t leadingSpaceLength(std::string_view text)
{
    if (text.empty())
        return 0;
    // Plain char may be signed, in which case 0xC2 would compare as a negative number; the cast
    // keeps the byte comparisons below correct.
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    if (text[0] == ' ' || text[0] == '\t')
        return 1;
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0)  // U+00A0
        return 2;
    if (text.size() < 3)
        return 0;
    // The three UTF-8 bytes are packed as they stand, not decoded, so the constants below are
    // encoded forms: U+3000 is stored as E3 80 80 and compares as 0xE38080.
    const char32_t scalar = (char32_t(byte(0)) << 16) | (char32_t(byte(1)) << 8) | byte(2);
    const bool isSpace = scalar == 0xE19A80                           // U+1680
        || (scalar >= 0xE28080 && scalar <= 0xE2808A)                  // U+2000 … U+200A
        || scalar == 0xE280AF || scalar == 0xE2819F || scalar == 0xE38080;  // U+202F, U+205F, U+3000
    return isSpace ? 3 : 0;
}

// The length of the white space character that ends the text, or 0.
std::size_t trailingSpaceLength(std::string_view text)
{
    for (std::size_t length = 1; length <= 3 && length <= text.size(); ++length) {
        // The match has to fill the whole suffix. For text ending in U+00A0, length 1 sees only
        // the byte A0 and fails, then length 2 sees C2 A0 and succeeds.
        if (leadingSpaceLength(text.substr(text.size() - length)) == length)
            return length;
    }
    return 0;
}

bool isBlank(std::string_view line)
{
    return trimmed(line).empty();
}

std::string_view trimmedOfCommas(std::string_view text)
{
    while (!text.empty() && text.front() == ',')
        text.remove_prefix(1);
    while (!text.empty() && text.back() == ',')
        text.remove_suffix(1);
    return text;
}

// Counts only the space character. A tab or a Unicode space ends the count, although trimmed()
// would remove it.
std::size_t leadingSpaces(std::string_view line)
{
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ')
        ++count;
    return count;
}

// Puts line feeds between the lines and none after the last.
std::string joined(const std::vector<std::string>& lines)
{
    std::string out;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            out += '\n';
        out += lines[index];
    }
    return out;
}

struct Key {
    std::string text;
    std::string_view rest;  // what follows the key's colon
};

// A key in double quotes, optionally after "~": a backslash stands for the character after it.
std::optional<Key> quotedKey(std::string_view line)
{
    const bool disabled = line.front() == '~';
    line.remove_prefix(disabled ? 2 : 1);
    std::string key = disabled ? "~" : "";
    std::size_t index = 0;
    for (;; ++index) {
        if (index >= line.size())
            return std::nullopt;  // no closing quote
        const char c = line[index];
        if (c == '"')
            break;
        // Skipping the backslash here also keeps an escaped quote from ending the key. A colon
        // inside the quotes is part of the key too, since the search for the separator starts
        // after the closing quote.
        if (c == '\\' && index + 1 < line.size())
            ++index;
        key += line[index];
    }
    const std::size_t colon = line.find(':', index + 1);
    if (colon == std::string_view::npos)
        return std::nullopt;
    return Key { std::move(key), line.substr(colon + 1) };
}

// Splits at the first colon, so "host: a:80" gives the key "host" and keeps "a:80" whole in the
// rest. A disabled row's "~" stays on the key for pairs() to take off.
std::optional<Key> plainKey(std::string_view line)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos)
        return std::nullopt;
    return Key { std::string(trimmed(line.substr(0, colon))), line.substr(colon + 1) };
}

// A value between ''' lines: indentation common to its non-blank lines removed.
std::string multiLineValue(const std::vector<std::string>& lines, std::size_t& index)
{
    std::vector<std::string_view> valueLines;
    std::string_view trailer;
    for (; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        const std::string_view lineText = trimmed(line);
        // Any line that starts with the delimiter ends the value, even with text after it; that
        // text is kept as the trailer. Without such a line the value takes all the remaining
        // lines.
        if (lineText.substr(0, 3) == "'''") {
            trailer = trimmed(lineText.substr(3));
            ++index;
            break;
        }
        valueLines.push_back(line);
    }
    // Stays at npos when every line is blank, and the min() below then strips all the leading
    // spaces of each line. Otherwise, lines indented by 4 and 6 spaces give 4, leaving 0 and 2.
    std::size_t indent = std::string_view::npos;
    for (const std::string_view line : valueLines) {
        if (!isBlank(line))
            indent = std::min(indent, leadingSpaces(line));
    }
    std::string value;
    for (std::size_t k = 0; k < valueLines.size(); ++k) {
        std::string_view line = valueLines[k];
        line.remove_prefix(std::min(leadingSpaces(line), indent));
        if (k > 0)
            value += '\n';
        value += line;
    }
    if (!trailer.empty()) {
        // Text after the closing delimiter is joined to the value by one space, so a reader of the
        // value finds it at the end of the last line.
        value += ' ';
        value += trailer;
    }
    return value;
}

// The items of a "[" … "]" value, one per line, joined by line feeds.
std::string listValue(const std::vector<std::string>& lines, std::size_t& index)
{
    std::string value;
    bool first = true;
    for (; index < lines.size(); ++index) {
        const std::string_view item = trimmed(lines[index]);
        if (item == "]") {
            ++index;
            break;
        }
        if (item.empty())
            continue;
        if (!first)
            value += '\n';
        value += trimmedOfCommas(item);
        first = false;
    }
    return value;
}

// The text of a ''' block argument: a first empty line and a last blank one dropped, the
// indentation common to its other lines removed.
std::string annotationBlock(std::string_view content)
{
    if (content.find('\n') == std::string_view::npos)
        return std::string(content);
    std::vector<std::string_view> lines;
    for (std::size_t start = 0;;) {
        const std::size_t end = content.find('\n', start);
        // On the last line end is npos; the subtraction then gives a length past the end, which
        // substr cuts to what is left.
        lines.push_back(content.substr(start, end - start));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    // When the argument opens with ''' and a line break, the first piece is empty and not part of
    // the text.
    if (!lines.empty() && lines.front().empty())
        lines.erase(lines.begin());
    if (!lines.empty() && isBlank(lines.back()))
        lines.pop_back();
    std::size_t indent = std::string_view::npos;
    for (const std::string_view line : lines) {
        // Unlike multiLineValue(), this counts tabs as indentation, one character each. Text that
        // follows the opening ''' directly has no indentation, so in that case nothing is removed
        // from the other lines either.
        if (!isBlank(line))
            indent = std::min(indent, line.find_first_not_of(" \t"));
    }
    std::string out;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        if (index > 0)
            out += '\n';
        if (!isBlank(lines[index]))
            out += lines[index].substr(std::min(indent, lines[index].size()));
    }
    return out;
}

// An annotation line, the current one of `lines` (before `index`); a ''' argument may take the
// lines after it, which `index` then passes. Nothing, and `index` as it was, for a line that
// goes on after the annotation: "@name: value" is a row whose key begins with "@".
std::optional<Annotation> annotation(std::string_view line, const std::vector<std::string>& lines, std::size_t& index)
{
    constexpr std::string_view tripleQuote = "'''";
    line.remove_prefix(1);  // "@"
    const std::size_t nameEnd = std::min(line.find_first_of("() \t:"), line.size());
    if (nameEnd == 0)
        return std::nullopt;
    Annotation result { std::string(line.substr(0, nameEnd)), std::nullopt };
    std::string_view rest = line.substr(nameEnd);
    // A bare "@string" is an annotation without a value, while "@name: value" leaves a colon here
    // and is turned down.
    if (rest.empty() || rest.front() != '(')
        return isBlank(rest) ? std::optional(result) : std::nullopt;
    rest.remove_prefix(1);
    std::string value;
    std::string continued;  // the lines a ''' argument runs over
    // The caller has already moved the index past the current line, so going back to this value
    // lets it read that line as an ordinary row and the following lines on their own.
    const std::size_t firstIndex = index;
    if (rest.substr(0, 3) == tripleQuote) {
        continued = rest.substr(3);
        std::size_t close = continued.find(tripleQuote);
        // The following lines are added untrimmed because annotationBlock() needs their
        // indentation. An escaped \'\'\' does not end the search, as its quotes are not adjacent.
        while (close == std::string::npos && index < lines.size()) {
            continued += '\n';
            continued += lines[index++];
            close = continued.find(tripleQuote);
        }
        if (close == std::string::npos) {
            index = firstIndex;
            return std::nullopt;
        }
        value = annotationBlock(std::string_view(continued).substr(0, close));
        // The view now points into the joined lines, which are declared outside this branch so
        // that the check after it can still read them.
        rest = std::string_view(continued).substr(close + 3);
    } else if (!rest.empty() && (rest.front() == '\'' || rest.front() == '"')) {
        const char quote = rest.front();
        std::size_t at = 1;
        for (; at < rest.size() && rest[at] != quote; ++at) {
            // Double quotes take \r, \n, \t, \" and \\; any other backslash stays as written.
            if (quote == '"' && rest[at] == '\\' && at + 1 < rest.size()) {
                const char escaped = rest[++at];
                switch (escaped) {
                case 'r':
                    value += '\r';
                    break;
                case 'n':
                    value += '\n';
                    break;
                case 't':
                    value += '\t';
                    break;
                case '"':
                case '\\':
                    value += escaped;
                    break;
                default:
                    value += '\\';
                    value += escaped;
                }
                continue;
            }
            value += rest[at];
        }
        // Passes the closing quote. If there was none, nothing is left and the check for ")" below
        // fails.
        rest.remove_prefix(std::min(at + 1, rest.size()));
    } else {
        const std::size_t close = std::min(rest.find(')'), rest.size());
        value = rest.substr(0, close);
        rest.remove_prefix(close);
    }
    // Only white space may follow the closing parenthesis. "@a(b): c" therefore gives nothing
    // here, and pairs() reads it as a row with the key "@a(b)" and the value "c".
    if (rest.empty() || rest.front() != ')' || !isBlank(rest.substr(1))) {
        index = firstIndex;
        return std::nullopt;
    }
    result.value = std::move(value);
    return result;
}

}  // namespace

// Uses the first annotation named "description"; one without a value or with a blank one counts as
// no description. Text on a single line is returned as it stands, with no unescaping.
std::optional<std::string> description(const std::vector<Annotation>& annotations)
{
    const auto found = std::find_if(
        annotations.begin(), annotations.end(), [](const Annotation& a) { return a.name == "description"; });
    if (found == annotations.end() || !found->value || isBlank(*found->value))
        return std::nullopt;
    std::string text = *found->value;
    if (text.find('\n') == std::string::npos)
        return text;
    // A ''' block escapes its own delimiter as \'\'\', and doubles a backslash that stood before a quote.
    const auto replaceAll = [&](std::string_view from, std::string_view to) {
        // The search goes on after the inserted text, so a replacement is not itself replaced
        // again in the same pass.
        for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
            text.replace(at, from.size(), to);
    };
    replaceAll(R"(\'\'\')", "'''");
    replaceAll(R"(\\')", R"(\')");
    return text;
}

// Reads from the end, so the last type annotation wins: "@number" followed by "@string" gives
// nothing. A caller cannot tell an explicit string from a row with no type annotation.
std::optional<std::string> dataType(const std::vector<Annotation>& annotations)
{
    for (auto it = annotations.rbegin(); it != annotations.rend(); ++it) {
        if (it->name == "string")
            return std::nullopt;
        if (it->name == "number" || it->name == "boolean" || it->name == "object")
            return it->name;
    }
    return std::nullopt;
}

// Strips tabs and Unicode spaces at both ends, but not line feeds. The result is a view into the
// caller's text and must not outlive it.
std::string_view trimmed(std::string_view text)
{
    while (const std::size_t length = leadingSpaceLength(text))
        text.remove_prefix(length);
    while (const std::size_t length = trailingSpaceLength(text))
        text.remove_suffix(length);
    return text;
}

// Accepts LF, CRLF and lone CR line ends, and copies names and lines into the result, since the
// normalized text they are cut from is local.
std::vector<Block> blocks(std::string_view text)
{
    std::string normalized;
    normalized.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] == '\r') {
            normalized += '\n';
            if (index + 1 < text.size() && text[index + 1] == '\n')
                ++index;
            continue;
        }
        normalized += text[index];
    }
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = normalized.find('\n', start);
        lines.push_back(std::string_view(normalized).substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }

    std::vector<Block> result;
    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        // Outside a block, an indented line cannot open one, even if it ends in a brace.
        if (!line.empty() && line.front() == ' ')
            continue;
        const std::string_view header = trimmed(line);
        if (header.empty() || (header.back() != '{' && header.back() != '['))
            continue;
        Block block;
        block.isList = header.back() == '[';
        block.name = std::string(trimmed(header.substr(0, header.size() - 1)));
        const std::string_view closing = block.isList ? "]" : "}";
        for (++index; index < lines.size(); ++index) {
            const std::string_view blockLine = lines[index];
            const bool indented = !blockLine.empty() && blockLine.front() == ' ';
            // Only an unindented closing mark ends the block. In a JSON body, the object's own
            // brace is written as "  }" and stays content, while "}" in the first column closes
            // the block.
            if (!indented && trimmed(blockLine) == closing)
                break;
            block.lines.emplace_back(blockLine);
        }
        result.push_back(std::move(block));
    }
    return result;
}

// Gives the first block of that name, or null. The pointer goes into the caller's vector and is
// valid only while that vector lives unchanged.
const Block* block(std::string_view name, const std::vector<Block>& blocks)
{
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.name == name; });
    return found == blocks.end() ? nullptr : &*found;
}

std::string text(const Block& block)
{
    std::vector<std::string> lines;
    lines.reserve(block.lines.size());
    // Takes off the two spaces that set content apart from the closing mark, and no more, so
    // deeper indentation survives: four spaces become two.
    for (const std::string& line : block.lines)
        lines.push_back(line.rfind("  ", 0) == 0 ? line.substr(2) : line);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return !line.empty(); });
    lines.erase(lines.begin(), first);
    while (!lines.empty() && isBlank(lines.back()))
        lines.pop_back();
    return joined(lines);
}

std::string text(const Block* block)
{
    return block ? text(*block) : std::string();
}

// Gives the rows in file order, disabled ones and repeated keys included.
std::vector<Pair> pairs(const Block& block)
{
    std::vector<Pair> result;
    const std::vector<std::string>& lines = block.lines;
    std::vector<Annotation> annotations;  // those read since the last row
    std::size_t index = 0;
    while (index < lines.size()) {
        const std::string_view line = trimmed(lines[index]);
        // Advanced before the line is read, because annotation(), multiLineValue() and listValue()
        // expect the index of the line after it.
        ++index;
        if (line.empty())
            continue;
        // A line that begins with "@" but is no complete annotation falls through and is tried as
        // a row.
        if (line.front() == '@') {
            if (std::optional<Annotation> read = annotation(line, lines, index)) {
                annotations.push_back(std::move(*read));
                continue;
            }
        }
        const bool quoted = line.front() == '"' || (line.size() >= 2 && line[0] == '~' && line[1] == '"');
        std::optional<Key> key = quoted ? quotedKey(line) : plainKey(line);
        if (!key)
            continue;
        const std::string_view rawValue = trimmed(key->rest);
        std::string value;
        if (rawValue.substr(0, 3) == "'''")
            value = multiLineValue(lines, index);
        else if (rawValue == "[")
            value = listValue(lines, index);
        else
            value = std::string(rawValue);
        Pair pair { std::move(key->text), std::move(value), true, std::move(annotations) };
        // A moved-from vector has an unspecified content, so it is cleared to keep this row's
        // annotations off the next one.
        annotations.clear();
        // Both key readers leave the "~" in front, so "~a: 1" and its quoted form become the key
        // "a" with the row disabled here.
        if (!pair.key.empty() && pair.key.front() == '~') {
            pair.key.erase(0, 1);
            pair.enabled = false;
        }
        result.push_back(std::move(pair));
    }
    return result;
}

// Leaves out disabled rows, and for a repeated key the last enabled row wins. A null block gives
// an empty result, which lets the overload below pass on a failed lookup unchecked.
Dictionary dictionary(const Block* block)
{
    Dictionary result;
    if (!block)
        return result;
    for (Pair& pair : pairs(*block)) {
        if (pair.enabled)
            result[std::move(pair.key)] = std::move(pair.value);
    }
    return result;
}

Dictionary dictionary(std::string_view name, const std::vector<Block>& blocks)
{
    return dictionary(block(name, blocks));
}

// Items may stand one per line or several on a line between commas. Annotations go to the first
// item after them alone: with "a, b" below an annotation, "a" gets it and "b" has none. A "~" in
// front stays in the item's text, unlike in pairs().
std::vector<ListItem> listItems(const Block& block)
{
    std::vector<ListItem> items;
    std::vector<Annotation> annotations;
    for (std::size_t index = 0; index < block.lines.size();) {
        const std::string& line = block.lines[index++];
        if (const std::string_view text = trimmed(line); !text.empty() && text.front() == '@') {
            if (std::optional<Annotation> read = annotation(text, block.lines, index)) {
                annotations.push_back(std::move(*read));
                continue;
            }
        }
        std::string_view rest = line;
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = trimmed(rest.substr(0, comma));
            // Empty pieces, as after a trailing comma, give no item and leave the waiting
            // annotations for the next real one.
            if (!item.empty()) {
                items.push_back(ListItem { std::string(item), std::move(annotations) });
                annotations.clear();
            }
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return items;
}

}  // namespace vellumbry::Bru
