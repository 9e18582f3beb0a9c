#pragma once

#include <QRegularExpression>
#include <QStringView>

#include <cstdint>
#include <vector>

namespace vellumbry::app {

// The colouring rules of a code text.
enum class CodeLanguage { plain, json, javascript };

// What a piece of code is, for its colour: JSON keys, strings, numbers, keywords and literals,
// comments and punctuation (drawn dimmed), {{variable}} references, and all other text.
enum class CodeRole : std::uint8_t { text, key, string, number, keyword, secondary, variable };

// A run of characters of one role, in UTF-16 units of the text it was made from.
struct CodeSpan {
    int start = 0;
    int length = 0;
    CodeRole role = CodeRole::text;

    int end() const { return start + length; }
    friend bool operator==(const CodeSpan&, const CodeSpan&) = default;
};

// Colours code by a small set of patterns applied one after the other, a later pattern winning
// where two match: numbers, keywords, strings, then JSON keys (JSON) or comments (JavaScript),
// and in every language the {{variable}} references last. No pattern reaches across a line
// break, so a text is coloured line by line. Holds its compiled patterns; use one per thread.
class CodeTokenizer {
public:
    explicit CodeTokenizer(CodeLanguage language);

    CodeLanguage language() const { return language_; }

    // The spans of one line (no line break in it) that are not plain text, in order, apart.
    std::vector<CodeSpan> spans(QStringView line) const;

private:
    struct Pass {
        QRegularExpression pattern;
        CodeRole role;
    };

    CodeLanguage language_;
    std::vector<Pass> passes_;
};

} // namespace vellumbry::app
