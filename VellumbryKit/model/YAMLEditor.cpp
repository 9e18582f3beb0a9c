#include "model/YAMLEditor.h"

#include "base/UTF8.h"
#include "base/UnicodeText.h"
#include "model/YAMLWriter.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace vellumbry {

namespace {

using Node = YAMLLayout::Node;
using Shape = YAMLLayout::Shape;
using Style = YAMLLayout::Style;

constexpr std::size_t none = std::string_view::npos;
// Longer sequences are written afresh rather than compared element by element.
constexpr std::size_t largestComparedSequences = 1'000'000;
// A flow collection that would grow past this is written as a block instead.
constexpr std::size_t longestFlowText = 100;

struct Edit {
    std::size_t start;
    std::size_t end;
    std::string text;
    // One scalar written over one scalar on its own line, in block context, in a form the writer
    // vouches for: it reads back as the value asked for, and nothing around it reads otherwise.
    bool plainScalar = false;
};

// Where a node stands: the column of the block collection it belongs to (-1 for the root), and
// the column at which a block written for it puts its lines.
struct Place {
    int parentColumn = -1;
    int contentIndent = 0;
    bool inFlow = false;  // inside a flow collection, where no block can stand
    // How far up the comment lines above a collection's first member reach: the line after its
    // key or dash. At the top they are the file's own, and none goes with the first member.
    std::size_t floor = std::string_view::npos;
};

bool isScalar(const Tree& tree)
{
    return tree.kind() != Tree::Kind::array && tree.kind() != Tree::Kind::object;
}

bool isNonEmptyCollection(const Tree& tree)
{
    if (const Tree::Array* elements = tree.arrayValue())
        return !elements->empty();
    if (const Tree::Object* pairs = tree.pairs())
        return !pairs->empty();
    return false;
}

bool hasLineBreak(std::string_view text)
{
    return text.find('\n') != std::string_view::npos;
}

// Single quotes hold any one-line text: only the quote itself is doubled.
bool fitsSingleQuotes(std::string_view text)
{
    return isValidUTF8(text) && !hasLineBreak(text) && !YAMLWriter::hasControlCharacterBesidesTabAndNewline(text);
}

std::string singleQuoted(std::string_view text)
{
    std::string out = "'";
    for (const char c : text) {
        out += c;
        if (c == '\'')
            out += '\'';
    }
    out += '\'';
    return out;
}

// A literal block holds one line as well as many; an existing block keeps its style for both.
bool fitsLiteralBlock(std::string_view text)
{
    return !text.empty() && text.front() != '\n' && isValidUTF8(text)
        && !YAMLWriter::hasControlCharacterBesidesTabAndNewline(text);
}

class Editor {
public:
    Editor(std::string_view text, const YAMLLayout& layout) : text_(text), layout_(layout)
    {
        // A file's first line break says how it breaks lines.
        const std::size_t firstBreak = text.find('\n');
        if (firstBreak != none && firstBreak > 0 && text[firstBreak - 1] == '\r')
            newline_ = "\r\n";
        // YAML also breaks lines at a lone carriage return, U+0085, U+2028 and U+2029, which
        // the line geometry here does not see: in such a text every edit is read back.
        for (std::size_t at = text.find('\r'); at != none && !otherLineBreaks_; at = text.find('\r', at + 1))
            otherLineBreaks_ = at + 1 == text.size() || text[at + 1] != '\n';
        otherLineBreaks_ = otherLineBreaks_ || text.find("\xC2\x85") != none || text.find("\xE2\x80\xA8") != none
            || text.find("\xE2\x80\xA9") != none;
        detectIndentation();
    }

