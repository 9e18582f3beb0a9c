#include "widgets/FindBarText.h"

namespace vellumbry::app::FindBarText {

namespace {

// About two lines of a screen reader's braille display, or a few seconds of speech.
constexpr qsizetype longestSpokenRow = 160;

QString shortened(const QString& row)
{
    if (row.size() <= longestSpokenRow)
        return row;
    qsizetype end = longestSpokenRow;
    // Never half of a character outside the basic plane.
    if (row.at(end - 1).isHighSurrogate())
        --end;
    return row.left(end).trimmed() + QChar(0x2026);
}

} // namespace

QString status(std::optional<MatchPlace> place, bool partOnly)
{
    QString shown = place ? QStringLiteral("%1 of %2").arg(place->number).arg(place->count) : QStringLiteral("No matches");
    if (partOnly)
        shown += QStringLiteral(" in the part shown");
    return shown;
}

QString spoken(const QString& status, std::optional<QString> row)
{
    if (!row)
        return status;
    return status + QStringLiteral(": \u201C") + shortened(row->trimmed()) + QStringLiteral("\u201D");
}

} // namespace vellumbry::app::FindBarText
