#pragma once

#include <array>
#include <map>
#include <optional>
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

// A line "@name" or "@name(argument)" above a row: its description, or its variable's type.
struct Annotation {
    std::string name;
    std::optional<std::string> value;  // the argument unquoted; a block without its indentation

    friend bool operator==(const Annotation&, const Annotation&) = default;
};

struct Pair {
    std::string key;
    std::string value;
    bool enabled = true;  // false for a row written with a leading "~"
    std::vector<Annotation> annotations;  // the lines just above the row

    friend bool operator==(const Pair&, const Pair&) = default;
};

// An item of a list block, with the annotations above it.
struct ListItem {
    std::string text;
    std::vector<Annotation> annotations;

    friend bool operator==(const ListItem&, const ListItem&) = default;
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
// The comma-separated items of every line, trimmed, empty ones dropped; an annotation line gives
// no item but goes with the item after it.
std::vector<ListItem> listItems(const Block& block);

// A row's description: the argument of its first "@description", when that holds more than white space.
std::optional<std::string> description(const std::vector<Annotation>& annotations);
// A variable's type named by its last "@number", "@boolean" or "@object"; nothing for "@string"
// or none.
std::optional<std::string> dataType(const std::vector<Annotation>& annotations);

// Trims Unicode space separators and tabs from both ends.
std::string_view trimmed(std::string_view text);

}  // namespace vellumbry::Bru