    std::optional<YAMLEditor::Edited> run(const Tree& old, const Tree& fresh)
    {
        if (!layout_.root() || !node(0, old, fresh, Place {}, true))
            return std::nullopt;
        std::optional<std::string> text = applied();
        if (!text)
            return std::nullopt;
        // An alias shows its anchored node again, edits and all, where the tree asked for has it as
        // it was; a node deeper than the reader keeps reads as null whatever is written there.
        const bool scalarsOnly = !otherLineBreaks_ && !layout_.hasAliases && !layout_.hasLostDepths
            && std::all_of(edits_.begin(), edits_.end(), [](const Edit& edit) { return edit.plainScalar; });
        return YAMLEditor::Edited { std::move(*text), scalarsOnly };
    }

private:
    // --- Text geometry (byte offsets)

    std::size_t lineStart(std::size_t at) const
    {
        if (at == 0)
            return 0;
        const std::size_t found = text_.rfind('\n', at - 1);
        return found == none ? 0 : found + 1;
    }

    // Just past the line break that ends the line holding `at` (the end of the text on the last line).
    std::size_t afterLine(std::size_t at) const
    {
        const std::size_t found = text_.find('\n', at);
        return found == none ? text_.size() : found + 1;
    }

    // The end of the line holding `at`, before its line break.
    std::size_t lineContentEnd(std::size_t at) const
    {
        std::size_t end = text_.find('\n', at);
        if (end == none)
            return text_.size();
        if (end > at && text_[end - 1] == '\r')
            --end;
        return end;
    }

    int column(std::size_t at) const { return static_cast<int>(at - lineStart(at)); }

    bool startsLine(std::size_t at) const
    {
        const std::size_t start = lineStart(at);
        return text_.substr(start, at - start).find_first_not_of(" \t") == none;
    }

    std::string_view lineAt(std::size_t start) const { return text_.substr(start, lineContentEnd(start) - start); }

    bool isBlankLine(std::size_t start) const { return lineAt(start).find_first_not_of(" \t") == none; }

    bool isCommentLine(std::size_t start) const
    {
        const std::string_view line = lineAt(start);
        const std::size_t first = line.find_first_not_of(" \t");
        return first != none && line[first] == '#';
    }

    std::size_t previousLine(std::size_t start) const { return start == 0 ? 0 : lineStart(start - 1); }

    // The dash that introduces a sequence element, found back from the element's first character.
    std::size_t dashBefore(std::size_t at) const
    {
        while (
            at > 0 && (text_[at - 1] == ' ' || text_[at - 1] == '\t' || text_[at - 1] == '\n' || text_[at - 1] == '\r'))
            --at;
        return at > 0 && text_[at - 1] == '-' ? at - 1 : none;
    }

    // --- Indentation and line breaks of the file, for what is written fresh

    void detectIndentation()
    {
        bool foundStep = false;
        bool foundOffset = false;
        bool foundElementOffset = false;
        for (const Node& node : layout_.nodes) {
            if (!foundElementOffset && node.shape == Shape::sequence && node.style == Style::block) {
                for (const std::uint32_t child : layout_.childrenOf(node)) {
                    const Node& element = layout_.nodes[child];
                    const std::size_t dash = dashBefore(element.span.start);
                    if (element.shape != Shape::mapping || element.style != Style::block || element.hasProperties
                        || dash == none || lineStart(dash) != lineStart(element.span.start))
                        continue;
                    const int offset = column(element.span.start) - column(dash);
                    if (offset >= 2 && offset <= 8) {
                        indentation_.elementOffset = offset;
                        foundElementOffset = true;
                    }
                    break;
                }
            }
            if (node.shape != Shape::mapping || node.style != Style::block || node.childCount == 0)
                continue;
            const int keyColumn = column(layout_.keysOf(node).front().start);
            for (const std::uint32_t child : layout_.childrenOf(node)) {
                const Node& value = layout_.nodes[child];
                if (value.style != Style::block || value.hasProperties || !startsLine(value.span.start))
                    continue;
                const int offset = column(value.span.start) - keyColumn;
                if (value.shape == Shape::mapping && !foundStep && offset > 0 && offset <= 8) {
                    indentation_.step = offset;
                    foundStep = true;
                } else if (value.shape == Shape::sequence && !foundOffset && offset >= 0 && offset <= 8) {
                    indentation_.sequenceOffset = offset;
                    foundOffset = true;
                }
            }
            if (foundStep && foundOffset && foundElementOffset)
                return;
        }
    }

