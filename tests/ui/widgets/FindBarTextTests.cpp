// What the find bar shows beside its field and what it tells a screen reader as the search
// changes: the count, and the row of the match with it.
#include "widgets/FindBarText.h"

#include <gtest/gtest.h>

namespace vellumbry::app {
namespace {

TEST(FindBarText, theStatusSaysWhichMatchOfHowManyOrNone)
{
    EXPECT_EQ(FindBarText::status(MatchPlace { 3, 12 }, false), QStringLiteral("3 of 12"));
    EXPECT_EQ(FindBarText::status(std::nullopt, false), QStringLiteral("No matches"));
    EXPECT_EQ(FindBarText::status(MatchPlace { 1, 2 }, true), QStringLiteral("1 of 2 in the part shown"));
    EXPECT_EQ(FindBarText::status(std::nullopt, true), QStringLiteral("No matches in the part shown"));
}

TEST(FindBarText, whatIsSpokenReadsTheRowOfTheMatchAfterTheCount)
{
    const QString longRow = QStringLiteral("  \"text\": \"") + QString(200, QLatin1Char('a')) + QStringLiteral("\"");
    // An emoji's two halves stand across the place where a long row is cut.
    const QString emojiAtTheCut = QString(159, QLatin1Char('b')) + QStringLiteral("\U0001F600 and more");
    const struct {
        const char* what;
        QString status;
        std::optional<QString> row;
        QString spoken;
    } cases[] = {
        { "a match", QStringLiteral("1 of 3"), QStringLiteral("    \"dessert\": \"Apple pie\",\n"),
            QStringLiteral("1 of 3: \u201C\"dessert\": \"Apple pie\",\u201D") },
        { "no match: the count alone", QStringLiteral("No matches"), std::nullopt, QStringLiteral("No matches") },
        { "an empty row", QStringLiteral("2 of 2"), QString(), QStringLiteral("2 of 2: \u201C\u201D") },
        { "a long row, cut", QStringLiteral("1 of 1"), longRow,
            QStringLiteral("1 of 1: \u201C\"text\": \"") + QString(151, QLatin1Char('a')) + QStringLiteral("\u2026\u201D") },
        { "cut before a character's second half", QStringLiteral("1 of 1"), emojiAtTheCut,
            QStringLiteral("1 of 1: \u201C") + QString(159, QLatin1Char('b')) + QStringLiteral("\u2026\u201D") },
    };
    for (const auto& example : cases)
        EXPECT_EQ(FindBarText::spoken(example.status, example.row), example.spoken) << example.what;
}

} // namespace
} // namespace vellumbry::app
