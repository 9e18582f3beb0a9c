/*
 * Builds a Tree from one YAML document by pulling libyaml events one at a time and keeping the
 * open collections on a stack of frames instead of recursing. A start event pushes a frame, an end
 * event pops it, and each finished node is handed to the frame around it or, with none left,
 * becomes the root. When a layout is wanted, the same pass turns libyaml's character marks into
 * byte spans and gathers each collection's members until it closes. Anchored nodes are stored as
 * copies and aliases copy them again, both charged against one budget for the whole reading.
 * Failures leave as ParseError with a position, or as std::bad_alloc when memory runs out.
 */
#include "model/YAMLReader.h"

#include "base/UnicodeText.h"
#include "model/YAMLSchema.h"

#include <fmt/format.h>
#include <unicode/utf8.h>
#include <yaml.h>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace vellumbry {

namespace {

constexpr std::string_view invalidYAML = "This isn\u2019t valid YAML: ";

// A null pointer, as for an absent tag or context, gives an empty view. The view points into
// libyaml's memory, so copy it if it must outlive the event or the parser.
std::string_view textOf(const yaml_char_t* text)
{
    return text ? std::string_view(reinterpret_cast<const char*>(text)) : std::string_view {};
}

// The length of the line break at this offset, 0 when there is none. libyaml counts CR LF,
// CR, LF, NEL, LS and PS as one line break each.
std::size_t lineBreakLength(std::string_view text, std::size_t at)
{
    const std::string_view rest = text.substr(at);
    // CR LF has to be tested before a lone CR, or it would count as two breaks and every later
    // line number would be off.
    if (rest.starts_with("\r\n"))
        return 2;
    if (rest.starts_with('\r') || rest.starts_with('\n'))
        return 1;
    if (rest.starts_with("\xC2\x85"))
        return 2;
    if (rest.starts_with("\xE2\x80\xA8") || rest.starts_with("\xE2\x80\xA9"))
        return 3;
    return 0;
}

std::optional<std::string_view> lineAt(std::string_view text, std::size_t line)
{
    std::size_t current = 0;
    std::size_t start = 0;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t breakLength = lineBreakLength(text, at);
        if (breakLength == 0) {
            ++at;
            continue;
        }
        if (current == line)
            return text.substr(start, at - start);
        at += breakLength;
        start = at;
        ++current;
    }
    if (current == line)
        return text.substr(start);
    return std::nullopt;
}

// The line and column (in characters) of a byte offset, for the reader's errors that give
// only an offset.
yaml_mark_t markAt(std::string_view text, std::size_t offset)
{
    yaml_mark_t mark {};
    offset = std::min(offset, text.size());
    for (std::size_t at = 0; at < offset;) {
        if (const std::size_t breakLength = lineBreakLength(text, at)) {
            at += breakLength;
            ++mark.line;
            mark.column = 0;
            continue;
        }
        // UTF-8 continuation bytes have the form 10xxxxxx and don't move the column, so the two
        // bytes of "é" count as one character.
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80)
            ++mark.column;
        ++at;
    }
    // This index is a byte offset, while libyaml's own marks count characters, so a mark made here
    // must not be passed to ByteOffsets.
    mark.index = offset;
    return mark;
}

// The offending line as it goes into the message: ill-formed UTF-8 and control characters,
// which the reader may be complaining about, become U+FFFD so the message stays printable text.
std::string printable(std::string_view line)
{
    std::string out;
    out.reserve(line.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(line.data());
    const auto length = static_cast<std::int32_t>(line.size());
    for (std::int32_t at = 0; at < length;) {
        const std::int32_t start = at;
        UChar32 scalar = 0;
        // U8_NEXT moves `at` past the sequence it read and gives a negative value when that
        // sequence is ill-formed, so the loop advances on bad input too.
        U8_NEXT(bytes, at, length, scalar);
        if (scalar < 0 || (scalar < 0x20 && scalar != '\t') || (scalar >= 0x7F && scalar <= 0x9F))
            out += "\uFFFD";
        else
            out.append(line.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(at - start)));
    }
    return out;
}

