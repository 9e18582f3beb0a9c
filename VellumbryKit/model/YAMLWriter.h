#pragma once

#include "model/Tree.h"

#include <string>
#include <string_view>

namespace vellumbry {

// Prints a Tree as block-style YAML: two-space indentation, quotes only where a plain scalar
// would read back differently, multi-line texts as literal blocks, and an empty line before
// the main sections of a file. Whatever it prints reads back as the same Tree, except what
// YAML cannot hold: duplicate keys (canonically equivalent ones included), nesting deeper
// than the reader keeps, and ill-formed UTF-8 (printed as U+FFFD).
class YAMLWriter {
public:
    static std::string text(const Tree& tree);

    // The top-level keys that get an empty line before them.
    static bool isBlankLineKey(std::string_view key);
    static bool needsQuotes(std::string_view text);
    static std::string quoted(std::string_view text);
    // U+0000–U+001F, U+007F–U+009F, U+2028, U+2029, U+FEFF, U+FFFE, U+FFFF.
    static bool hasControlCharacter(std::string_view text);
    static bool hasControlCharacterBesidesTabAndNewline(std::string_view text);
    // Whether a string value is written as a literal block, and that block's header line.
    static bool qualifiesForBlock(std::string_view text);
    static std::string blockHeader(std::string_view text);

private:
    explicit YAMLWriter(std::string& out) : out_(out) { }

    void document(const Tree& tree);
    void mapping(const Tree::Object& pairs, int indent, std::string_view prefix);
    void pair(const Tree::Pair& pair, int indent);
    void sequence(const Tree::Array& elements, int indent);
    // What follows a key's ":" or a lone dash: a literal block, a nested collection on the
    // next lines, or " " and the inline form.
    void nested(const Tree& value, int indent);
    void blockLines(std::string_view text, int indent);
    void inlineForm(const Tree& tree);
    void scalarText(std::string_view text);
    void spaces(int count);

    std::string& out_;
};

}  // namespace vellumbry
