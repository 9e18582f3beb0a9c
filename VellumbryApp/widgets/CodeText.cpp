/*
 * Builds the text and colour spans that a code view shows, from JSON tokens, from plain text or
 * from code run through a CodeTokenizer. Plain text and code first go through withLineFeeds,
 * because span positions count UTF-16 units of the final text and a later change of line breaks
 * would shift them. JSON tokens already carry their kind, so they are only converted, measured and
 * merged.
 */
#include "widgets/CodeText.h"

#include "widgets/PlainText.h"

#include "model/JSONFormatter.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

// Punctuation and white space share one role, which is what lets append join them into one span.
CodeRole roleOf(JSONToken::Kind kind)
{
    switch (kind) {
    case JSONToken::Kind::key:
        return CodeRole::key;
    case JSONToken::Kind::string:
        return CodeRole::string;
    case JSONToken::Kind::number:
        return CodeRole::number;
    case JSONToken::Kind::literal:
        return CodeRole::keyword;
    case JSONToken::Kind::punctuation:
    case JSONToken::Kind::space:
        break;
    }
    return CodeRole::secondary;
}

// Neighbouring spans of one role become one: punctuation and the white space after it are most
// of a pretty-printed text's tokens.
void append(std::vector<CodeSpan>& spans, CodeSpan span)
{
    if (span.length == 0)
        return;
    // Only touching spans merge: a colon at 5 and a space at 6, both secondary, become one span of
    // start 5 and length 2.
    if (!spans.empty() && spans.back().role == span.role && spans.back().end() == span.start) {
        spans.back().length += span.length;
        return;
    }
    spans.push_back(span);
}

} // namespace

CodeText attributedJSON(const JSONTokenList& tokens)
{
    std::size_t bytes = 0;
    for (const JSONToken& token : tokens)
        bytes += token.text.size();

    CodeText coloured;
    // The UTF-8 byte count is an upper bound for the UTF-16 length, so the text grows without
    // reallocating.
    coloured.text.reserve(static_cast<qsizetype>(bytes));
    coloured.spans.reserve(tokens.size() / 2);
    for (const JSONToken& token : tokens) {
        // Measured after conversion, so a span always fits what the conversion made of the bytes.
        const auto start = static_cast<int>(coloured.text.size());
        coloured.text += qString(token.text);
        append(coloured.spans, { start, static_cast<int>(coloured.text.size()) - start, roleOf(token.kind) });
    }
    return coloured;
}

CodeText attributedPlainText(QString text)
{
    return withLineFeeds(CodeText { std::move(text), {} });
}

CodeText colouredCode(QString text, CodeLanguage language)
{
    const CodeTokenizer tokenizer(language);
    CodeText coloured = withLineFeeds(CodeText { std::move(text), {} });
    const QStringView whole(coloured.text);
    qsizetype lineStart = 0;
    // The bound is inclusive so that the empty line after a final line feed, or an empty text,
    // gets its turn too: "a\n" gives the lines at 0 and 2, then lineStart is 3 and the loop ends.
    while (lineStart <= whole.size()) {
        qsizetype lineEnd = whole.indexOf(QLatin1Char('\n'), lineStart);
        if (lineEnd < 0)
            lineEnd = whole.size();
        for (CodeSpan span : tokenizer.spans(whole.mid(lineStart, lineEnd - lineStart))) {
            // The tokenizer counts from the start of the line, the result from the start of the
            // text.
            span.start += static_cast<int>(lineStart);
            coloured.spans.push_back(span);
        }
        lineStart = lineEnd + 1;
    }
    return coloured;
}

CodeText withLineFeeds(CodeText text)
{
    if (!text.text.contains(QLatin1Char('\r')))
        return text;

    // Where each character goes once the CRs before line feeds are gone.
    const QString& before = text.text;
    // One entry more than there are characters, so that a span's end at the very end of the text
    // can be looked up. For "a\r\nb" the table is 0, 1, 1, 2, 3 and the text becomes "a\nb".
    std::vector<int> newPosition(static_cast<std::size_t>(before.size()) + 1);
    QString after;
    after.reserve(before.size());
    for (qsizetype index = 0; index < before.size(); ++index) {
        newPosition[static_cast<std::size_t>(index)] = static_cast<int>(after.size());
        const QChar character = before[index];
        if (character != QLatin1Char('\r'))
            after += character;
        else if (index + 1 == before.size() || before[index + 1] != QLatin1Char('\n'))
            after += QLatin1Char('\n');
    }
    newPosition.back() = static_cast<int>(after.size());

    std::vector<CodeSpan> spans;
    spans.reserve(text.spans.size());
    for (const CodeSpan& span : text.spans) {
        // Clamping keeps the lookup inside the table when a span reaches past the text.
        const int start = newPosition[static_cast<std::size_t>(std::clamp<qsizetype>(span.start, 0, before.size()))];
        const int end = newPosition[static_cast<std::size_t>(std::clamp<qsizetype>(span.end(), 0, before.size()))];
        // A span that held nothing but a dropped CR is now empty and is left out.
        if (end > start)
            spans.push_back({ start, end - start, span.role });
    }
    return CodeText { std::move(after), std::move(spans) };
}

} // namespace vellumbry::app