// Turns libyaml's marks, which count characters, into byte offsets. Marks are asked for mostly in
// increasing order, so a cursor walks the text once.
class ByteOffsets {
public:
    // In pure ASCII text characters and bytes coincide, so one scan up front makes each later
    // lookup a plain comparison.
    explicit ByteOffsets(std::string_view text)
        : text_(text), ascii_(std::none_of(text.begin(), text.end(), [](char c) { return (c & 0x80) != 0; }))
    {
    }

    std::size_t operator()(const yaml_mark_t& mark)
    {
        if (ascii_)
            return std::min(mark.index, text_.size());
        // The cursor only walks forward; a mark that lies behind it sends it back to the start of
        // the text. Asking for marks out of order stays correct but costs another walk.
        if (mark.index < character_)
            character_ = byte_ = 0;
        while (character_ < mark.index && byte_ < text_.size()) {
            const auto lead = static_cast<unsigned char>(text_[byte_]);
            // The lead byte alone gives the sequence length: in "é: 1" character 1, the colon, is
            // at byte 2. This counts on well-formed UTF-8, which libyaml has checked for the text
            // it has given marks for.
            byte_ += lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
            ++character_;
        }
        return std::min(byte_, text_.size());
    }

private:
    std::string_view text_;
    bool ascii_;
    std::size_t character_ = 0;
    std::size_t byte_ = 0;
};

