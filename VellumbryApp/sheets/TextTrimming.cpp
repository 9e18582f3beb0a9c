/*
 * Strips blanks and tabs from both ends of a text by moving two indexes inwards, then copies out
 * what lies between them.
 */
#include "TextTrimming.h"

namespace vellumbry::app {

bool isHorizontalSpace(QChar c)
{
    return c == u'\t' || c.category() == QChar::Separator_Space;
}

QString trimmedHorizontally(QStringView text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && isHorizontalSpace(text[start]))
        ++start;
    // `end > start` stops this loop when the text was all blanks: the result is empty.
    while (end > start && isHorizontalSpace(text[end - 1]))
        --end;
    return text.mid(start, end - start).toString();
}

} // namespace vellumbry::app