    std::string withLineBreaks(std::string text) const
    {
        if (newline_ == "\n")
            return text;
        std::string out;
        out.reserve(text.size() + text.size() / 16);
        for (const char c : text) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        return out;
    }

    // A piece the writer made at column `indent`, placed where its first line's indentation
    // already stands in the text and its last line break already follows.
    static std::string inPlace(std::string written, int indent)
    {
        written.erase(0, static_cast<std::size_t>(indent));
        if (!written.empty() && written.back() == '\n')
            written.pop_back();
        return written;
    }

    void replace(std::size_t start, std::size_t end, std::string text)
    {
        edits_.push_back(Edit { start, end, withLineBreaks(std::move(text)) });
    }

    void insert(std::size_t at, std::string text)
    {
        if (at == text_.size() && !text_.empty() && text_.back() != '\n')
            text.insert(0, "\n");
        replace(at, at, std::move(text));
    }

    // Removes whole lines, with the comment lines just above them (down to `floor`) and, where
    // the lines stood between two empty lines, one of those.
    void removeLines(std::size_t start, std::size_t end, std::size_t floor)
    {
        while (start > floor && isCommentLine(previousLine(start)) && previousLine(start) >= floor)
            start = previousLine(start);
        const bool blankAfter = end >= text_.size() || isBlankLine(end);
        if (start > floor && previousLine(start) >= floor && isBlankLine(previousLine(start)) && blankAfter)
            start = previousLine(start);
        replace(start, end, {});
    }

    std::optional<std::string> applied()
    {
        std::stable_sort(edits_.begin(), edits_.end(), [](const Edit& a, const Edit& b) { return a.start < b.start; });
        std::string out;
        out.reserve(text_.size() + 256);
        std::size_t done = 0;
        for (const Edit& edit : edits_) {
            if (edit.start < done)
                return std::nullopt;
            out.append(text_.substr(done, edit.start - done));
            out += edit.text;
            done = edit.end;
        }
        out.append(text_.substr(done));
        return out;
    }

    // --- Nodes

    // Edits the node in place; false (with no edit left behind) where its parent has to write it
    // afresh.
    bool node(std::uint32_t index, const Tree& old, const Tree& fresh, const Place& place, bool topLevel = false)
    {
        if (old == fresh)
            return true;
        if (index >= layout_.nodes.size())
            return false;
        const std::size_t mark = edits_.size();
        const bool edited = nodeEdits(layout_.nodes[index], old, fresh, place, topLevel);
        if (!edited)
            edits_.resize(mark);
        return edited;
    }

    bool nodeEdits(const Node& layout, const Tree& old, const Tree& fresh, const Place& place, bool topLevel)
    {
        switch (layout.shape) {
        case Shape::alias:
            return false;
        case Shape::scalar:
            return isScalar(old) && scalar(layout, fresh, place);
        case Shape::mapping:
        case Shape::sequence:
            if (layout.style == Style::flow || place.inFlow)
                return flowCollection(layout, old, fresh);
            if (layout.shape == Shape::mapping && old.pairs() && fresh.pairs())
                return mapping(layout, *old.pairs(), *fresh.pairs(), place, topLevel);
            if (layout.shape == Shape::sequence && old.arrayValue() && fresh.arrayValue())
                return sequence(layout, *old.arrayValue(), *fresh.arrayValue(), place);
            return false;
        }
        return false;
    }