bool isBlankByte(char c)
{
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// libyaml ends a block scalar after the empty lines that follow it. For a stripped or clipped
// block those lines are no content: the block ends with the last line that has some, trailing
// spaces included. A kept block ends before the last line break it took.
std::size_t blockScalarEnd(std::string_view text, std::size_t start, std::size_t end)
{
    const std::size_t indicators = text.find_first_of("|>", start);
    // A failed search gives npos, which is past any end, so it leaves here too.
    if (indicators >= end)
        return end;
    const std::size_t headerEnd = text.find_first_not_of("|>+-0123456789", indicators);
    const std::string_view header = text.substr(indicators, headerEnd - indicators);
    // With "+" the trailing empty lines are content, so only the final LF or CR LF is taken off.
    if (header.find('+') != std::string_view::npos) {
        if (end > start && text[end - 1] == '\n')
            --end;
        if (end > start && text[end - 1] == '\r')
            --end;
        return end;
    }
    // Going back over blanks finds the last content byte, and the search for LF then goes forward
    // again to take in that line's trailing spaces. For "a: |\n  x  \n\nb: 1" the scalar starts at
    // 3 and libyaml ends it at 12; `last` stops at 8, just past the x, the next LF is at 10, and
    // the result is 10.
    std::size_t last = end;
    while (last > start && isBlankByte(text[last - 1]))
        --last;
    const std::size_t lineEnd = text.find('\n', last);
    end = std::min(lineEnd == std::string_view::npos ? text.size() : lineEnd, end);
    if (end > start && text[end - 1] == '\r')
        --end;
    return std::max(end, last);
}

// Holds views only, so the strings behind them must live until fail has built its message. An
// empty context leaves out the context line.
struct Failure {
    std::string_view stage;
    std::string_view problem;
    yaml_mark_t problemMark {};
    std::string_view context {};
    yaml_mark_t contextMark {};
};

// "line:column: error: stage: context in line L, column C\nproblem:\n" and the line with a caret.
[[noreturn]] void fail(std::string_view text, const Failure& failure)
{
    // Marks count lines and columns from zero, the message from one.
    std::string description = fmt::format("{}:{}: error: {}: ", failure.problemMark.line + 1,
        failure.problemMark.column + 1, failure.stage);
    if (!failure.context.empty()) {
        description += fmt::format("{} in line {}, column {}\n", failure.context, failure.contextMark.line + 1,
            failure.contextMark.column + 1);
    }
    description += failure.problem;
    description += ":\n";
    // A mark past the last line has no text to show, and the message then ends after the problem.
    if (const std::optional<std::string_view> line = lineAt(text, failure.problemMark.line)) {
        description += printable(*line);
        description += '\n';
        description.append(failure.problemMark.column, ' ');
        description += '^';
    }
    throw ParseError(std::string(invalidYAML) + description);
}

// The size of a built subtree, which bounds what copying it costs.
struct Size {
    // A node counts itself, so a leaf has one node and height 1. A sequence of the scalars "ab"
    // and "c" comes to 3 nodes, 3 bytes and height 2.
    std::size_t nodes = 1;
    std::size_t bytes = 0;
    int height = 1;

    void add(const Size& child)
    {
        nodes += child.nodes;
        bytes += child.bytes;
        height = std::max(height, child.height + 1);
    }
};

// A finished node on its way to its parent.
struct Node {
    Tree tree;
    // The scalar's text as written, for keys and anchors: the key ~ is the text ~, not null.
    std::optional<std::string> scalarText;
    Size size;
    // Where the node stands, when the layout is read too. Keys have no layout node of their own:
    // their span goes into their mapping's.
    std::uint32_t layout = noLayout;
    YAMLLayout::Span span;
    // Set only for a scalar without anchor or tag. Aliases and collections leave it false, which
    // clears simpleKeys on the mapping they are a key of.
    bool simpleKey = false;

    static constexpr std::uint32_t noLayout = UINT32_MAX;
};

// Keys of one mapping, compared as texts are (canonically equivalent keys are the same key).
class KeySet {
public:
    // False when the key was there already.
    bool insert(std::string_view key)
    {
        std::string normal = nfc(key);
        // A filled many_ is what marks the switch to hashing, so few_ is no longer looked at from
        // then on.
        if (!many_.empty())
            return many_.insert(std::move(normal)).second;
        if (std::find(few_.begin(), few_.end(), normal) != few_.end())
            return false;
        few_.push_back(std::move(normal));
        // The sixteenth distinct key moves all of them into the hash set; smaller mappings get by
        // with a linear search.
        if (few_.size() == linearLimit) {
            many_.insert(std::make_move_iterator(few_.begin()), std::make_move_iterator(few_.end()));
            few_.clear();
        }
        return true;
    }

private:
    static constexpr std::size_t linearLimit = 16;
    std::vector<std::string> few_;
    std::unordered_set<std::string> many_;
};

// One open collection. In a mapping, an empty pendingKey means the next node is a key and a set
// one means it is that key's value; everything that handles a member relies on this alternation.
struct Frame {
    bool isMapping = false;
    std::uint32_t layout = Node::noLayout;
    std::size_t firstPlaced = 0;  // where this collection's members start among the placed ones
    YAMLLayout::Span pendingKeySpan;
    int depth = 0;
    yaml_mark_t start {};
    std::optional<std::string> anchor;
    Tree::Array elements;
    Tree::Object pairs;
    std::optional<std::string> pendingKey;
    KeySet keys;
    std::vector<std::string> duplicates;
    Size size;

    // A collection at the deepest level is itself kept, while its members lie one level too deep
    // and go in as nulls.
    bool kept() const { return depth <= YAMLReader::deepestKeptLevel; }
    bool expectsKey() const { return isMapping && !pendingKey; }
};

// The anchored node's copy (null when it lay too deep to keep), with its scalar text.
struct Anchored {
    Tree tree;
    std::optional<std::string> scalarText;
    Size size;
};

Tree scalarTree(const yaml_event_t& event, std::string text)
{
    const auto& scalar = event.data.scalar;
    YAMLSchema::Tag tag = YAMLSchema::Tag::string;
    // An explicit tag wins over the style. Without one only plain scalars are resolved, so a
    // quoted 'true' stays a string while a bare true becomes a boolean.
    if (scalar.tag)
        tag = YAMLSchema::resolveExplicit(textOf(scalar.tag));
    else if (scalar.style == YAML_PLAIN_SCALAR_STYLE)
        tag = YAMLSchema::resolvePlain(text);
    switch (tag) {
    case YAMLSchema::Tag::null:
        return Tree::null();
    case YAMLSchema::Tag::boolean: {
        // Lowering the ASCII letters first lets "True" and "TRUE" compare equal to "true"; any
        // other text that resolved to a boolean reads as false.
        std::transform(text.begin(), text.end(), text.begin(),
            [](char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c); });
        return Tree::boolean(text == "true");
    }
    case YAMLSchema::Tag::integer:
    case YAMLSchema::Tag::floating:
        // The number takes over the text as written; nothing is converted or rounded here.
        return Tree::number(std::move(text));
    case YAMLSchema::Tag::string:
        break;
    }
    return Tree::string(std::move(text));
}

