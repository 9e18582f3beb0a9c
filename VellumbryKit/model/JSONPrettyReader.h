#pragma once

// One pass over a JSON text that reads it as the value tree's reader does and hands the pieces
// of its indented form, as the value tree's writer makes it, to a sink: with no tree in between,
// a body of megabytes is indented in a fraction of the time and memory a tree takes.

#include "base/UTF8.h"
#include "model/JSONNumber.h"
#include "model/JSONScan.h"
#include "model/Tree.h"

#include <cstring>
#include <string>
#include <string_view>

namespace vellumbry::json {

// The sink takes the pieces in order, their texts joined being the indented form:
//   void punctuation(std::string_view);  [ ] { } [] {} , and ": "
//   bool newLine(int level);              a line break and 2 × level spaces; false stops the read
//   void literal(std::string_view);       true, false, null (also a number JSON cannot hold)
//   void number(std::string_view);        a number as the writer prints it
//   void string(std::string_view, bool key);  a string's decoded, well-formed UTF-8 text, for the
//                                         sink to escape as the writer does (JSONOut)
// The reader of the value tree is the reference: what it refuses is refused here too, and what it
// keeps of a number or a string is what the sink gets.
template <class Sink>
class PrettyReader {
public:
    PrettyReader(std::string_view json, Sink& sink)
        : cursor_(reinterpret_cast<const unsigned char*>(json.data()))
        , end_(cursor_ + json.size())
        , sink_(sink)
    {
    }

    // False when the text is not JSON or the sink stopped the read.
    bool read() &&
    {
        if (end_ - cursor_ >= 3 && cursor_[0] == 0xEF && cursor_[1] == 0xBB && cursor_[2] == 0xBF)
            cursor_ += 3;
        skipWhiteSpace();
        if (!value(0))
            return false;
        skipWhiteSpace();
        return cursor_ == end_;
    }

private:
    void skipWhiteSpace()
    {
        while (cursor_ != end_ && (*cursor_ == ' ' || *cursor_ == '\n' || *cursor_ == '\r' || *cursor_ == '\t'))
            ++cursor_;
    }

    bool value(int depth)
    {
        if (depth > maximumDepth || cursor_ == end_)
            return false;
        switch (*cursor_) {
        case '"':
            return string(false);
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
        sink_.literal(text);
        return true;
    }

    bool number()
    {
        const unsigned char* const start = cursor_;
        while (cursor_ != end_ && numberBytes[*cursor_])
            ++cursor_;
        const std::string_view run(reinterpret_cast<const char*>(start), static_cast<std::size_t>(cursor_ - start));
        // A literal of the JSON grammar is printed as it stands; what only strtod takes is
        // printed as the writer prints it, which may be null.
        if (isJSONNumberText(run)) {
            sink_.number(run);
            return true;
        }
        if (!readDouble(run))
            return false;
        scratch_.clear();
        appendJSONNumber(scratch_, run);
        if (scratch_ == "null")
            sink_.literal(scratch_);
        else
            sink_.number(scratch_);
        return true;
    }

    // From the opening quotation mark.
    bool string(bool key)
    {
        const unsigned char* const start = ++cursor_;
        bool sawNonASCII = false;
        const unsigned char* stop = findQuoteOrBackslash(start, end_, sawNonASCII);
        if (stop == end_)
            return false;
        if (*stop == '"') {
            cursor_ = stop + 1;
            decoded(view(start, stop), sawNonASCII, key);
            return true;
        }
        scratch_.assign(start, stop);
        cursor_ = stop;
        while (true) {
            if (cursor_ == end_)
                return false;
            if (*cursor_ == '"') {
                ++cursor_;
                decoded(scratch_, sawNonASCII, key);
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

    void decoded(std::string_view text, bool mayHoldNonASCII, bool key)
    {
        if (mayHoldNonASCII && !isValidUTF8(text)) {
            const std::string repaired = repairedUTF8(text);
            sink_.string(repaired, key);
            return;
        }
        sink_.string(text, key);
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
        const int taken = appendUnicodeEscape(scratch_, cursor_, end_);
        if (taken < 0)
            return false;
        cursor_ += taken;
        return true;
    }

    bool array(int depth)
    {
        ++cursor_;
        skipWhiteSpace();
        if (cursor_ != end_ && *cursor_ == ']') {
            ++cursor_;
            sink_.punctuation("[]");
            return true;
        }
        sink_.punctuation("[");
        for (bool first = true;; first = false) {
            skipWhiteSpace();
            if (!first)
                sink_.punctuation(",");
            if (!sink_.newLine(depth + 1) || !value(depth + 1))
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
        if (!sink_.newLine(depth))
            return false;
        sink_.punctuation("]");
        return true;
    }

    bool object(int depth)
    {
        ++cursor_;
        skipWhiteSpace();
        if (cursor_ != end_ && *cursor_ == '}') {
            ++cursor_;
            sink_.punctuation("{}");
            return true;
        }
        sink_.punctuation("{");
        for (bool first = true;; first = false) {
            if (cursor_ == end_ || *cursor_ != '"')
                return false;
            if (!first)
                sink_.punctuation(",");
            if (!sink_.newLine(depth + 1) || !string(true))
                return false;
            skipWhiteSpace();
            if (cursor_ == end_ || *cursor_ != ':')
                return false;
            ++cursor_;
            skipWhiteSpace();
            sink_.punctuation(": ");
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
        if (!sink_.newLine(depth))
            return false;
        sink_.punctuation("}");
        return true;
    }

    static std::string_view view(const unsigned char* from, const unsigned char* to)
    {
        return { reinterpret_cast<const char*>(from), static_cast<std::size_t>(to - from) };
    }

    const unsigned char* cursor_;
    const unsigned char* const end_;
    Sink& sink_;
    std::string scratch_;  // a string's bytes once it has escapes, or a number's printed form
};

}  // namespace vellumbry::json
