#include "response/ShownText.h"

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

// Between a space or a sign and what follows: where a display line may end without cutting a
// word in two, on screen and for a screen reader's words and lines.
bool isWordEdge(const std::string& text, std::size_t at)
{
    const auto before = static_cast<unsigned char>(text[at - 1]);
    const bool wordCharacter = (before >= '0' && before <= '9') || (before >= 'A' && before <= 'Z')
        || (before >= 'a' && before <= 'z') || before == '_';
    return before < 0x80 && !wordCharacter;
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
        // A long line goes on in display lines of at most lineLimit bytes, cut at a word's edge
        // within the last quarter of the limit, else between characters (a run of letters that
        // long wraps anywhere on screen all the same).
        std::size_t piece = lineStart;
        while (lineEnd - piece > lineLimit) {
            std::size_t cut = piece + lineLimit;
            std::size_t edge = cut;
            while (edge > cut - lineLimit / 4 && !isWordEdge(text_, edge))
                --edge;
            if (edge > cut - lineLimit / 4) {
                cut = edge;
            } else {
                while (cut > piece + 1 && isContinuationByte(text_[cut]))
                    --cut;
            }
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
