#pragma once

#include "widgets/CodeTokenizer.h"

#include <QString>

#include <vector>

namespace vellumbry {
class JSONTokenList;
}

namespace vellumbry::app {

// A text with its colours, ready for a CodeView: the spans cover the whole text in UTF-16
// units, in order and apart; what no span covers is plain text. A value: made on any thread
// (a large response body is coloured on a worker) and handed to the view on the main thread.
struct CodeText {
    QString text;
    std::vector<CodeSpan> spans;

    friend bool operator==(const CodeText&, const CodeText&) = default;
};

// The coloured text of a pretty-printed JSON text's tokens: keys purple, strings red, numbers
// blue, literals orange, punctuation and white space dimmed.
CodeText attributedJSON(const JSONTokenList& tokens);

// A text in the code font and the text colour.
CodeText attributedPlainText(QString text);

// A whole text coloured line by line the way the code editor colours it.
CodeText colouredCode(QString text, CodeLanguage language);

// The text with its line breaks as single line feeds (CR LF and a lone CR), the spans moved with
// it. A text view counts CR LF as one break, so spans only line up with a text without CRs; every
// function above gives such a text.
CodeText withLineFeeds(CodeText text);

} // namespace vellumbry::app