    // A flow collection whose members stay where they are has each one edited in place; one that
    // gained, lost or reordered members is written again on one line.
    bool flowCollection(const Node& layout, const Tree& old, const Tree& fresh)
    {
        const Place inFlow { -1, 0, true };
        const std::size_t mark = edits_.size();
        if (sameMembers(layout, old, fresh)) {
            bool edited = true;
            for (std::size_t index = 0; edited && index < layout.childCount; ++index) {
                edited = old.pairs() ? node(layout_.childrenOf(layout)[index], (*old.pairs())[index].value,
                                           (*fresh.pairs())[index].value, inFlow)
                                     : node(layout_.childrenOf(layout)[index], (*old.arrayValue())[index],
                                           (*fresh.arrayValue())[index], inFlow);
            }
            if (edited)
                return true;
            edits_.resize(mark);
        }
        if (isScalar(fresh))
            return false;
        std::string written = YAMLWriter::flowText(fresh);
        if (written.size() > longestFlowText && isNonEmptyCollection(fresh))
            return false;
        replace(layout.span.start, layout.span.end, std::move(written));
        return true;
    }

    bool sameMembers(const Node& layout, const Tree& old, const Tree& fresh) const
    {
        if (old.pairs() && fresh.pairs() && layout.simpleKeys && old.pairs()->size() == fresh.pairs()->size()
            && layout.childCount == old.pairs()->size()) {
            return std::equal(old.pairs()->begin(), old.pairs()->end(), fresh.pairs()->begin(),
                [](const Tree::Pair& a, const Tree::Pair& b) { return textEquals(a.key, b.key); });
        }
        return old.arrayValue() && fresh.arrayValue() && old.arrayValue()->size() == fresh.arrayValue()->size()
            && layout.childCount == old.arrayValue()->size();
    }

    bool scalar(const Node& layout, const Tree& fresh, const Place& place)
    {
        if (isNonEmptyCollection(fresh))
            return false;
        const std::string* text = fresh.stringValue();
        if (!text) {
            replaceScalar(layout, YAMLWriter::inlineText(fresh), place);
            return true;
        }
        if (place.inFlow) {
            // Flow context ends a plain scalar at its indicators, and holds no block.
            const bool plain = layout.style == Style::plain && !YAMLWriter::needsQuotes(*text)
                && text->find_first_of(",[]{}:#") == std::string::npos;
            const bool single = layout.style == Style::singleQuoted && fitsSingleQuotes(*text);
            replaceScalar(layout, plain ? *text : single ? singleQuoted(*text) : YAMLWriter::quoted(*text), place);
            return true;
        }
        switch (layout.style) {
        case Style::literal:
        case Style::folded:
            if (fitsLiteralBlock(*text))
                return block(layout, *text, place);
            break;
        case Style::singleQuoted:
            if (fitsSingleQuotes(*text)) {
                replaceScalar(layout, singleQuoted(*text), place);
                return true;
            }
            break;
        case Style::doubleQuoted:
            replaceScalar(layout, YAMLWriter::quoted(*text), place);
            return true;
        default:
            break;
        }
        // The writer's own choice: plain where that reads back, a block for lines, else quotes.
        if (YAMLWriter::qualifiesForBlock(*text))
            return block(layout, *text, place);
        replaceScalar(layout, YAMLWriter::inlineText(fresh), place);
        return true;
    }

    // `written` is the writer's inline form of the value, single quotes or a plain text that is
    // no indicator in flow context: each reads back as the value by itself.
    void replaceScalar(const Node& layout, std::string written, const Place& place)
    {
        // An empty plain scalar is the nothing right after its key's ":" or its dash; but where
        // nothing marks it (an explicit "?" entry without ":"), what goes there may read as a key,
        // so only a scalar that was written out counts as one written over.
        const std::size_t start = layout.span.start;
        const bool empty = start == layout.span.end;
        if (empty)
            written.insert(0, " ");
        const std::string_view old = text_.substr(start, layout.span.end - start);
        // How the text after a scalar is scanned depends on the scalar's style (blank lines after
        // a plain one may hold tabs, say): only a scalar written in its old style leaves it alone.
        const Style style = written.front() == '"' ? Style::doubleQuoted
            : written.front() == '\''             ? Style::singleQuoted
            : written.front() == '!'               ? Style::literal  // a tag: no style of its own here
                                                   : Style::plain;
        const bool plainScalar = !empty && style == layout.style && !place.inFlow && place.parentColumn >= 0
            && !layout.hasProperties && old.find_first_of("\r\n") == std::string_view::npos
            && written.find('\n') == std::string::npos;
        replace(layout.span.start, layout.span.end, std::move(written));
        edits_.back().plainScalar = plainScalar;
    }