// A copy of a tree placed at this depth, its too-deep nodes made null.
Tree copyAt(const Tree& tree, int depth)
{
    // This check also bounds the recursion, since no call goes further than one level past the
    // deepest kept one.
    if (depth > YAMLReader::deepestKeptLevel)
        return Tree::null();
    if (const Tree::Array* elements = tree.arrayValue()) {
        Tree::Array copy;
        copy.reserve(elements->size());
        for (const Tree& element : *elements)
            copy.push_back(copyAt(element, depth + 1));
        return Tree::array(std::move(copy));
    }
    if (const Tree::Object* pairs = tree.pairs()) {
        Tree::Object copy;
        copy.reserve(pairs->size());
        for (const Tree::Pair& pair : *pairs)
            copy.push_back(Tree::Pair { pair.key, copyAt(pair.value, depth + 1) });
        return Tree::object(std::move(copy));
    }
    return tree;
}

// Owns the libyaml parser and its current event but only borrows the text and the layout, which
// must outlive it. It serves for a single read, as the event stream can't be rewound.
class Reader {
public:
    Reader(std::string_view text, YAMLLayout* layout) : text_(text), layout_(layout), offsets_(text)
    {
        if (!yaml_parser_initialize(&parser_))
            throw std::bad_alloc();
        yaml_parser_set_input_string(&parser_, reinterpret_cast<const unsigned char*>(text.data()), text.size());
        // Fixing the encoding keeps libyaml from detecting another one and converting the input,
        // so its character counts can be matched against the bytes of text_.
        yaml_parser_set_encoding(&parser_, YAML_UTF8_ENCODING);
    }

    ~Reader()
    {
        if (hasEvent_)
            yaml_event_delete(&event_);
        yaml_parser_delete(&parser_);
    }

    // A copy would free the same parser buffers and event a second time.
    Reader(const Reader&) = delete;
    Reader& operator=(const Reader&) = delete;

    Tree read()
    {
        advance();  // stream start
        advance();
        // A stream without a document, such as an empty text or one with only comments, reads as
        // null and leaves the layout without nodes.
        if (event_.type == YAML_STREAM_END_EVENT)
            return Tree::null();
        advance();  // past the document start
        const yaml_mark_t rootMark = event_.start_mark;
        Tree root = composeRoot();
        // composeRoot stops on the root's own last event, so one step reaches the document end and
        // the next either the stream end or a second document.
        advance();  // document end
        advance();
        if (event_.type == YAML_DOCUMENT_START_EVENT) {
            fail(text_,
                { "composer", "but found another document", event_.start_mark,
                    "expected a single document in the stream", rootMark });
        }
        return root;
    }

private:
    void advance()
    {
        if (hasEvent_)
            yaml_event_delete(&event_);
        // Cleared before parsing, so that when the parse fails and throws, the destructor doesn't
        // delete the event a second time.
        hasEvent_ = false;
        if (!yaml_parser_parse(&parser_, &event_))
            failWithParserError();
        hasEvent_ = true;
    }

