/*
 * Turns a Tree into YAML text by appending to one string that all nested steps share. The static
 * functions that print a tree or a piece of one make a local string, put a writer over it and
 * start it at the right step. Mappings and sequences hand their values to nested, which chooses a
 * literal block, a collection on the next lines or the inline form, and so recurses. Each printed
 * member ends its line, and the next one relies on that when it writes its own indentation.
 * Whether a text may stand plain is decided by needsQuotes, which also turns away forms that only
 * older YAML readers take for numbers, dates or booleans.
 */
#include "model/YAMLWriter.h"

#include "base/UTF8.h"
#include "model/YAMLSchema.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vellumbry {

namespace {

constexpr std::array<std::string_view, 13> blankLineKeys { "info", "http", "graphql", "grpc", "websocket", "mock",
    "routes", "runtime", "settings", "examples", "docs", "items", "request" };

// Characters that can't open a plain scalar whatever follows them. "-", "?" and ":" depend on the
// next character, so startsWithIndicator tests them apart.
constexpr std::string_view indicatorStarts = "[]{},#&*!|>'\"%@`";

// Entries must be lowercase and at most five characters long: isReservedWord lowers its input
// before comparing and turns away longer texts unseen. A longer word added here needs that bound
// raised too.
constexpr std::array<std::string_view, 16> reservedWords { "true", "false", "yes", "no", "on", "off", "y", "n", "null",
    "~", ".inf", "-.inf", "+.inf", ".nan", "<<", "=" };

// A key printed longer than this is written after "? ": libyaml gives up on a key that runs
// past 1024 characters before its ":".
constexpr std::size_t longestSimpleKey = 1000;

// Calls visit(scalar) for each Unicode scalar; an ill-formed sequence arrives as -1.
template <typename Visit> void forEachScalar(std::string_view text, Visit visit)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    while (at < length) {
        UChar32 scalar = 0;
        // The macro moves the position on by at least one byte, even over an ill-formed sequence,
        // so the loop ends on any input.
        U8_NEXT(bytes, at, length, scalar);
        visit(scalar);
    }
}

bool isControl(UChar32 scalar)
{
    return (scalar >= 0 && scalar <= 0x1F) || (scalar >= 0x7F && scalar <= 0x9F) || scalar == 0x2028
        || scalar == 0x2029 || scalar == 0xFEFF || scalar == 0xFFFE || scalar == 0xFFFF;
}

bool isSpace(UChar32 scalar)
{
    // The sign test keeps the -1 of an ill-formed sequence away from the character lookup. The
    // category takes in more than the ASCII space, the no-break space U+00A0 for one.
    return scalar == '\t' || (scalar >= 0 && u_charType(scalar) == U_SPACE_SEPARATOR);
}

bool hasSpaceAtEnds(std::string_view text)
{
    // The text must not be empty, because both macros read a byte without checking for one. The
    // last character is decoded backwards from the end, so a space of several bytes is recognised
    // whole.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t at = 0;
    UChar32 first = 0;
    U8_NEXT(bytes, at, length, first);
    at = length;
    UChar32 last = 0;
    U8_PREV(bytes, 0, at, last);
    return isSpace(first) || isSpace(last);
}

bool startsWithIndicator(std::string_view text)
{
    if (indicatorStarts.find(text.front()) != std::string_view::npos)
        return true;
    const char first = text.front();
    // These three count as indicators only when alone or before a space: "- x" is caught here,
    // "-x" is not.
    return (first == '-' || first == '?' || first == ':') && (text.size() == 1 || text[1] == ' ');
}

