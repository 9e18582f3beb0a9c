/*
 * Writes text as a quoted JSON string, driven by a 256-entry table built at compile time that
 * sorts bytes into three classes. Runs of plain bytes are copied whole, quotation marks,
 * backslashes and controls become escapes, and bytes from 0x80 up pass a UTF-8 check first. The
 * output is appended, so what the caller's string already holds stays in front.
 */
#include "model/JSONOut.h"

#include "base/UTF8.h"

#include <array>

namespace vellumbry {

namespace {

enum class ByteClass : unsigned char { plain, escaped, nonASCII };

constexpr std::array<ByteClass, 256> makeByteClasses()
{
    std::array<ByteClass, 256> classes {};
    for (int byte = 0; byte < 256; ++byte) {
        if (byte < 0x20 || byte == '"' || byte == '\\')
            classes[byte] = ByteClass::escaped;
        else if (byte >= 0x80)
            classes[byte] = ByteClass::nonASCII;
        else
            classes[byte] = ByteClass::plain;
    }
    return classes;
}

constexpr std::array<ByteClass, 256> byteClasses = makeByteClasses();

void appendEscape(std::string& out, unsigned char byte)
{
    switch (byte) {
    case '"':
        out.append("\\\"");
        return;
    case '\\':
        out.append("\\\\");
        return;
    case '\n':
        out.append("\\n");
        return;
    case '\r':
        out.append("\\r");
        return;
    case '\t':
        out.append("\\t");
        return;
    default:
        break;
    }
    static constexpr char hexDigits[] = "0123456789abcdef";
    const char escape[] = { '\\', 'u', '0', '0', hexDigits[byte >> 4], hexDigits[byte & 0xF] };
    out.append(escape, sizeof escape);
}

}  // namespace

void JSONOut::appendEscaped(std::string& out, std::string_view text)
{
    out.push_back('"');
    std::size_t index = 0;
    while (index < text.size()) {
        // Copy the run that needs nothing done as one piece; most strings are a single run.
        std::size_t runEnd = index;
        while (runEnd < text.size() && byteClasses[static_cast<unsigned char>(text[runEnd])] == ByteClass::plain)
            ++runEnd;
        out.append(text.data() + index, runEnd - index);
        index = runEnd;
        // A run can reach the end of the text, and then there is no byte left to classify.
        if (index == text.size())
            break;
        const auto byte = static_cast<unsigned char>(text[index]);
        if (byteClasses[byte] == ByteClass::escaped) {
            appendEscape(out, byte);
            ++index;
            continue;
        }
        // Length 0 means an ill-formed sequence; subpart is then how many bytes one U+FFFD
        // replaces. It must be at least 1 in that case, or the loop would not move on.
        std::size_t subpart = 0;
        const std::size_t length = wellFormedUTF8Length(text.substr(index), subpart);
        if (length == 0) {
            out.append(replacementCharacter);
            index += subpart;
            continue;
        }
        out.append(text.data() + index, length);
        index += length;
    }
    out.push_back('"');
}

std::string JSONOut::escape(std::string_view text)
{
    std::string out;
    out.reserve(text.size() + 2);
    appendEscaped(out, text);
    return out;
}

}  // namespace vellumbry