    [[noreturn]] void failWithParserError() const
    {
        const std::string_view problem = textOf(reinterpret_cast<const yaml_char_t*>(parser_.problem));
        const std::string_view context = textOf(reinterpret_cast<const yaml_char_t*>(parser_.context));
        switch (parser_.error) {
        case YAML_MEMORY_ERROR:
            throw std::bad_alloc();
        case YAML_READER_ERROR:
            // For reader errors libyaml gives a byte offset instead of a mark, so line and column
            // are worked out from the text.
            fail(text_, { "reader", problem, markAt(text_, parser_.problem_offset) });
        case YAML_SCANNER_ERROR:
            fail(text_, { "scanner", problem, parser_.problem_mark, context, parser_.context_mark });
        default:
            fail(text_, { "parser", problem, parser_.problem_mark, context, parser_.context_mark });
        }
    }

    Tree composeRoot()
    {
        while (true) {
            if (std::optional<Node> root = step())
                return std::move(root->tree);
            advance();
        }
    }

    // Takes in the current event; gives the root node once it is complete.
    std::optional<Node> step()
    {
        switch (event_.type) {
        case YAML_SCALAR_EVENT:
            return deliver(scalarNode());
        case YAML_ALIAS_EVENT:
            return deliver(aliasNode());
        case YAML_SEQUENCE_START_EVENT: {
            const auto& start = event_.data.sequence_start;
            open(false, start.anchor, start.tag != nullptr, start.style == YAML_FLOW_SEQUENCE_STYLE);
            return std::nullopt;
        }
        case YAML_MAPPING_START_EVENT: {
            const auto& start = event_.data.mapping_start;
            open(true, start.anchor, start.tag != nullptr, start.style == YAML_FLOW_MAPPING_STYLE);
            return std::nullopt;
        }
        case YAML_SEQUENCE_END_EVENT:
        case YAML_MAPPING_END_EVENT:
            return deliver(close());
        default:
            return std::nullopt;
        }
    }

    int nextDepth() const { return frames_.empty() ? 0 : frames_.back().depth + 1; }

    Node scalarNode()
    {
        const auto& scalar = event_.data.scalar;
        const bool isKey = !frames_.empty() && frames_.back().expectsKey();
        const bool anchored = scalar.anchor != nullptr;
        const bool kept = nextDepth() <= YAMLReader::deepestKeptLevel;
        std::string text(reinterpret_cast<const char*>(scalar.value), scalar.length);
        Node node;
        node.size.bytes = text.size();
        // A key is needed only as text, so it isn't resolved unless it has an anchor, since an
        // alias may use it as a value later: in "&a 1: *a" the key is the text 1 and the value the
        // number 1. An anchored value keeps its text for the opposite case. Text that is neither a
        // key, anchored nor shallow enough is dropped.
        if ((kept && !isKey) || anchored) {
            if (isKey || anchored)
                node.scalarText = text;
            node.tree = scalarTree(event_, std::move(text));
        } else if (isKey) {
            node.scalarText = std::move(text);
        }
        if (anchored)
            remember(std::string(textOf(scalar.anchor)), node);
        if (layout_) {
            layout_->hasLostDepths = layout_->hasLostDepths || !kept;
            node.span = span();
            const bool hasProperties = anchored || scalar.tag;
            node.simpleKey = !hasProperties;
            // The end has to be trimmed before the node is recorded, because the layout takes its
            // own copy of the span.
            if (isStyledBlock(scalar.style))
                node.span.end = blockScalarEnd(text_, node.span.start, node.span.end);
            if (!isKey)
                node.layout = record(YAMLLayout::Shape::scalar, scalarStyle(scalar.style), hasProperties, node.span);
        }
        return node;
    }