bool isReservedWord(std::string_view text)
{
    if (text.size() > 5)
        return false;
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
        [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
    return std::find(reservedWords.begin(), reservedWords.end(), lower) != reservedWords.end();
}

bool readsAsDouble(std::string_view text)
{
    // Everything strtod takes starts with a sign, a digit, a point, inf or nan.
    const std::size_t first = text.find_first_not_of('_');
    // Leading underscores are skipped because the copy below drops them too, so "_1" is judged by
    // its "1". Most words are turned away here, before any copy is made.
    if (first == std::string_view::npos || std::string_view("+-.0123456789iInN").find(text[first]) == std::string_view::npos)
        return false;
    std::string digits;
    digits.reserve(text.size());
    // "1_000" is tested as "1000", since YAML 1.1 readers allow underscores inside numbers.
    std::copy_if(text.begin(), text.end(), std::back_inserter(digits), [](char c) { return c != '_'; });
    return readDouble(digits).has_value();
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

template <typename Test> std::size_t countWhile(std::string_view text, std::size_t from, Test test)
{
    std::size_t end = from;
    while (end < text.size() && test(text[end]))
        ++end;
    return end - from;
}

std::string_view dropSign(std::string_view text)
{
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    return text;
}

// ^[-+]?(0x[0-9a-fA-F_]+|0o?[0-7_]+|0b[01_]+)$
bool isRadixNumber(std::string_view text)
{
    const std::string_view magnitude = dropSign(text);
    if (magnitude.size() < 2 || magnitude[0] != '0')
        return false;
    const auto allOf = [](std::string_view digits, std::string_view allowed) {
        return !digits.empty()
            && std::all_of(digits.begin(), digits.end(), [&](char c) { return allowed.find(c) != allowed.npos; });
    };
    switch (magnitude[1]) {
    case 'x':
        return allOf(magnitude.substr(2), "0123456789abcdefABCDEF_");
    case 'b':
        return allOf(magnitude.substr(2), "01_");
    case 'o':
        return allOf(magnitude.substr(2), "01234567_");
    default:
        // With no letter after the zero, everything from the second character on must be octal:
        // "017" checks "17" and passes, "089" fails at its "8".
        return allOf(magnitude.substr(1), "01234567_");
    }
}

// ^[0-9]{4}-[0-9]{1,2}-[0-9]{1,2}, with anything after it.
bool startsWithDate(std::string_view text)
{
    // At least four digits with a dash at position 4 means exactly four: a fifth digit would stand
    // where the dash must be.
    if (countWhile(text, 0, isDigit) < 4 || text.size() < 5 || text[4] != '-')
        return false;
    const std::size_t month = countWhile(text, 5, isDigit);
    if (month == 0)
        return false;
    // Greedy [0-9]{1,2} may give back a digit; a third digit can't be the dash anyway.
    const std::size_t dash = 5 + std::min<std::size_t>(month, 2);
    // "2024-1-5" has a month of one digit, so the dash is looked for at 6 and a digit follows it.
    // "2024-123-1" looks at 7, finds "3" and is no date.
    return dash < text.size() && text[dash] == '-' && countWhile(text, dash + 1, isDigit) > 0;
}

// ^[-+]?[0-9][0-9_]*(:[0-5]?[0-9])+(\.[0-9_]*)?$
bool isSexagesimal(std::string_view text)
{
    const std::string_view magnitude = dropSign(text);
    if (magnitude.empty() || !isDigit(magnitude[0]))
        return false;
    std::size_t at = 1 + countWhile(magnitude, 1, [](char c) { return isDigit(c) || c == '_'; });
    std::size_t groups = 0;
    while (at < magnitude.size() && magnitude[at] == ':') {
        const std::size_t digits = countWhile(magnitude, at + 1, isDigit);
        // A group has one digit, or two of which the first is at most 5: "12:30" passes and
        // "12:75" fails. Such texts are base-60 numbers to YAML 1.1 readers.
        if (digits == 0 || digits > 2 || (digits == 2 && magnitude[at + 1] > '5'))
            return false;
        at += 1 + digits;
        ++groups;
    }
    if (groups == 0)
        return false;
    if (at < magnitude.size() && magnitude[at] == '.')
        at += 1 + countWhile(magnitude, at + 1, [](char c) { return isDigit(c) || c == '_'; });
    // For "12:30:45" the position starts at 2, moves to 5 and then to 8, which is the size, with
    // two groups counted.
    return at == magnitude.size();
}

void appendUnicodeEscape(std::string& out, UChar32 scalar)
{
    static constexpr char hex[] = "0123456789ABCDEF";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += hex[(scalar >> shift) & 0xF];
}

}  // namespace

std::string YAMLWriter::text(const Tree& tree)
{
    std::string out;
    YAMLWriter writer(out, {});
    writer.document(tree);
    return out;
}

std::string YAMLWriter::entry(std::string_view writtenKey, const Tree& value, int indent, Indentation indentation)
{
    std::string out;
    YAMLWriter writer(out, indentation);
    writer.spaces(indent);
    // The key goes out as it is, with no quoting, so it must already be valid YAML. The
    // indentation is written first because pair starts at the current column.
    writer.pair(writtenKey, value, indent);
    return out;
}

std::string YAMLWriter::element(const Tree& value, int indent, Indentation indentation)
{
    std::string out;
    YAMLWriter writer(out, indentation);
    // Wrapping the value in an array of one sends it through the same dash and offset handling as
    // an element of a whole document.
    writer.sequence({ value }, indent);
    return out;
}

std::string YAMLWriter::key(std::string_view key)
{
    return needsQuotes(key) ? quoted(key) : std::string(key);
}

std::string YAMLWriter::inlineText(const Tree& value)
{
    std::string out;
    YAMLWriter writer(out, {});
    writer.inlineForm(value);
    return out;
}

std::string YAMLWriter::flowText(const Tree& value)
{
    std::string out;
    YAMLWriter writer(out, {});
    writer.flow(value);
    return out;
}

std::string YAMLWriter::blockContent(std::string_view text, int indent)
{
    std::string out;
    YAMLWriter writer(out, {});
    writer.blockLines(text, indent);
    // blockLines ends every line with a line feed and writes at least one, even for an empty text,
    // so there is always one to take off.
    out.pop_back();
    return out;
}

bool YAMLWriter::isBlankLineKey(std::string_view key)
{
    return std::find(blankLineKeys.begin(), blankLineKeys.end(), key) != blankLineKeys.end();
}

bool YAMLWriter::hasControlCharacter(std::string_view text)
{
    bool found = false;
    forEachScalar(text, [&](UChar32 scalar) { found = found || isControl(scalar); });
    return found;
}

bool YAMLWriter::hasControlCharacterBesidesTabAndNewline(std::string_view text)
{
    bool found = false;
    forEachScalar(text, [&](UChar32 scalar) { found = found || (isControl(scalar) && scalar != '\t' && scalar != '\n'); });
    return found;
}

bool YAMLWriter::needsQuotes(std::string_view text)
{
    return text.empty() || hasSpaceAtEnds(text) || startsWithIndicator(text)
        || text.find(": ") != std::string_view::npos || text.find(" #") != std::string_view::npos
        || text.back() == ':' || hasControlCharacter(text) || isReservedWord(text) || readsAsDouble(text)
        || isRadixNumber(text) || startsWithDate(text) || isSexagesimal(text)
        // Document markers: libyaml ends or starts a document at them when they begin a line.
        || text.starts_with("---") || text.starts_with("...")
        // Nothing prints ill-formed UTF-8 plain: YAML text is Unicode.
        || !isValidUTF8(text);
}

std::string YAMLWriter::quoted(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    // A return inside the switch leaves only this lambda, so a character with a short escape is
    // done and the loop goes on to the next one. Everything else falls through to the tests below.
    forEachScalar(text, [&](UChar32 scalar) {
        switch (scalar) {
        case '\t':
            out += "\\t";
            return;
        case '\n':
            out += "\\n";
            return;
        case '\r':
            out += "\\r";
            return;
        case '"':
            out += "\\\"";
            return;
        case '\\':
            out += "\\\\";
            return;
        case 0x85:
            out += "\\N";
            return;
        case 0x2028:
            out += "\\L";
            return;
        case 0x2029:
            out += "\\P";
            return;
        default:
            break;
        }
        // Ill-formed sequences must be caught first: -1 is also below 0x20 and would otherwise be
        // written as an escape.
        if (scalar < 0)
            out += replacementCharacter;
        else if (scalar < 0x20 || (scalar >= 0x7F && scalar <= 0x9F) || scalar == 0xFEFF || scalar == 0xFFFE
            || scalar == 0xFFFF)
            appendUnicodeEscape(out, scalar);
        else if (scalar < 0x80)
            out += static_cast<char>(scalar);
        else
            appendUTF8(out, static_cast<char32_t>(scalar));
    });
    out += '"';
    return out;
}

bool YAMLWriter::qualifiesForBlock(std::string_view text)
{
    // front() may be called because a line feed was found, so the text isn't empty. A literal
    // block has no escapes, so a carriage return or another control character sends the text to
    // the quoted form instead.
    return text.find('\n') != std::string_view::npos && text.front() != '\n'
        && !hasControlCharacterBesidesTabAndNewline(text) && isValidUTF8(text);
}

std::string YAMLWriter::blockHeader(std::string_view text)
{
    return blockHeader(text, 2);
}

std::string YAMLWriter::blockHeader(std::string_view text, int indicator)
{
    std::string header = "|";
    // A reader takes the block's indentation from its first non-empty line, so blanks at the start
    // of the text would be counted as indentation. The digit states the width instead.
    if (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        header += std::to_string(indicator);
    // The sign tells a reader what to do with the line feeds at the end: "a" gets "-" (none),
    // "a\n" gets no sign (exactly one) and "a\n\n" gets "+" (keep all).
    if (!text.ends_with('\n'))
        header += '-';
    else if (text.ends_with("\n\n"))
        header += '+';
    return header;
}

void YAMLWriter::document(const Tree& tree)
{
    // An empty array falls through to the branch below, as it has no pairs, and is printed as
    // "[]".
    if (const Tree::Array* elements = tree.arrayValue(); elements && !elements->empty()) {
        sequence(*elements, 0);
        return;
    }
    const Tree::Object* pairs = tree.pairs();
    if (!pairs || pairs->empty()) {
        inlineForm(tree);
        out_ += '\n';
        return;
    }
    for (std::size_t index = 0; index < pairs->size(); ++index) {
        const Tree::Pair& member = (*pairs)[index];
        // A literal block whose text ends in several line feeds has left an empty line already.
        // Its header says "+", so one more would be read back as part of that text.
        if (index > 0 && isBlankLineKey(member.key) && !out_.ends_with("\n\n"))
            out_ += '\n';
        pair(member, 0);
    }
}

void YAMLWriter::mapping(const Tree::Object& pairs, int indent, std::string_view prefix)
{
    for (std::size_t index = 0; index < pairs.size(); ++index) {
        // With a prefix, the first member stands on the line of the dash and the others line up
        // under it, as `indent` already includes the dash's offset.
        if (index == 0 && !prefix.empty())
            out_ += prefix;
        else
            spaces(indent);
        pair(pairs[index], indent);
    }
}

void YAMLWriter::pair(const Tree::Pair& member, int indent)
{
    pair(key(member.key), member.value, indent);
}

void YAMLWriter::pair(std::string_view key, const Tree& value, int indent)
{
    // The size is that of the key as written, in bytes and with its quotes and escapes. After the
    // line feed the ":" must be indented by hand to stand in the same column as the "?".
    if (key.size() > longestSimpleKey) {
        out_ += "? ";
        out_ += key;
        out_ += '\n';
        spaces(indent);
    } else {
        out_ += key;
    }
    out_ += ':';
    nested(value, indent, false);
}

void YAMLWriter::sequence(const Tree::Array& elements, int indent)
{
    for (const Tree& element : elements) {
        // A mapping with members starts on the line of its dash and doesn't pass through nested;
        // every other element does.
        if (const Tree::Object* pairs = element.pairs(); pairs && !pairs->empty()) {
            const int offset = indentation_.elementOffset;
            // The offset must be at least 1, as one column is the dash itself. At indentation 2
            // with offset 2 the prefix is two spaces, "-" and one space, and the members stand at
            // column 4.
            const std::string prefix = std::string(static_cast<std::size_t>(indent), ' ') + "-"
                + std::string(static_cast<std::size_t>(offset - 1), ' ');
            mapping(*pairs, indent + offset, prefix);
            continue;
        }
        spaces(indent);
        out_ += '-';
        nested(element, indent, true);
    }
}

void YAMLWriter::nested(const Tree& value, int parentIndent, bool inSequence)
{
    // A sequence element's content follows its "- "; a mapping member's is one step in.
    const int indent = parentIndent + (inSequence ? 2 : indentation_.step);
    if (const std::string* text = value.stringValue(); text && qualifiesForBlock(*text)) {
        out_ += ' ';
        // The indicator counts from the parent and not from the margin: a parent at 4 with its
        // content at 6 gives 2.
        out_ += blockHeader(*text, indent - parentIndent);
        out_ += '\n';
        blockLines(*text, indent);
        return;
    }
    if (const Tree::Array* elements = value.arrayValue(); elements && !elements->empty()) {
        out_ += '\n';
        // Under a key the file's own sequence offset applies, and it may be 0. Inside another
        // sequence the inner dashes must stand further right than the outer one, or they would
        // read as its siblings.
        sequence(*elements, inSequence ? indent : parentIndent + indentation_.sequenceOffset);
        return;
    }
    if (const Tree::Object* pairs = value.pairs(); pairs && !pairs->empty()) {
        out_ += '\n';
        mapping(*pairs, indent, {});
        return;
    }
    out_ += ' ';
    inlineForm(value);
    out_ += '\n';
}

void YAMLWriter::blockLines(std::string_view text, int indent)
{
    // The last line feed comes off because the loop ends each line with its own. "a\n\nb\n" prints
    // a, an empty line and b; the empty line gets no indentation.
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    while (true) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        if (!line.empty()) {
            spaces(indent);
            out_ += line;
        }
        out_ += '\n';
        if (end == std::string_view::npos)
            return;
        text.remove_prefix(end + 1);
    }
}

void YAMLWriter::inlineForm(const Tree& tree)
{
    // Collections print as empty here without a look at their contents, so only empty ones may
    // arrive. document and nested send the others elsewhere first, and flow handles collections
    // itself.
    switch (tree.kind()) {
    case Tree::Kind::null:
        out_ += "null";
        return;
    case Tree::Kind::boolean:
        out_ += *tree.boolValue() ? "true" : "false";
        return;
    case Tree::Kind::number: {
        const std::string& text = *tree.numberLiteral();
        // The number's literal goes out unchanged, so no digits are lost by converting it.
        if (YAMLSchema::isInt(text) || YAMLSchema::isFloat(text)) {
            out_ += text;
            return;
        }
        // A number text that would read back as something else keeps its kind by an explicit tag.
        out_ += "!!float ";
        out_ += quoted(text);
        return;
    }
    case Tree::Kind::string:
        scalarText(*tree.stringValue());
        return;
    case Tree::Kind::array:
        out_ += "[]";
        return;
    case Tree::Kind::object:
        out_ += "{}";
        return;
    }
}

void YAMLWriter::flow(const Tree& value)
{
    // Flow context ends a plain scalar at these characters, so a text holding one is quoted.
    const auto scalar = [&](const std::string& text) {
        // "a:b" is plain in block style but quoted here.
        if (needsQuotes(text) || text.find_first_of(",[]{}:#") != std::string::npos)
            out_ += quoted(text);
        else
            out_ += text;
    };
    if (const Tree::Array* elements = value.arrayValue()) {
        out_ += '[';
        for (std::size_t index = 0; index < elements->size(); ++index) {
            if (index > 0)
                out_ += ", ";
            // Strings inside never become literal blocks, as this path doesn't go through nested.
            // quoted escapes line feeds, so the result stays on one line.
            flow((*elements)[index]);
        }
        out_ += ']';
        return;
    }
    if (const Tree::Object* pairs = value.pairs()) {
        out_ += '{';
        for (std::size_t index = 0; index < pairs->size(); ++index) {
            if (index > 0)
                out_ += ", ";
            scalar((*pairs)[index].key);
            out_ += ": ";
            flow((*pairs)[index].value);
        }
        out_ += '}';
        return;
    }
    if (const std::string* text = value.stringValue()) {
        scalar(*text);
        return;
    }
    inlineForm(value);
}

void YAMLWriter::scalarText(std::string_view text)
{
    if (needsQuotes(text))
        out_ += quoted(text);
    else
        out_ += text;
}

void YAMLWriter::spaces(int count)
{
    // The count must not be negative: the cast would turn it into a huge length.
    out_.append(static_cast<std::size_t>(count), ' ');
}

}  // namespace vellumbry
