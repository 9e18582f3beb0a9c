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
    const auto byte = [&](std::size_t index) { return static_cast<unsigned char>(text[index]); };
    if (text[0] == ' ' || text[0] == '\t')
        return 1;
    if (text.size() >= 2 && byte(0) == 0xC2 && byte(1) == 0xA0)  // U+00A0
        return 2;
    if (text.size() < 3)
        return 0;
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

std::size_t leadingSpaces(std::string_view line)
{
    std::size_t count = 0;
    while (count < line.size() && line[count] == ' ')
        ++count;
    return count;
}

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
        if (c == '\\' && index + 1 < line.size())
            ++index;
        key += line[index];
    }
    const std::size_t colon = line.find(':', index + 1);
    if (colon == std::string_view::npos)
        return std::nullopt;
    return Key { std::move(key), line.substr(colon + 1) };
}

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
        if (lineText.substr(0, 3) == "'''") {
            trailer = trimmed(lineText.substr(3));
            ++index;
            break;
        }
        valueLines.push_back(line);
    }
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

}  // namespace

std::string_view trimmed(std::string_view text)
{
    while (const std::size_t length = leadingSpaceLength(text))
        text.remove_prefix(length);
    while (const std::size_t length = trailingSpaceLength(text))
        text.remove_suffix(length);
    return text;
}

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
            if (!indented && trimmed(blockLine) == closing)
                break;
            block.lines.emplace_back(blockLine);
        }
        result.push_back(std::move(block));
    }
    return result;
}

const Block* block(std::string_view name, const std::vector<Block>& blocks)
{
    const auto found = std::find_if(blocks.begin(), blocks.end(), [&](const Block& b) { return b.name == name; });
    return found == blocks.end() ? nullptr : &*found;
}

std::string text(const Block& block)
{
    std::vector<std::string> lines;
    lines.reserve(block.lines.size());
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

std::vector<Pair> pairs(const Block& block)
{
    std::vector<Pair> result;
    const std::vector<std::string>& lines = block.lines;
    std::size_t index = 0;
    while (index < lines.size()) {
        const std::string_view line = trimmed(lines[index]);
        ++index;
        if (line.empty() || line.front() == '@')
            continue;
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
        Pair pair { std::move(key->text), std::move(value), true };
        if (!pair.key.empty() && pair.key.front() == '~') {
            pair.key.erase(0, 1);
            pair.enabled = false;
        }
        result.push_back(std::move(pair));
    }
    return result;
}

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

std::vector<std::string> listItems(const Block& block)
{
    std::vector<std::string> items;
    for (const std::string& line : block.lines) {
        std::string_view rest = line;
        for (;;) {
            const std::size_t comma = rest.find(',');
            const std::string_view item = trimmed(rest.substr(0, comma));
            if (!item.empty())
                items.emplace_back(item);
            if (comma == std::string_view::npos)
                break;
            rest.remove_prefix(comma + 1);
        }
    }
    return items;
}

}  // namespace vellumbry::Bru