    static bool isStyledBlock(yaml_scalar_style_t style)
    {
        return style == YAML_LITERAL_SCALAR_STYLE || style == YAML_FOLDED_SCALAR_STYLE;
    }

    static YAMLLayout::Style scalarStyle(yaml_scalar_style_t style)
    {
        switch (style) {
        case YAML_SINGLE_QUOTED_SCALAR_STYLE:
            return YAMLLayout::Style::singleQuoted;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
            return YAMLLayout::Style::doubleQuoted;
        case YAML_LITERAL_SCALAR_STYLE:
            return YAMLLayout::Style::literal;
        case YAML_FOLDED_SCALAR_STYLE:
            return YAMLLayout::Style::folded;
        default:
            return YAMLLayout::Style::plain;
        }
    }

    // Braced initializers are evaluated left to right, so the start is looked up before the end
    // and the offset cursor moves forward.
    YAMLLayout::Span span() { return { offsets_(event_.start_mark), offsets_(event_.end_mark) }; }

    std::uint32_t record(YAMLLayout::Shape shape, YAMLLayout::Style style, bool hasProperties, YAMLLayout::Span span)
    {
        YAMLLayout::Node node;
        node.shape = shape;
        node.style = style;
        node.hasProperties = hasProperties;
        node.span = span;
        layout_->nodes.push_back(std::move(node));
        // Nodes are named by index because the vector may move them as it grows; a reference into
        // it doesn't survive the next record call.
        return static_cast<std::uint32_t>(layout_->nodes.size() - 1);
    }

    Node aliasNode()
    {
        const std::string name(textOf(event_.data.alias.anchor));
        const auto found = anchors_.find(name);
        if (found == anchors_.end())
            fail(text_, { "composer", "found undefined alias", event_.start_mark });
        const Anchored& anchored = found->second;
        Node node;
        node.scalarText = anchored.scalarText;
        if (layout_) {
            layout_->hasAliases = true;
            node.span = span();
            if (frames_.empty() || !frames_.back().expectsKey())
                node.layout = record(YAMLLayout::Shape::alias, YAMLLayout::Style::plain, false, node.span);
        }
        const int depth = nextDepth();
        if (depth > YAMLReader::deepestKeptLevel)
            return node;
        // Charged before the copy is made, so an oversized expansion fails before it takes the
        // memory.
        charge(anchored.size);
        node.size = anchored.size;
        // The height includes the node itself, hence the minus one: at depth 250 a tree of height
        // 6 reaches level 255 and is copied whole, while one of height 7 has to go through copyAt
        // to lose its last level.
        const bool fits = depth + anchored.size.height - 1 <= YAMLReader::deepestKeptLevel;
        node.tree = fits ? anchored.tree : copyAt(anchored.tree, depth);
        return node;
    }

    void open(bool isMapping, const yaml_char_t* anchor, bool tagged, bool flow)
    {
        // Tested before the push, so exactly maximumNesting collections may be open at once and
        // one more fails.
        if (frames_.size() >= YAMLReader::maximumNesting)
            fail(text_, { "parser", "Maximum nesting level reached", event_.start_mark });
        Frame frame;
        frame.isMapping = isMapping;
        if (layout_) {
            frame.layout = record(isMapping ? YAMLLayout::Shape::mapping : YAMLLayout::Shape::sequence,
                flow ? YAMLLayout::Style::flow : YAMLLayout::Style::block, anchor || tagged, span());
            // The span starts out empty. A block collection grows as its values arrive, because
            // libyaml reports its end only at the next token, past blank lines and comments; a
            // flow collection gets its end from its closing event.
            layout_->nodes[frame.layout].span.end = layout_->nodes[frame.layout].span.start;
            frame.firstPlaced = placedChildren_.size();
        }
        // The depth must be taken before this frame is pushed, as nextDepth looks at the innermost
        // open one.
        frame.depth = nextDepth();
        if (layout_)
            layout_->hasLostDepths = layout_->hasLostDepths || !frame.kept();
        frame.start = event_.start_mark;
        if (anchor)
            frame.anchor = std::string(textOf(anchor));
        frames_.push_back(std::move(frame));
    }

