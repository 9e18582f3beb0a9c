// The JSON reader and writer of Tree. Numbers keep their literal text and objects keep their
// member order and duplicates, which no JSON library we know of does, hence our own.

#include "model/Tree.h"

#include "base/UTF8.h"
#include "model/JSONNumber.h"
#include "model/JSONScan.h"
#include "model/JSONOut.h"

#include <iterator>

namespace vellumbry {

namespace {

using json::findQuoteOrBackslash;
using json::maximumDepth;
using json::numberBytes;

// Makes the final text from a string's bytes. Pure ASCII is valid UTF-8 already, so the check is
// skipped unless a high byte may be present. Ill-formed bytes are repaired, not reported as an
// error.
std::string decodedString(std::string_view bytes, bool mayHoldNonASCII)
{
    if (!mayHoldNonASCII || isValidUTF8(bytes))
        return std::string(bytes);
    return repairedUTF8(bytes);
}

// Reads a document in one forward pass by recursive descent. Each parse method for a value starts
// with the cursor on the value's first byte and leaves it just past the last one. The reader only
// points into the text, which must outlive it, while the resulting Tree owns its contents. It
// serves for one read() only, because the cursor and the shared stacks are not reset.
class JSONReader {
public:
    explicit JSONReader(std::string_view text)
        : begin_(reinterpret_cast<const unsigned char*>(text.data()))
        , cursor_(begin_)
        , end_(begin_ + text.size())
    {
    }

    Tree read()
    {
        // Skips a UTF-8 byte order mark. begin_ stays where it was, so reported offsets still
        // count these three bytes.
        if (end_ - cursor_ >= 3 && cursor_[0] == 0xEF && cursor_[1] == 0xBB && cursor_[2] == 0xBF)
            cursor_ += 3;
        skipWhiteSpace();
        Tree value = parseValue(0);
        skipWhiteSpace();
        // Only white space may follow the value: "{} x" fails at byte 3.
        if (cursor_ != end_)
            fail("Unexpected text after the JSON value (byte " + offsetText() + ").");
        return value;
    }

private:
    [[noreturn]] static void fail(const std::string& message) { throw ParseError(message); }

    // Offsets are zero-based and count bytes, not characters.
    std::string offsetText(const unsigned char* at) const { return std::to_string(at - begin_); }
    std::string offsetText() const { return offsetText(cursor_); }

    void skipWhiteSpace()
    {
        while (cursor_ != end_ && (*cursor_ == ' ' || *cursor_ == '\n' || *cursor_ == '\r' || *cursor_ == '\t'))
            ++cursor_;
    }

    Tree parseValue(int depth)
    {
        // Arrays and objects call back into this method with depth + 1, so this test bounds the
        // use of the call stack. The outermost value has depth 0, and one at exactly maximumDepth
        // is still read.
        if (depth > maximumDepth)
            fail("The JSON is nested too deeply.");
        if (cursor_ == end_)
            fail("The JSON ends too early.");
        switch (*cursor_) {
        case '"':
            return Tree::string(parseString());
        case '[':
            return parseArray(depth);
        case '{':
            return parseObject(depth);
        case 't':
            expectLiteral("true");
            return Tree::boolean(true);
        case 'f':
            expectLiteral("false");
            return Tree::boolean(false);
        case 'n':
            expectLiteral("null");
            return Tree::null();
        default:
            // Any other first byte is tried as a number, so a stray character is reported from
            // there.
            return parseNumber();
        }
    }

    // The letters after the literal are left to the caller, which reports them.
    void expectLiteral(std::string_view literal)
    {
        // The length is tested first so that memcmp never reads beyond end_.
        if (static_cast<std::size_t>(end_ - cursor_) < literal.size()
            || std::memcmp(cursor_, literal.data(), literal.size()) != 0)
            fail("Unexpected text at byte " + offsetText() + ".");
        cursor_ += literal.size();
    }

    Tree parseNumber()
    {
        const unsigned char* const start = cursor_;
        while (cursor_ != end_ && numberBytes[*cursor_])
            ++cursor_;
        const std::string_view run(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cursor_ - start));
        // The grammar check decides what strtod would on these characters, without a copy.
        if (!isJSONNumberText(run) && !readDouble(run))
            fail("Unexpected character at byte " + offsetText(start) + ".");
        return Tree::number(std::string(run));
    }

