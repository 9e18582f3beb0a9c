#include "response/PrettyJSON.h"

#include "base/UTF8.h"
#include "model/JSONNumber.h"
#include "model/JSONOut.h"
#include "model/JSONScan.h"
#include "model/Tree.h"


namespace vellumbry::app {

namespace {

// The reader of the value tree is the reference: what it refuses is not JSON here either, and
// what it keeps of a number or a string is what is printed.
using json::findQuoteOrBackslash;
using json::hexCodeUnit;
using json::maximumDepth;
using json::numberBytes;

// Reads JSON as the value tree's reader does and writes the pretty form as the value tree's
// writer does, value by value, with no tree in between.
class Formatter {
public:
    Formatter(std::string_view json, std::size_t sizeLimit)
        : cursor_(reinterpret_cast<const unsigned char*>(json.data()))
        , end_(cursor_ + json.size())
        , sizeLimit_(sizeLimit)
        // Indentation makes a compact body about twice as long.
        , out_(std::min(sizeLimit, json.size() * 2 + 16))
    {
    }

    std::optional<ShownText> run() &&
    {
        if (end_ - cursor_ >= 3 && cursor_[0] == 0xEF && cursor_[1] == 0xBB && cursor_[2] == 0xBF)
            cursor_ += 3;
        skipWhiteSpace();
        if (!value(0))
            return std::nullopt;
        skipWhiteSpace();
        if (cursor_ != end_ || out_.text().size() > sizeLimit_)
            return std::nullopt;
        return std::move(out_).finish();
    }

private:
    void skipWhiteSpace()
    {
        while (cursor_ != end_ && (*cursor_ == ' ' || *cursor_ == '\n' || *cursor_ == '\r' || *cursor_ == '\t'))
            ++cursor_;
    }

    void punctuation(std::string_view text) { out_.append(text, CodeRole::secondary); }

    // A line break and the indentation of the next line; false once the text is too long.
    bool newLine(int level)
    {
        out_.mark(CodeRole::secondary);
        std::string& text = out_.text();
        text.push_back('\n');
        text.append(static_cast<std::size_t>(level) * 2, ' ');
        return text.size() <= sizeLimit_;
    }

    bool value(int depth)
    {
        if (depth > maximumDepth || cursor_ == end_)
            return false;
        switch (*cursor_) {
        case '"':
            return string(CodeRole::string);
        case '[':
            return array(depth);
        case '{':
            return object(depth);
        case 't':
            return literal("true");
        case 'f':
            return literal("false");
        case 'n':
            return literal("null");
        default:
            return number();
        }
    }

    // What follows the literal is the caller's to judge, as in the reader.
    bool literal(std::string_view text)
    {
        if (static_cast<std::size_t>(end_ - cursor_) < text.size()
            || std::memcmp(cursor_, text.data(), text.size()) != 0)
            return false;
        cursor_ += text.size();
        out_.append(text, CodeRole::keyword);
        return true;
    }

    bool number()
    {
        const unsigned char* const start = cursor_;
        while (cursor_ != end_ && numberBytes[*cursor_])
            ++cursor_;
        const std::string_view run(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cursor_ - start));
        if (!isJSONNumberText(run) && !readDouble(run))
            return false;
        // The role is known only once the number is printed: one JSON cannot hold prints as null.
        scratch_.clear();
        appendJSONNumber(scratch_, run);
        out_.append(scratch_, scratch_ == "null" ? CodeRole::keyword : CodeRole::number);
        return true;
    }

    // From the opening quotation mark; the literal is printed again from the decoded text, so
    // escapes come out as the writer makes them.
    bool string(CodeRole role)
    {
        const unsigned char* const start = ++cursor_;
        bool sawNonASCII = false;
        const unsigned char* stop = findQuoteOrBackslash(start, end_, sawNonASCII);
        if (stop == end_)
            return false;
        if (*stop == '"') {
            cursor_ = stop + 1;
            appendLiteral(view(start, stop), sawNonASCII, role);
            return true;
        }
        scratch_.assign(start, stop);
        cursor_ = stop;
        while (true) {
            if (cursor_ == end_)
                return false;
            if (*cursor_ == '"') {
                ++cursor_;
                appendLiteral(scratch_, sawNonASCII, role);
                return true;
            }
            if (*cursor_ == '\\') {
                ++cursor_;
                if (cursor_ == end_ || !escape(sawNonASCII))
                    return false;
                continue;
            }
            stop = findQuoteOrBackslash(cursor_, end_, sawNonASCII);
            scratch_.append(cursor_, stop);
            cursor_ = stop;
        }
    }

