#include "response/ShownText.h"

#include "base/UnicodeText.h"

#include <algorithm>
#include <cstring>

namespace vellumbry::app {

namespace {

constexpr int roleShift = 28;
constexpr std::uint32_t startMask = (std::uint32_t { 1 } << roleShift) - 1;

std::uint32_t packed(std::size_t start, CodeRole role)
{
    return static_cast<std::uint32_t>(start) | (static_cast<std::uint32_t>(role) << roleShift);
}

std::size_t startOf(std::uint32_t run)
{
    return run & startMask;
}

CodeRole roleOf(std::uint32_t run)
{
    return static_cast<CodeRole>(run >> roleShift);
}

bool isContinuationByte(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
}

bool isBlank(char byte)
{
    return byte == ' ' || byte == '\t' || byte == '\v' || byte == '\f';
}

// A sign that closes what comes before it, after which a line may end as the screen would end it.
bool closesClause(char byte)
{
    return byte == ',' || byte == ';' || byte == ')' || byte == ']' || byte == '}' || byte == '>';
}

// What a URL written in a text ends at: white space, a control character, a quote or an angle
// bracket.
bool endsURL(char byte)
{
    const auto value = static_cast<unsigned char>(byte);
    return value <= 0x20 || value == 0x7F || byte == '"' || byte == '\'' || byte == '`' || byte == '<' || byte == '>';
}

// "://" after a URL's scheme, also as a JSON writer may escape it.
bool startsSchemeSeparator(std::string_view text, std::size_t at)
{
    return text.substr(at, 3) == "://" || text.substr(at, 5) == R"(:\/\/)";
}

// Whether the byte at `at` lies in a URL, and from where on that is known: from its "://" or from
// the end of what came before it. The look back goes no further than `floor`, whose own answer
// is `floorInURL`, so that no byte of a long line is looked at more than a few times.
struct URLReach {
    bool inURL = false;
    std::size_t from = 0;
};

URLReach urlReach(std::string_view text, std::size_t at, std::size_t floor, bool floorInURL)
{
    for (std::size_t index = at + 1; index-- > floor;) {
        if (endsURL(text[index]))
            return { false, index };
        if (startsSchemeSeparator(text, index))
            return { true, index };
    }
    return { floorInURL, floor };
}

// Whether a cut before `at` leaves every character whole, where the byte before it is ASCII: only
// a mark that follows (a combining accent, a joiner, a variation selector) would join the two.
bool startsCharacter(std::string_view text, std::size_t at)
{
    if (at >= text.size() || static_cast<unsigned char>(text[at]) < 0x80)
        return true;
    std::size_t end = at + 1;
    while (end < text.size() && isContinuationByte(text[end]))
        ++end;
    const std::string_view pair = text.substr(at - 1, end - at + 1);
    return prefixLength(pair, 1, pair.size()) == 1;
}

// Where a display line that starts at `piece` and may go on to `lineEnd` ends, at most lineLimit
// bytes on: where the screen would break the line, after white space or after a sign that closes
// a clause, the last such place, and never inside a number, a word or a URL. A run with no such
// place is cut between two characters.
std::size_t displayLineEnd(std::string_view text, std::size_t piece, std::size_t lineEnd, bool pieceInURL)
{
    const std::size_t limit = piece + ShownText::lineLimit;
    for (std::size_t at = limit; at > piece;) {
        const char before = text[at - 1];
        if (!isBlank(before) && !closesClause(before)) {
            --at;
            continue;
        }
        const URLReach url = isBlank(before) ? URLReach {} : urlReach(text, at - 1, piece, pieceInURL);
        if (url.inURL) {
            // Nothing between the URL's start and here ends it.
            at = url.from;
            continue;
        }
        if (startsCharacter(text, at))
            return at;
        --at;
    }
    const bool ascii
        = static_cast<unsigned char>(text[limit - 1]) < 0x80 && static_cast<unsigned char>(text[limit]) < 0x80;
    if (ascii)
        return limit;
    return piece + prefixLength(text.substr(piece, lineEnd - piece), std::string_view::npos, ShownText::lineLimit);
}

std::string withLineFeeds(std::string text)
{
    if (text.find('\r') == std::string::npos)
        return text;
    std::string out;
    out.reserve(text.size());
    for (std::size_t index = 0; index < text.size(); ++index) {
        if (text[index] != '\r') {
            out.push_back(text[index]);
            continue;
        }
        out.push_back('\n');
        if (index + 1 < text.size() && text[index + 1] == '\n')
            ++index;
    }
    return out;
}

} // namespace

ShownText::Builder::Builder(std::size_t expectedSize)
{
    text_.reserve(expectedSize);
}

void ShownText::Builder::mark(CodeRole role)
{
    if (marked_ && role == role_)
        return;
    // A run that has not begun yet takes the new role rather than leaving an empty run.
    if (!runs_.empty() && startOf(runs_.back()) == text_.size())
        runs_.pop_back();
    if (!runs_.empty() && roleOf(runs_.back()) == role) {
        role_ = role;
        return;
    }
    runs_.push_back(packed(text_.size(), role));
    marked_ = true;
    role_ = role;
}

void ShownText::Builder::append(std::string_view text, CodeRole role)
{
    mark(role);
    text_.append(text);
}

ShownText ShownText::Builder::finish() &&
{
    text_.shrink_to_fit();
    runs_.shrink_to_fit();
    return ShownText(std::move(text_), std::move(runs_));
}

ShownText::ShownText(std::string text, std::vector<std::uint32_t> runs)
    : text_(std::move(text))
    , runs_(std::move(runs))
{
    findLines();
}

ShownText ShownText::plain(std::string text)
{
    return ShownText(withLineFeeds(std::move(text)), {});
}

void ShownText::findLines()
{
    lineStarts_.assign(1, 0);
    const char* const begin = text_.data();
    const std::size_t size = text_.size();
    std::size_t lineStart = 0;
    while (lineStart < size) {
        const void* found = std::memchr(begin + lineStart, '\n', size - lineStart);
        const std::size_t lineEnd = found ? static_cast<std::size_t>(static_cast<const char*>(found) - begin) : size;
        // A long line goes on in display lines of at most lineLimit bytes, so that no line costs
        // more than a few rows to lay out.
        std::size_t piece = lineStart;
        bool pieceInURL = false;
        while (lineEnd - piece > lineLimit) {
            const std::size_t cut = displayLineEnd(text_, piece, lineEnd, pieceInURL);
            pieceInURL = urlReach(text_, cut, piece, pieceInURL).inURL;
            lineStarts_.push_back(static_cast<std::uint32_t>(cut));
            piece = cut;
        }
        if (!found)
            break;
        lineStart = lineEnd + 1;
        lineStarts_.push_back(static_cast<std::uint32_t>(lineStart));
    }
    lineStarts_.shrink_to_fit();
}

std::string_view ShownText::line(std::size_t line) const
{
    const std::size_t start = lineStarts_[line];
    std::size_t end = line + 1 < lineStarts_.size() ? lineStarts_[line + 1] : text_.size();
    if (end > start && text_[end - 1] == '\n')
        --end;
    return std::string_view(text_).substr(start, end - start);
}

std::size_t ShownText::lineAt(std::size_t offset) const
{
    const auto after = std::upper_bound(lineStarts_.begin(), lineStarts_.end(), offset);
    return static_cast<std::size_t>(after - lineStarts_.begin()) - 1;
}

std::vector<ShownRun> ShownText::runs(std::size_t from, std::size_t to) const
{
    std::vector<ShownRun> found;
    // The last run starting at or before `from`, then every run starting before `to`.
    auto run = std::upper_bound(runs_.begin(), runs_.end(), from,
        [](std::size_t offset, std::uint32_t candidate) { return offset < startOf(candidate); });
    if (run != runs_.begin())
        --run;
    for (; run != runs_.end() && startOf(*run) < to; ++run) {
        const std::size_t end = run + 1 != runs_.end() ? startOf(*(run + 1)) : text_.size();
        const std::size_t start = std::max(startOf(*run), from);
        const std::size_t stop = std::min(end, to);
        if (stop > start && roleOf(*run) != CodeRole::text)
            found.push_back({ start, stop - start, roleOf(*run) });
    }
    return found;
}

} // namespace vellumbry::app
