#include "request/GraphQLText.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

bool isBlank(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar character) { return character.isSpace(); });
}

bool isIndent(QChar character)
{
    return character == QLatin1Char(' ') || character == QLatin1Char('\t');
}

} // namespace

std::optional<int> emptyOperationCaret(const QString& query)
{
    const qsizetype open = query.indexOf(QLatin1Char('{'));
    const qsizetype close = query.lastIndexOf(QLatin1Char('}'));
    if (open < 0 || close < open || query.indexOf(QLatin1Char('{'), open + 1) >= 0 || query.count(QLatin1Char('}')) != 1
        || !isBlank(QStringView(query).mid(close + 1)) || !isBlank(QStringView(query).mid(open + 1, close - open - 1)))
        return std::nullopt;
    // After the first line break inside the braces and the indent that follows it; right after
    // the brace when they stand on one line.
    const qsizetype lineBreak = query.indexOf(QLatin1Char('\n'), open + 1);
    qsizetype caret = lineBreak >= 0 && lineBreak < close ? lineBreak + 1 : open + 1;
    while (caret < close && isIndent(query.at(caret)))
        ++caret;
    return static_cast<int>(caret);
}

} // namespace vellumbry::app