    void appendLiteral(std::string_view decoded, bool mayHoldNonASCII, CodeRole role)
    {
        out_.mark(role);
        if (mayHoldNonASCII && !isValidUTF8(decoded))
            JSONOut::appendEscaped(out_.text(), repairedUTF8(decoded));
        else
            JSONOut::appendEscaped(out_.text(), decoded);
    }

    // From the byte after the backslash.
    bool escape(bool& sawNonASCII)
    {
        const unsigned char byte = *cursor_++;
        switch (byte) {
        case 'b':
            scratch_.push_back('\b');
            return true;
        case 'f':
            scratch_.push_back('\f');
            return true;
        case 'n':
            scratch_.push_back('\n');
            return true;
        case 'r':
            scratch_.push_back('\r');
            return true;
        case 't':
            scratch_.push_back('\t');
            return true;
        case 'u':
            return unicodeEscape();
        default:
            // Any other escaped byte stands for itself, as in the reader.
            scratch_.push_back(static_cast<char>(byte));
            sawNonASCII = sawNonASCII || byte >= 0x80;
            return true;
        }
    }

    bool unicodeEscape()
    {
        const int unit = end_ - cursor_ >= 4 ? hexCodeUnit(cursor_) : -1;
        if (unit < 0)
            return false;
        cursor_ += 4;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
            scratch_.append(replacementCharacter);
            return true;
        }
        if (unit < 0xD800 || unit > 0xDBFF) {
            appendUTF8(scratch_, static_cast<char32_t>(unit));
            return true;
        }
        const int low = end_ - cursor_ >= 6 && cursor_[0] == '\\' && cursor_[1] == 'u' ? hexCodeUnit(cursor_ + 2) : -1;
        if (low < 0xDC00 || low > 0xDFFF) {
            scratch_.append(replacementCharacter);
            return true;
        }
        cursor_ += 6;
        appendUTF8(
            scratch_, 0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (static_cast<char32_t>(low) - 0xDC00));
        return true;
    }

    bool array(int depth)
    {
        ++cursor_;
        skipWhiteSpace();
        if (cursor_ != end_ && *cursor_ == ']') {
            ++cursor_;
            punctuation("[]");
            return true;
        }
        punctuation("[");
        for (bool first = true;; first = false) {
            skipWhiteSpace();
            if (!first)
                punctuation(",");
            if (!newLine(depth + 1) || !value(depth + 1))
                return false;
            skipWhiteSpace();
            if (cursor_ == end_)
                return false;
            if (*cursor_ == ',') {
                ++cursor_;
                continue;
            }
            if (*cursor_ == ']') {
                ++cursor_;
                break;
            }
            return false;
        }
        if (!newLine(depth))
            return false;
        punctuation("]");
        return true;
    }

    bool object(int depth)
    {
        ++cursor_;
        skipWhiteSpace();
        if (cursor_ != end_ && *cursor_ == '}') {
            ++cursor_;
            punctuation("{}");
            return true;
        }
        punctuation("{");
        for (bool first = true;; first = false) {
            if (cursor_ == end_ || *cursor_ != '"')
                return false;
            if (!first)
                punctuation(",");
            if (!newLine(depth + 1) || !string(CodeRole::key))
                return false;
            skipWhiteSpace();
            if (cursor_ == end_ || *cursor_ != ':')
                return false;
            ++cursor_;
            skipWhiteSpace();
            punctuation(": ");
            if (!value(depth + 1))
                return false;
            skipWhiteSpace();
            if (cursor_ == end_)
                return false;
            if (*cursor_ == '}') {
                ++cursor_;
                break;
            }
            if (*cursor_ != ',')
                return false;
            ++cursor_;
            skipWhiteSpace();
        }
        if (!newLine(depth))
            return false;
        punctuation("}");
        return true;
    }

    static std::string_view view(const unsigned char* from, const unsigned char* to)
    {
        return { reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from) };
    }

    const unsigned char* cursor_;
    const unsigned char* const end_;
    const std::size_t sizeLimit_;
    ShownText::Builder out_;
    std::string scratch_; // a string's bytes once it has escapes, or a number's printed form
};

} // namespace

std::optional<ShownText> prettyJSON(std::string_view json, std::size_t sizeLimit)
{
    return Formatter(json, std::min(sizeLimit, ShownText::maximumSize)).run();
}

} // namespace vellumbry::app