    bool block(const Node& layout, std::string_view text, const Place& place)
    {
        if (place.parentColumn < 0)
            return false;
        const bool wasBlock = layout.style == Style::literal || layout.style == Style::folded;
        const std::size_t headerLineEnd = lineContentEnd(layout.span.start);
        int indent = place.contentIndent;
        if (wasBlock) {
            // The old block's own indentation, from its first line with content.
            for (std::size_t line = afterLine(layout.span.start); line < layout.span.end; line = afterLine(line)) {
                const std::size_t first = text_.find_first_not_of(' ', line);
                if (first < lineContentEnd(line)) {
                    indent = static_cast<int>(first - line);
                    break;
                }
            }
        }
        const int indicator = indent - place.parentColumn;
        if (indicator < 1 || indicator > 9)
            return false;
        const std::string header = YAMLWriter::blockHeader(text, indicator);
        const std::string lines = YAMLWriter::blockContent(text, indent);
        if (!wasBlock) {
            const std::string lead = layout.span.start == layout.span.end ? " " : "";
            replace(layout.span.start, lineContentEnd(layout.span.end), lead + header + "\n" + lines);
            return true;
        }
        // The same header keeps its line, and any comment on it.
        const std::string_view oldHeader
            = text_.substr(layout.span.start, text_.find_first_of(" \t\r\n#", layout.span.start) - layout.span.start);
        if (!layout.hasProperties && oldHeader == header && headerLineEnd < layout.span.end) {
            replace(afterLine(layout.span.start), layout.span.end, lines);
            return true;
        }
        replace(layout.span.start, layout.span.end, header + "\n" + lines);
        return true;
    }

    // --- Mappings

    struct Entry {
        std::size_t keyStart;
        std::size_t end;  // just past the entry's last character
    };

    Entry entry(const Node& layout, std::size_t index) const
    {
        const YAMLLayout::Span key = layout_.keysOf(layout)[index];
        const Node& value = layout_.nodes[layout_.childrenOf(layout)[index]];
        return { key.start, std::max(key.end, value.span.end) };
    }

    bool mapping(
        const Node& layout, const Tree::Object& old, const Tree::Object& fresh, const Place& outer, bool topLevel)
    {
        if (fresh.empty() || !layout.simpleKeys || layout.childCount != old.size())
            return false;
        // Each new pair's place among the old ones; the old ones that stay must keep their order.
        std::vector<std::size_t> match(fresh.size(), none);
        std::size_t lastMatched = none;
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            for (std::size_t k = 0; k < j; ++k) {
                if (textEquals(fresh[k].key, fresh[j].key))
                    return false;
            }
            for (std::size_t i = 0; i < old.size(); ++i) {
                if (textEquals(old[i].key, fresh[j].key)) {
                    match[j] = i;
                    break;
                }
            }
            if (match[j] == none)
                continue;
            if (lastMatched != none && match[j] <= lastMatched)
                return false;
            lastMatched = match[j];
        }
        const int keyColumn = column(layout_.keysOf(layout).front().start);
        // The first key of a mapping inside a sequence element shares the dash's line: that line
        // cannot go, nor can anything go before it.
        if (!startsLine(layout_.keysOf(layout).front().start) && match.front() != 0)
            return false;

