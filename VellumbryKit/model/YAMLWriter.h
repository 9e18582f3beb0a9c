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
    // How far a file indents: a mapping's members stand `step` columns right of their key, a
    // sequence under a key `sequenceOffset` columns right of it (0: the dashes line up with the
    // key), and a mapping that is a sequence element `elementOffset` columns right of its dash.
    struct Indentation {
        int step = 2;
        int sequenceOffset = 2;
        int elementOffset = 2;
    };

    static std::string text(const Tree& tree);

    // Pieces for edits of a file written by someone else, each in the file's own indentation:
    // one mapping entry whose key is given as written, one sequence element, lines ending in a
    // line feed.
    static std::string entry(std::string_view writtenKey, const Tree& value, int indent, Indentation indentation);
    static std::string element(const Tree& value, int indent, Indentation indentation);
    // A key as this writer writes it.
    static std::string key(std::string_view key);
    // A scalar, an empty collection, or a collection in flow style, on one line.
    static std::string inlineText(const Tree& value);
    static std::string flowText(const Tree& value);
    // A literal block's header for content that stands `indicator` columns right of the block's
    // parent node, and its content lines at that indentation (the last one without a line feed).
    static std::string blockHeader(std::string_view text, int indicator);
    static std::string blockContent(std::string_view text, int indent);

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
    YAMLWriter(std::string& out, Indentation indentation) : out_(out), indentation_(indentation) { }

    void document(const Tree& tree);
    void mapping(const Tree::Object& pairs, int indent, std::string_view prefix);
    void pair(const Tree::Pair& pair, int indent);
    void pair(std::string_view writtenKey, const Tree& value, int indent);
    void sequence(const Tree::Array& elements, int indent);
    // What follows a key's ":" (at the parent's indentation) or a lone dash (in a sequence): a
    // literal block, a nested collection on the next lines, or " " and the inline form.
    void nested(const Tree& value, int parentIndent, bool inSequence);
    void flow(const Tree& value);
    void blockLines(std::string_view text, int indent);
    void inlineForm(const Tree& tree);
    void scalarText(std::string_view text);
    void spaces(int count);

    std::string& out_;
    Indentation indentation_;
};

}  // namespace vellumbry
