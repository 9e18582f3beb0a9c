/*
 * Finds and counts a query in UTF-8 text, ignoring case, and gives places as byte offsets. An
 * ASCII query is lowered once and compared byte by byte in place; any other query goes through
 * QString line by line, which costs a conversion of the whole text on each call. findText and
 * countText choose between the two ways by the same test, so the count agrees with the places
 * found.
 */
#include "response/TextSearch.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace vellumbry::app {

namespace {

constexpr std::array<unsigned char, 256> makeFolded()
{
    std::array<unsigned char, 256> folded {};
    for (int byte = 0; byte < 256; ++byte)
        folded[byte] = static_cast<unsigned char>(byte >= 'A' && byte <= 'Z' ? byte - 'A' + 'a' : byte);
    return folded;
}

constexpr std::array<unsigned char, 256> folded = makeFolded();

// The query must be lowered already, and `at` must have query.size() bytes left; only the text's
// side is folded here.
bool equalFolded(const char* at, std::string_view query)
{
    for (std::size_t index = 0; index < query.size(); ++index) {
        if (folded[static_cast<unsigned char>(at[index])] != static_cast<unsigned char>(query[index]))
            return false;
    }
    return true;
}

// Every match of an ASCII query in [from, to), in order; bytes of other characters never match.
template <class Visit>
void eachASCIIMatch(std::string_view text, std::string_view lowered, std::size_t from, std::size_t to, Visit visit)
{
    // The std::min keeps the subtraction from wrapping round when `from` lies past `to`. The query
    // must not be empty, as its first byte is read next.
    if (lowered.size() > to - std::min(from, to))
        return;
    const auto first = static_cast<unsigned char>(lowered.front());
    const bool letter = first >= 'a' && first <= 'z';
    for (std::size_t at = from; at + lowered.size() <= to; ++at) {
        const auto byte = static_cast<unsigned char>(text[at]);
        // A cheap test on the first byte before the full comparison: a query starting with "k"
        // goes on at "k" or "K", one starting with "7" only at "7".
        if (byte != first && !(letter && byte == first - 'a' + 'A'))
            continue;
        // `visit` returns false to stop the scan. The scan moves on by one byte, so matches may
        // overlap: "aa" is found twice in "aaa".
        if (equalFolded(text.data() + at, lowered) && !visit(at))
            return;
    }
}

std::optional<TextMatch> findASCII(
    std::string_view text, std::string_view lowered, std::size_t from, SearchDirection direction)
{
    std::optional<std::size_t> found;
    if (direction == SearchDirection::forward) {
        eachASCIIMatch(text, lowered, from, text.size(), [&](std::size_t at) { return found = at, false; });
        // The wrapped scan needs only matches that start before `from`. With `from` 10 and a query
        // of 3 bytes the limit is 12, so the last start tried is 9.
        if (!found)
            eachASCIIMatch(text, lowered, 0, std::min(text.size(), from + lowered.size() - 1),
                [&](std::size_t at) { return found = at, false; });
    } else {
        // Runs from the front and lets each match overwrite the one before, so the last one stays.
        // Ending the range at `from` keeps out a match that reaches past it.
        eachASCIIMatch(text, lowered, 0, from, [&](std::size_t at) { return found = at, true; });
        if (!found)
            eachASCIIMatch(text, lowered, 0, text.size(), [&](std::size_t at) { return found = at, true; });
    }
    if (!found)
        return std::nullopt;
    return TextMatch { *found, *found + lowered.size() };
}

// Matches of a query with other letters, line by line in Qt's case folding, as byte offsets.
std::vector<TextMatch> allMatches(std::string_view text, const QString& query)
{
    std::vector<TextMatch> matches;
    std::size_t lineStart = 0;
    // With <= the empty line after a final newline gets its turn too; then lineStart becomes size
    // + 1 and the loop ends.
    while (lineStart <= text.size()) {
        std::size_t lineEnd = text.find('\n', lineStart);
        if (lineEnd == std::string_view::npos)
            lineEnd = text.size();
        // Refers to the text's own bytes without a copy, so it must not outlive `text`.
        const QByteArray bytes
            = QByteArray::fromRawData(text.data() + lineStart, static_cast<qsizetype>(lineEnd - lineStart));
        const QString line = QString::fromUtf8(bytes);
        for (qsizetype at = line.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
             at = line.indexOf(query, at + 1, Qt::CaseInsensitive)) {
            // Qt counts UTF-16 units, callers need bytes. In "éé" the second match is at index 1,
            // but "é" takes two bytes, so it becomes start 2, end 4. The length is taken from the
            // line, not the query, because the other case of a letter can take a different number
            // of bytes.
            const std::size_t start = lineStart + static_cast<std::size_t>(line.left(at).toUtf8().size());
            const std::size_t length = static_cast<std::size_t>(line.mid(at, query.size()).toUtf8().size());
            matches.push_back({ start, start + length });
        }
        lineStart = lineEnd + 1;
    }
    return matches;
}

bool isASCII(const QString& query)
{
    return std::all_of(query.begin(), query.end(), [](QChar character) { return character.unicode() < 0x80; });
}

} // namespace

// When `start` is where a match begins, `before` is that match's index from zero: matches at 0, 5
// and 9 with `start` 5 give 1 of 3.
MatchCount countText(std::string_view text, const QString& query, std::size_t start)
{
    MatchCount counted;
    if (query.isEmpty())
        return counted;
    const auto count = [&](std::size_t at) {
        ++counted.count;
        if (at < start)
            ++counted.before;
        return true;
    };
    if (isASCII(query)) {
        const std::string lowered = query.toLower().toLatin1().toStdString();
        eachASCIIMatch(text, lowered, 0, text.size(), count);
        return counted;
    }
    for (const TextMatch& match : allMatches(text, query))
        count(match.start);
    return counted;
}

std::optional<TextMatch> findText(
    std::string_view text, const QString& query, std::size_t from, SearchDirection direction)
{
    if (query.isEmpty())
        return std::nullopt;
    // Keeps the search ranges inside the text when the caller's position is past its end.
    from = std::min(from, text.size());
    if (isASCII(query))
        return findASCII(text, query.toLower().toLatin1().toStdString(), from, direction);

    const std::vector<TextMatch> matches = allMatches(text, query);
    if (matches.empty())
        return std::nullopt;
    if (direction == SearchDirection::forward) {
        const auto next
            = std::find_if(matches.begin(), matches.end(), [&](const TextMatch& match) { return match.start >= from; });
        return next != matches.end() ? *next : matches.front();
    }
    // The matches are in ascending order, so the first fit from the back is the nearest one before
    // `from`; without one, the last match of all is the wrap-around.
    const auto previous
        = std::find_if(matches.rbegin(), matches.rend(), [&](const TextMatch& match) { return match.end <= from; });
    return previous != matches.rend() ? *previous : matches.back();
}

} // namespace vellumbry::app