    // Starts at the opening quotation mark. Contents are collected as bytes and decoded once.
    std::string parseString()
    {
        const unsigned char* const start = ++cursor_;
        // The flag is shared by all strings of the document, so it has to be cleared for each one.
        sawNonASCII_ = false;
        const unsigned char* stop = findQuoteOrBackslash(start, end_, sawNonASCII_);
        if (stop == end_)
            fail("A string in the JSON isn't closed.");
        // Without a backslash before the closing quotation mark, the text is taken straight from
        // the input and scratch_ isn't touched.
        if (*stop == '"') {
            cursor_ = stop + 1;
            return decodedString(view(start, stop), sawNonASCII_);
        }

        // The string has an escape, so its text is built in scratch_. assign drops what an earlier
        // string left there and keeps the part before the backslash. From a\nb the loop then adds
        // a line break for the escape, appends the run b, and ends at the quotation mark.
        scratch_.assign(start, stop);
        cursor_ = stop;
        while (true) {
            if (cursor_ == end_)
                fail("A string in the JSON isn't closed.");
            if (*cursor_ == '"') {
                ++cursor_;
                return decodedString(scratch_, sawNonASCII_);
            }
            if (*cursor_ == '\\') {
                ++cursor_;
                if (cursor_ == end_)
                    fail("A string in the JSON isn't closed.");
                // Consumes the escaped byte too, so the mark in \" is never taken for the end of
                // the string.
                parseEscape();
                continue;
            }
            stop = findQuoteOrBackslash(cursor_, end_, sawNonASCII_);
            scratch_.append(cursor_, stop);
            cursor_ = stop;
        }
    }

    // The cursor is on the byte after the backslash.
    void parseEscape()
    {
        const unsigned char byte = *cursor_++;
        switch (byte) {
        case 'b':
            scratch_.push_back('\b');
            return;
        case 'f':
            scratch_.push_back('\f');
            return;
        case 'n':
            scratch_.push_back('\n');
            return;
        case 'r':
            scratch_.push_back('\r');
            return;
        case 't':
            scratch_.push_back('\t');
            return;
        case 'u':
            parseUnicodeEscape();
            return;
        default:
            // Any other escaped byte stands for itself: \" \\ \/ and unknown ones such as \q.
            scratch_.push_back(static_cast<char>(byte));
            // The scan for quotation marks has not looked at this byte, so a high one must be
            // noted here or the UTF-8 check could be skipped.
            sawNonASCII_ = sawNonASCII_ || byte >= 0x80;
            return;
        }
    }

    // The cursor is on the first of the four digits after \u.
    void parseUnicodeEscape()
    {
        const int taken = json::appendUnicodeEscape(scratch_, cursor_, end_);
        // A negative count marks a bad escape. It is tested before the cursor moves, so the offset
        // points at the first digit.
        if (taken < 0)
            fail("Bad \\u escape at byte " + offsetText() + ".");
        cursor_ += taken;
    }

    Tree parseArray(int depth)
    {
        ++cursor_;
        skipWhiteSpace();
        // The empty array is settled here because the loop below demands a value at the start and
        // after each comma; [1,] is therefore an error.
        if (cursor_ != end_ && *cursor_ == ']') {
            ++cursor_;
            return Tree::array({});
        }
        // Elements gather on one stack shared by every open array, so each array is allocated
        // once at its final size.
        const std::size_t mark = elements_.size();
        while (true) {
            skipWhiteSpace();
            // The value is complete before it is pushed, so nested arrays have already taken their
            // own elements off the stack.
            elements_.push_back(parseValue(depth + 1));
            skipWhiteSpace();
            if (cursor_ == end_)
                fail("The JSON ends inside an array.");
            if (*cursor_ == ',') {
                ++cursor_;
                continue;
            }
            if (*cursor_ == ']') {
                ++cursor_;
                break;
            }
            fail("Expected “,” or “]” at byte " + offsetText() + ".");
        }
        // The iterator is made from the index only now, since pushes in the loop may have moved
        // the stack's storage. The elements are moved out, and the emptied slots are then erased
        // so that the enclosing array finds its own elements last.
        const auto first = elements_.begin() + static_cast<std::ptrdiff_t>(mark);
        Tree::Array elements(std::make_move_iterator(first), std::make_move_iterator(elements_.end()));
        elements_.erase(first, elements_.end());
        return Tree::array(std::move(elements));
    }

    Tree parseObject(int depth)
    {
        ++cursor_;
        skipWhiteSpace();
        if (cursor_ != end_ && *cursor_ == '}') {
            ++cursor_;
            return Tree::object({});
        }
        // Works like the mark in parseArray, on the stack of members.
        const std::size_t mark = members_.size();
        while (true) {
            // Also reached after a comma, so {"a":1,} fails here for want of a key.
            if (cursor_ == end_ || *cursor_ != '"')
                fail("Expected a key at byte " + offsetText() + ".");
            std::string key = parseString();
            skipWhiteSpace();
            if (cursor_ == end_ || *cursor_ != ':')
                fail("Expected “:” at byte " + offsetText() + ".");
            ++cursor_;
            skipWhiteSpace();
            // No earlier member is looked up, so a repeated key simply adds another pair. The key
            // is a string of its own, so strings read inside the value can reuse scratch_ without
            // harming it.
            members_.push_back(Tree::Pair { std::move(key), parseValue(depth + 1) });
            skipWhiteSpace();
            if (cursor_ == end_)
                fail("The JSON ends inside an object.");
            if (*cursor_ == '}') {
                ++cursor_;
                break;
            }
            if (*cursor_ != ',')
                fail("Expected “,” or “}” at byte " + offsetText() + ".");
            ++cursor_;
            skipWhiteSpace();
        }
        const auto first = members_.begin() + static_cast<std::ptrdiff_t>(mark);
        Tree::Object members(std::make_move_iterator(first), std::make_move_iterator(members_.end()));
        members_.erase(first, members_.end());
        return Tree::object(std::move(members));
    }

