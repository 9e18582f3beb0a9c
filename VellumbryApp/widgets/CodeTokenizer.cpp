/*
 * Finds the coloured runs in one line of code. The constructor picks an ordered list of patterns
 * for the language, and spans() runs them in that order over an array with one role per character,
 * then reads the array back as runs. The order of the list is therefore the precedence: moving a
 * pass changes which colour wins.
 */
#include "widgets/CodeTokenizer.h"

namespace vellumbry::app {

namespace {

// \w, \d, \s and \b by Unicode properties, as word boundaries are meant in every script.
QRegularExpression pattern(const char16_t* text)
{
    return QRegularExpression(QString::fromUtf16(text), QRegularExpression::UseUnicodePropertiesOption);
}

// An optional minus, digits, an optional fraction and exponent, touching no word character or dot.
constexpr char16_t numbers[] = uR"((?<![\w.])-?\d+(?:\.\d+)?(?:[eE][-+]?\d+)?(?![\w.]))";
constexpr char16_t keywords[]
    = uR"(\b(?:true|false|null|undefined|function|return|const|let|var|if|else|await|async)\b)";
// A backslash is taken together with the character after it, so an escaped quote does not end the
// string. A quote left open on the line matches nothing.
constexpr char16_t strings[] = uR"("(?:[^"\\\n]|\\.)*")";
// Matches the same text as a string, so its pass has to follow that of the strings. The lookahead
// keeps the colon out of the key's span.
constexpr char16_t jsonKeys[] = uR"("(?:[^"\\\n]|\\.)*"(?=\s*:))";
constexpr char16_t comments[] = uR"(//[^\n]*)";
constexpr char16_t variables[] = uR"(\{\{[^{}\n]+\}\})";

} // namespace

CodeTokenizer::CodeTokenizer(CodeLanguage language)
    : language_(language)
{
    switch (language) {
    case CodeLanguage::json:
        passes_.push_back({ pattern(numbers), CodeRole::number });
        passes_.push_back({ pattern(keywords), CodeRole::keyword });
        passes_.push_back({ pattern(strings), CodeRole::string });
        passes_.push_back({ pattern(jsonKeys), CodeRole::key });
        break;
    case CodeLanguage::javascript:
        passes_.push_back({ pattern(numbers), CodeRole::number });
        passes_.push_back({ pattern(keywords), CodeRole::keyword });
        passes_.push_back({ pattern(strings), CodeRole::string });
        passes_.push_back({ pattern(comments), CodeRole::secondary });
        break;
    case CodeLanguage::plain:
        break;
    }
    // Last, so that a reference shows inside a string: "{{host}}/a" with its quotes gives a string
    // of 1, a variable of 8 and a string of 3 characters.
    passes_.push_back({ pattern(variables), CodeRole::variable });
    for (Pass& pass : passes_)
        pass.pattern.optimize();
}

std::vector<CodeSpan> CodeTokenizer::spans(QStringView line) const
{
    // One role per character, each pass painting over the ones before it; then runs of one role.
    std::vector<CodeRole> roles;
    for (const Pass& pass : passes_) {
        auto matches = pass.pattern.globalMatch(line);
        while (matches.hasNext()) {
            const QRegularExpressionMatch match = matches.next();
            if (match.capturedLength() == 0)
                continue;
            // The array is made at the first match, so a line without one returns no spans and
            // allocates nothing.
            if (roles.empty())
                roles.assign(static_cast<std::size_t>(line.size()), CodeRole::text);
            std::fill_n(roles.begin() + match.capturedStart(), match.capturedLength(), pass.role);
        }
    }

    std::vector<CodeSpan> spans;
    for (std::size_t index = 0; index < roles.size();) {
        const CodeRole role = roles[index];
        std::size_t end = index + 1;
        while (end < roles.size() && roles[end] == role)
            ++end;
        // Plain text ends a run but is not reported.
        if (role != CodeRole::text)
            spans.push_back({ static_cast<int>(index), static_cast<int>(end - index), role });
        index = end;
    }
    return spans;
}

} // namespace vellumbry::app
