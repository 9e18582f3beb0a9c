/*
 * Checks, repairs, decodes and encodes UTF-8 without keeping any state. Checking and repairing
 * walk the bytes the same way: asciiPrefixLength skips the plain run, then wellFormedUTF8Length
 * judges the one sequence that follows, and its `subpart` tells the repair how far to step over
 * bad bytes. Decoding goes through ICU's U8_NEXT instead, and encoding is done by hand.
 */
#include "base/UTF8.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <cstring>

namespace vellumbry {

namespace {

// The top bit of each of eight bytes; a word that shares no bit with it holds ASCII only.
constexpr std::uint64_t highBits = 0x8080808080808080ULL;

// The length of the plain-ASCII run at the front, eight bytes at a time.
std::size_t asciiPrefixLength(std::string_view bytes)
{
    std::size_t index = 0;
    while (index + 8 <= bytes.size()) {
        std::uint64_t word;
        // The copy allows any alignment, and byte order is no matter because the mask is the same
        // for every byte.
        std::memcpy(&word, bytes.data() + index, sizeof word);
        if (word & highBits)
            break;
        index += 8;
    }
    // Finishes both ways out of the loop above: fewer than eight bytes left, or a word with a
    // non-ASCII byte somewhere in it, whose exact place is found here.
    while (index < bytes.size() && static_cast<unsigned char>(bytes[index]) < 0x80)
        ++index;
    return index;
}

bool isContinuation(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

}  // namespace

std::size_t wellFormedUTF8Length(std::string_view bytes, std::size_t& subpart)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t available = bytes.size();
    // Read before any size check, hence the rule that the bytes must not be empty; both callers
    // here pass a non-empty rest.
    const unsigned char lead = p[0];
    subpart = 1;
    if (lead < 0x80)
        return 1;
    // The well-formed byte sequences of the Unicode standard (table 3-7): the lead byte fixes
    // the length and the allowed range of the second byte; later bytes are plain continuations.
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // After E0, a second byte below A0 would be an overlong form of something under U+0800;
        // after ED, one above 9F would encode a surrogate.
        if (lead == 0xE0)
            low = 0xA0;
        else if (lead == 0xED)
            high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        // F0 needs 90 or more to reach U+10000, and F4 must stop at 8F to stay within U+10FFFF.
        if (lead == 0xF0)
            low = 0x90;
        else if (lead == 0xF4)
            high = 0x8F;
    } else {
        return 0;
    }
    if (available < 2 || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t index = 2; index < length; ++index) {
        if (index >= available || !isContinuation(p[index])) {
            // The bytes before the failing one were a correct start and are replaced together: E2
            // 82 41 gives 2, so one U+FFFD stands for E2 82 and the 41 is read afresh.
            subpart = index;
            return 0;
        }
    }
    return length;
}

bool isValidUTF8(std::string_view bytes)
{
    std::size_t index = 0;
    while (index < bytes.size()) {
        index += asciiPrefixLength(bytes.substr(index));
        if (index == bytes.size())
            return true;
        std::size_t subpart = 0;
        const std::size_t length = wellFormedUTF8Length(bytes.substr(index), subpart);
        if (length == 0)
            return false;
        index += length;
    }
    return true;
}

void appendRepairedUTF8(std::string& out, std::string_view bytes)
{
    std::size_t index = 0;
    while (index < bytes.size()) {
        // Copy the longest well-formed run at once, then replace one ill-formed subpart.
        std::size_t runEnd = index;
        std::size_t subpart = 0;
        while (runEnd < bytes.size()) {
            runEnd += asciiPrefixLength(bytes.substr(runEnd));
            if (runEnd == bytes.size())
                break;
            const std::size_t length = wellFormedUTF8Length(bytes.substr(runEnd), subpart);
            if (length == 0)
                break;
            runEnd += length;
        }
        out.append(bytes.data() + index, runEnd - index);
        index = runEnd;
        if (index < bytes.size()) {
            out.append(replacementCharacter);
            // `subpart` was set by the call that ended the run and is at least 1, so the outer
            // loop moves on each time.
            index += subpart;
        }
    }
}

std::string repairedUTF8(std::string_view bytes)
{
    std::string out;
    out.reserve(bytes.size() + 8);
    appendRepairedUTF8(out, bytes);
    return out;
}

char32_t nextCodePoint(std::string_view text, std::size_t& offset)
{
    // U8_NEXT reads its first byte unchecked, so `offset` must be below the text's size.
    int32_t index = static_cast<int32_t>(offset);
    UChar32 c = 0;
    U8_NEXT(reinterpret_cast<const uint8_t*>(text.data()), index, static_cast<int32_t>(text.size()), c);
    offset = static_cast<std::size_t>(index);
    return c < 0 ? U'\uFFFD' : static_cast<char32_t>(c);
}

void appendUTF8(std::string& out, char32_t scalar)
{
    // Each further byte carries six bits, highest first: U+20AC becomes E2 82 AC.
    if (scalar < 0x80) {
        out.push_back(static_cast<char>(scalar));
    } else if (scalar < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (scalar >> 6)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else if (scalar < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (scalar >> 12)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (scalar >> 18)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((scalar >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (scalar & 0x3F)));
    }
}

}  // namespace vellumbry