    static std::string_view view(const unsigned char* from, const unsigned char* to)
    {
        return { reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from) };
    }

    // Fixed for the reader's life, as every error offset is measured from it.
    const unsigned char* const begin_;
    const unsigned char* cursor_;
    const unsigned char* const end_;
    std::vector<Tree> elements_;  // elements of the open arrays, innermost last
    std::vector<Tree::Pair> members_;  // members of the open objects, innermost last
    std::string scratch_;  // the bytes of a string with escapes
    // Whether the string being read may hold raw bytes of 0x80 or above, which must be checked
    // for UTF-8; escapes of code points add only well-formed bytes.
    bool sawNonASCII_ = false;
};

// Starts a new line indented by two spaces per level.
void appendNewLine(std::string& out, int level)
{
    out.push_back('\n');
    out.append(static_cast<std::size_t>(level) * 2, ' ');
}

}  // namespace

Tree Tree::parseJSON(std::string_view text)
{
    // The reader is a temporary; the returned tree has its own copies of all texts and doesn't
    // refer to the input.
    return JSONReader(text).read();
}

Tree Tree::parseJSONData(std::string_view bytes)
{
    if (isValidUTF8(bytes))
        return parseJSON(bytes);
    // The repaired text is a temporary too, but it lives until parseJSON has returned.
    return parseJSON(repairedUTF8(bytes));
}

std::string Tree::jsonString(bool pretty) const
{
    std::string out;
    writeJSON(out, 0, !pretty);
    return out;
}

// Appends this value to out without clearing it and recurses for elements and members. level is
// the nesting of the value itself and affects only the indentation, so it has no effect when
// compact is set.
void Tree::writeJSON(std::string& out, int level, bool compact) const
{
    switch (kind()) {
    case Kind::null:
        out.append("null");
        return;
    case Kind::boolean:
        out.append(std::get<bool>(value_) ? "true" : "false");
        return;
    case Kind::number:
        // A kept literal need not follow JSON's grammar, since number() takes any text, so it
        // isn't appended directly.
        appendJSONNumber(out, std::get<Number>(value_).text);
        return;
    case Kind::string:
        JSONOut::appendEscaped(out, std::get<std::string>(value_));
        return;
    case Kind::array: {
        const Array& elements = std::get<Array>(value_);
        // Without this case the pretty form would put a line break between the brackets of an
        // empty array.
        if (elements.empty()) {
            out.append("[]");
            return;
        }
        out.push_back('[');
        for (std::size_t index = 0; index < elements.size(); ++index) {
            if (index > 0)
                out.push_back(',');
            // The break comes before each element, after any comma, and once more before the
            // closing bracket at the outer level. In pretty form [1,2] takes four lines: the
            // bracket, two indented elements and the closing bracket.
            if (!compact)
                appendNewLine(out, level + 1);
            elements[index].writeJSON(out, level + 1, compact);
        }
        if (!compact)
            appendNewLine(out, level);
        out.push_back(']');
        return;
    }
    case Kind::object: {
        const Object& members = std::get<Object>(value_);
        if (members.empty()) {
            out.append("{}");
            return;
        }
        out.push_back('{');
        for (std::size_t index = 0; index < members.size(); ++index) {
            if (index > 0)
                out.push_back(',');
            if (!compact)
                appendNewLine(out, level + 1);
            // Pairs are written as stored, so order and repeated keys survive a round trip.
            JSONOut::appendEscaped(out, members[index].key);
            out.append(compact ? ":" : ": ");
            members[index].value.writeJSON(out, level + 1, compact);
        }
        if (!compact)
            appendNewLine(out, level);
        out.push_back('}');
        return;
    }
    }
}

std::string Tree::quotedJSON(std::string_view text)
{
    return JSONOut::escape(text);
}

Tree Tree::encodedAsJSONString() const
{
    // An array of 1 and 2 becomes a string tree with the text [1,2]; decodeFromJSONString parses
    // it back.
    return Tree::string(jsonString(false));
}

std::optional<Tree> Tree::decodeFromJSONString(const Tree& field)
{
    const std::string* text = field.stringValue();
    if (!text)
        return std::nullopt;
    return parseJSON(*text);
}

}  // namespace vellumbry
