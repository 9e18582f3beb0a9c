#pragma once

#include <array>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The .bru text format cut into named blocks and rows. Lenient throughout: what cannot be read
// is passed over, never reported.
namespace vellumbry::Bru {

struct Block {
    std::string name;                 // the header line without its final "{" or "[", trimmed
    std::vector<std::string> lines;   // raw, indentation and blank lines kept
    bool isList = false;              // opened with "[" (closed by "]") rather than "{"

    friend bool operator==(const Block&, const Block&) = default;
};

struct Pair {
    std::string key;
    std::string value;
    bool enabled = true;  // false for a row written with a leading "~"

    friend bool operator==(const Pair&, const Pair&) = default;
};

using Dictionary = std::map<std::string, std::string, std::less<>>;

// The blocks that carry a request's url, body mode and auth mode.
inline constexpr std::array<std::string_view, 10> requestLineBlockNames {
    "get", "post", "put", "delete", "patch", "options", "head", "connect", "trace", "http"
};

std::vector<Block> blocks(std::string_view text);
// The first block with exactly this name.
const Block* block(std::string_view name, const std::vector<Block>& blocks);
// The block's lines with one level of indentation removed and blank lines trimmed from both ends.
std::string text(const Block& block);
std::string text(const Block* block);  // the empty text for no block
std::vector<Pair> pairs(const Block& block);
// The enabled rows by key; a later row replaces an earlier one.
Dictionary dictionary(const Block* block);
Dictionary dictionary(std::string_view name, const std::vector<Block>& blocks);
// The comma-separated items of every line, trimmed, empty ones dropped.
std::vector<std::string> listItems(const Block& block);

// Trims Unicode space separators and tabs from both ends.
std::string_view trimmed(std::string_view text);

}  // namespace vellumbry::Bru