    Node close()
    {
        Frame frame = std::move(frames_.back());
        frames_.pop_back();
        // Waiting for the end of the mapping lets one error name all its repeated keys. An inner
        // mapping closes first and so reports before the one around it.
        if (!frame.duplicates.empty())
            failWithDuplicates(frame);
        Node node;
        if (frame.kept()) {
            node.tree = frame.isMapping ? Tree::object(std::move(frame.pairs)) : Tree::array(std::move(frame.elements));
            node.size = frame.size;
        }
        // An anchor becomes known only when its collection is complete, so an alias inside the
        // collection can't refer to it and finds an earlier anchor of that name or none.
        if (frame.anchor)
            remember(std::move(*frame.anchor), node);
        if (layout_) {
            YAMLLayout::Node& placed = layout_->nodes[frame.layout];
            if (placed.style == YAMLLayout::Style::flow)
                placed.span.end = offsets_(event_.end_mark);
            // The members go into the layout together, so each collection's stand side by side.
            placed.firstChild = static_cast<std::uint32_t>(layout_->children.size());
            // For {a: [1, 2], b: 3} the nodes are 0 for the mapping, 1 for the sequence and 2, 3
            // and 4 for the scalars. The sequence closes first and adds 2, 3 to `children`; the
            // mapping then adds 1, 4, giving 2, 3, 1, 4 with its firstChild at 2 and childCount 2.
            placed.childCount = static_cast<std::uint32_t>(placedChildren_.size() - frame.firstPlaced);
            const auto first = static_cast<std::ptrdiff_t>(frame.firstPlaced);
            layout_->children.insert(layout_->children.end(), placedChildren_.begin() + first, placedChildren_.end());
            layout_->keys.insert(layout_->keys.end(), placedKeys_.begin() + first, placedKeys_.end());
            // Cutting both lists back uncovers the members of the surrounding collection, to which
            // this one is added next.
            placedChildren_.resize(frame.firstPlaced);
            placedKeys_.resize(frame.firstPlaced);
            node.layout = frame.layout;
            node.span = placed.span;
        }
        return node;
    }

    // Hands a finished node to the collection around it; the root comes back.
    std::optional<Node> deliver(Node node)
    {
        if (frames_.empty())
            return node;
        Frame& parent = frames_.back();
        // Must run before pendingKey changes below, since place also uses it to tell a key from a
        // value.
        if (layout_)
            place(parent, node);
        if (parent.expectsKey()) {
            // A collection, or an alias to one, has no scalar text and gives the empty key.
            std::string key = node.scalarText.value_or(std::string {});
            // A repeated key is only noted here and still becomes the pending key, so that its
            // value is taken in normally.
            if (!parent.keys.insert(key))
                parent.duplicates.push_back(key);
            parent.size.bytes += key.size();
            parent.pendingKey = std::move(key);
            return std::nullopt;
        }
        // A collection that lies too deep drops its members, yet its keys are still checked for
        // duplicates.
        if (parent.kept()) {
            parent.size.add(node.size);
            if (parent.isMapping)
                parent.pairs.push_back(Tree::Pair { std::move(*parent.pendingKey), std::move(node.tree) });
            else
                parent.elements.push_back(std::move(node.tree));
        }
        // Moving the string out leaves the optional set, so without this reset the next key would
        // be taken for a value.
        parent.pendingKey.reset();
        return std::nullopt;
    }