        const std::size_t firstFloor
            = outer.floor == none ? lineStart(layout_.keysOf(layout).front().start) : outer.floor;
        std::size_t previous = none;  // the last old entry written so far
        std::size_t nextOld = 0;
        std::string pending;  // new entries waiting to go in after `previous`
        const auto flush = [&] {
            if (pending.empty())
                return;
            std::size_t at;
            if (previous == none) {
                at = lineStart(layout_.keysOf(layout).front().start);
                if (topLevel && YAMLWriter::isBlankLineKey(old.front().key))
                    pending += "\n";
            } else {
                at = afterLine(entry(layout, previous).end);
            }
            insert(at, std::move(pending));
            pending.clear();
        };
        for (std::size_t j = 0; j < fresh.size(); ++j) {
            if (match[j] == none) {
                std::string written
                    = YAMLWriter::entry(YAMLWriter::key(fresh[j].key), fresh[j].value, keyColumn, indentation_);
                if (topLevel && YAMLWriter::isBlankLineKey(fresh[j].key)
                    && !followsBlankLine(layout, previous, pending))
                    written.insert(0, "\n");
                pending += written;
                continue;
            }
            const std::size_t i = match[j];
            flush();
            for (; nextOld < i; ++nextOld) {
                if (!removeEntry(layout, nextOld, firstFloor))
                    return false;
            }
            nextOld = i + 1;
            const Place place { keyColumn, keyColumn + indentation_.step, false,
                afterLine(layout_.keysOf(layout)[i].end) };
            if (!node(layout_.childrenOf(layout)[i], old[i].value, fresh[j].value, place)
                && !rewriteEntry(layout, i, fresh[j].value))
                return false;
            previous = i;
        }
        flush();
        for (; nextOld < old.size(); ++nextOld) {
            if (!removeEntry(layout, nextOld, firstFloor))
                return false;
        }
        return true;
    }

    // Whether new entries inserted after `previous` (none: before the first) follow an empty line
    // already; a new first entry never gets one.
    bool followsBlankLine(const Node& layout, std::size_t previous, const std::string& pending) const
    {
        if (!pending.empty())
            return pending.ends_with("\n\n");
        if (previous == none)
            return true;
        const std::size_t at = afterLine(entry(layout, previous).end);
        return at == 0 || isBlankLine(previousLine(at));
    }

    bool removeEntry(const Node& layout, std::size_t index, std::size_t firstFloor)
    {
        const Entry removed = entry(layout, index);
        if (!startsLine(removed.keyStart))
            return false;
        const std::size_t start = lineStart(removed.keyStart);
        const std::size_t floor = index > 0 ? afterLine(entry(layout, index - 1).end) : firstFloor;
        removeLines(start, afterLine(removed.end), floor);
        return true;
    }

    bool rewriteEntry(const Node& layout, std::size_t index, const Tree& value)
    {
        const Entry rewritten = entry(layout, index);
        const YAMLLayout::Span key = layout_.keysOf(layout)[index];
        const int keyColumn = column(key.start);
        const std::string writtenKey(text_.substr(key.start, key.end - key.start));
        replace(rewritten.keyStart, lineContentEnd(rewritten.end),
            inPlace(YAMLWriter::entry(writtenKey, value, keyColumn, indentation_), keyColumn));
        return true;
    }

    // --- Sequences