    void place(Frame& parent, const Node& node)
    {
        YAMLLayout::Node& collection = layout_->nodes[parent.layout];
        if (parent.expectsKey()) {
            parent.pendingKeySpan = node.span;
            // A collection used as a key has a layout node of its own, though it isn't listed
            // among the mapping's children.
            collection.simpleKeys = collection.simpleKeys && node.simpleKey && node.layout == Node::noLayout;
            return;
        }
        placedChildren_.push_back(node.layout);
        // Sequence elements add an empty span so that both lists keep the same length and one
        // index serves both.
        placedKeys_.push_back(parent.isMapping ? parent.pendingKeySpan : YAMLLayout::Span {});
        if (collection.style == YAMLLayout::Style::block)
            collection.span.end = std::max(collection.span.end, node.span.end);
    }

    void remember(std::string name, const Node& node)
    {
        charge(node.size);
        // A reused anchor name replaces the earlier node, and later aliases get the newer one.
        anchors_.insert_or_assign(std::move(name), Anchored { node.tree, node.scalarText, node.size });
    }

    // Stored anchors and alias copies add to the same totals, and reaching a limit exactly still
    // passes. With "a: &a [x, x]" and "b: &b [*a, *a]" the charges are 3 for a, 3 for each alias
    // and 7 for b, 16 nodes in all.
    void charge(const Size& size)
    {
        copiedNodes_ += size.nodes;
        copiedBytes_ += size.bytes;
        if (copiedNodes_ <= YAMLReader::maximumCopiedNodes && copiedBytes_ <= YAMLReader::maximumCopiedBytes)
            return;
        const std::string problem = fmt::format("anchors and aliases expand into more than {} values or {} MiB",
            YAMLReader::maximumCopiedNodes, YAMLReader::maximumCopiedBytes >> 20);
        fail(text_, { "composer", problem, event_.start_mark });
    }

    [[noreturn]] void failWithDuplicates(Frame& frame) const
    {
        std::vector<std::string> quoted;
        for (const std::string& key : frame.duplicates)
            quoted.push_back("'" + key + "'");
        // A key that occurs three times was noted twice; sorting brings equal ones together for
        // unique to drop. The position in the message is the start of the mapping, not that of a
        // key.
        std::sort(quoted.begin(), quoted.end());
        quoted.erase(std::unique(quoted.begin(), quoted.end()), quoted.end());
        throw ParseError(fmt::format(
            "{}Parser: expected all keys to be unique but found the following duplicated key(s): {}.\nContext:\n{}:{}",
            invalidYAML, fmt::join(quoted, ", "), frame.start.line + 1, frame.start.column + 1));
    }

    yaml_parser_t parser_ {};
    yaml_event_t event_ {};
    bool hasEvent_ = false;
    std::string_view text_;
    std::vector<Frame> frames_;
    std::unordered_map<std::string, Anchored> anchors_;
    std::size_t copiedNodes_ = 0;
    std::size_t copiedBytes_ = 0;
    // Null when only the tree is wanted; each step that touches the layout or the placed lists
    // checks this first.
    YAMLLayout* layout_;
    ByteOffsets offsets_;
    // The members of the collections still open, innermost last, until their collection closes.
    std::vector<std::uint32_t> placedChildren_;
    std::vector<YAMLLayout::Span> placedKeys_;
};

}  // namespace

Tree YAMLReader::parse(std::string_view text)
{
    Reader reader(text, nullptr);
    return reader.read();
}

Tree YAMLReader::parse(std::string_view text, YAMLLayout& layout)
{
    // Clears what an earlier reading left, so a layout can be used again. If the reading throws,
    // the layout is left partly filled and its collections may lack their members.
    layout = {};
    // About one node for every dozen bytes of a collection file.
    layout.nodes.reserve(text.size() / 12 + 4);
    layout.children.reserve(text.size() / 12 + 4);
    layout.keys.reserve(text.size() / 12 + 4);
    Reader reader(text, &layout);
    return reader.read();
}

}  // namespace vellumbry