    bool sequence(const Node& layout, const Tree::Array& old, const Tree::Array& fresh, const Place& outer)
    {
        const std::size_t n = old.size();
        const std::size_t m = fresh.size();
        if (m == 0 || layout.childCount != n || n * m > largestComparedSequences)
            return false;
        std::vector<std::size_t> dashes(n);
        for (std::size_t i = 0; i < n; ++i) {
            dashes[i] = dashBefore(layout_.nodes[layout_.childrenOf(layout)[i]].span.start);
            if (dashes[i] == none)
                return false;
        }
        const int dashColumn = column(dashes.front());
        const std::size_t firstFloor = outer.floor == none ? lineStart(dashes.front()) : outer.floor;

        // The longest common subsequence of old and new elements: what stays as it is.
        std::vector<std::uint32_t> common((n + 1) * (m + 1), 0);
        const auto at = [&](std::size_t i, std::size_t j) -> std::uint32_t& { return common[i * (m + 1) + j]; };
        for (std::size_t i = n; i-- > 0;) {
            for (std::size_t j = m; j-- > 0;)
                at(i, j) = old[i] == fresh[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
        }

        std::size_t previous = none;  // the last old element that stays in place
        std::vector<std::size_t> removed;
        std::vector<std::size_t> added;
        // Between two unchanged elements, removed and added ones pair up as changed elements;
        // what is left over goes or comes.
        const auto settle = [&] {
            const std::size_t changed = std::min(removed.size(), added.size());
            for (std::size_t k = 0; k < changed; ++k) {
                const std::size_t i = removed[k];
                const Place place { dashColumn, dashColumn + 2, false, afterLine(dashes[i]) };
                if (!node(layout_.childrenOf(layout)[i], old[i], fresh[added[k]], place)
                    && !rewriteElement(layout, i, dashes[i], fresh[added[k]]))
                    return false;
                previous = i;
            }
            for (std::size_t k = changed; k < removed.size(); ++k) {
                if (!removeElement(layout, removed[k], dashes, firstFloor))
                    return false;
            }
            if (added.size() > changed) {
                std::string written;
                for (std::size_t k = changed; k < added.size(); ++k)
                    written += YAMLWriter::element(fresh[added[k]], dashColumn, indentation_);
                if (previous == none && !startsLine(dashes.front()))
                    return false;
                insert(previous == none ? lineStart(dashes.front()) : afterLine(elementEnd(layout, previous)),
                    std::move(written));
            }
            removed.clear();
            added.clear();
            return true;
        };
        std::size_t i = 0;
        std::size_t j = 0;
        while (i < n || j < m) {
            if (i < n && j < m && old[i] == fresh[j] && at(i, j) == at(i + 1, j + 1) + 1) {
                if (!settle())
                    return false;
                previous = i;
                ++i;
                ++j;
            } else if (j < m && (i == n || at(i, j + 1) >= at(i + 1, j))) {
                added.push_back(j++);
            } else {
                removed.push_back(i++);
            }
        }
        return settle();
    }

    std::size_t elementEnd(const Node& layout, std::size_t index) const
    {
        return layout_.nodes[layout_.childrenOf(layout)[index]].span.end;
    }

    bool removeElement(
        const Node& layout, std::size_t index, const std::vector<std::size_t>& dashes, std::size_t firstFloor)
    {
        if (!startsLine(dashes[index]))
            return false;
        const std::size_t start = lineStart(dashes[index]);
        const std::size_t floor = index > 0 ? afterLine(elementEnd(layout, index - 1)) : firstFloor;
        removeLines(start, afterLine(elementEnd(layout, index)), floor);
        return true;
    }

    bool rewriteElement(const Node& layout, std::size_t index, std::size_t dash, const Tree& value)
    {
        const int dashColumn = column(dash);
        replace(dash, lineContentEnd(elementEnd(layout, index)),
            inPlace(YAMLWriter::element(value, dashColumn, indentation_), dashColumn));
        return true;
    }

    std::string_view text_;
    const YAMLLayout& layout_;
    std::string newline_ = "\n";
    bool otherLineBreaks_ = false;
    YAMLWriter::Indentation indentation_;
    std::vector<Edit> edits_;
};

}  // namespace

std::optional<YAMLEditor::Edited> YAMLEditor::edit(
    std::string_view text, const YAMLLayout& layout, const Tree& old, const Tree& fresh)
{
    Editor editor(text, layout);
    return editor.run(old, fresh);
}

}  // namespace vellumbry
