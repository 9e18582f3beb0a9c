/*
 * Converts raw text and reads typed values out of a Tree. A decoder first finds a value with
 * member or optionalMember, then passes it with the same key to the reader for its type, which
 * checks it and names the key in the DecodeError. Malformed Base64 gives nullopt instead of
 * throwing.
 */
#include "transport/TextCoding.h"

#include "model/DecodeError.h"

#include <openssl/evp.h>

#include <charconv>
#include <cmath>

namespace vellumbry::textcoding {

std::string latin1ToUTF8(std::string_view bytes)
{
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80) {
            text += c;
            continue;
        }
        // Code points 0x80 to 0xFF take two bytes: 0xE9 becomes 0xC3 (0xC0 | 3) and 0xA9 (0x80 |
        // 0x29).
        text += static_cast<char>(0xC0 | (b >> 6));
        text += static_cast<char>(0x80 | (b & 0x3F));
    }
    return text;
}

std::optional<std::string> base64Decode(std::string_view text)
{
    if (text.size() % 4 != 0)
        return std::nullopt;
    // Every 4 characters decode to 3 bytes, so this is the room the decoder writes into before
    // padding is cut off.
    std::string bytes(text.size() / 4 * 3, '\0');
    const int length = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(bytes.data()),
        reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (length < 0)
        return std::nullopt;
    // EVP_DecodeBlock counts the padding as zero bytes.
    std::size_t size = static_cast<std::size_t>(length);
    // "TQ==" decodes to a length of 3; each "=" takes one off, which leaves the single byte "M".
    if (!text.empty() && text.back() == '=')
        --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=')
        --size;
    bytes.resize(size);
    return bytes;
}

namespace {
// 2001-01-01 00:00:00 UTC as seconds since the Unix epoch.
constexpr double referenceDate = 978307200.0;
}

double secondsSinceReferenceDate(TimePoint time)
{
    const auto since = std::chrono::duration<double>(time.time_since_epoch()).count();
    return since - referenceDate;
}

TimePoint fromSecondsSinceReferenceDate(double seconds)
{
    const std::chrono::duration<double> since(seconds + referenceDate);
    // The cast cuts off what is finer than the clock's tick, so a time may come back slightly
    // changed.
    return TimePoint(std::chrono::duration_cast<TimePoint::duration>(since));
}

void requireObject(const Tree& value)
{
    if (value.kind() != Tree::Kind::object)
        throw DecodeError("An object was expected.");
}

const Tree& member(const Tree& object, std::string_view key)
{
    // A null counts as present here and is left to the type check; optionalMember treats it as
    // absent.
    requireObject(object);
    const Tree* value = object[key];
    if (value == nullptr)
        throw DecodeError("The key “" + std::string(key) + "” is missing.");
    return *value;
}

const Tree* optionalMember(const Tree& object, std::string_view key)
{
    requireObject(object);
    const Tree* value = object[key];
    if (value == nullptr || value->isNull())
        return nullptr;
    return value;
}

std::string stringValue(const Tree& value, std::string_view key)
{
    if (const auto* text = value.stringValue())
        return *text;
    throw DecodeError("The key “" + std::string(key) + "” must be a string.");
}

double numberValue(const Tree& value, std::string_view key)
{
    // A literal too large for a finite double ends in the same error as a value of another kind.
    if (value.kind() == Tree::Kind::number) {
        if (const auto number = value.doubleValue(); number && std::isfinite(*number))
            return *number;
    }
    throw DecodeError("The key “" + std::string(key) + "” must be a number.");
}

std::int64_t integerValue(const Tree& value, std::string_view key)
{
    // Parses the literal's own text, so 9007199254740993 isn't rounded as a double would be. "1.0"
    // and "1e3" are refused because parsing stops before their end, and so is a number outside 64
    // bits.
    if (const auto* literal = value.numberLiteral()) {
        std::int64_t number = 0;
        const auto* end = literal->data() + literal->size();
        const auto [rest, error] = std::from_chars(literal->data(), end, number);
        if (error == std::errc {} && rest == end)
            return number;
    }
    throw DecodeError("The key “" + std::string(key) + "” must be a whole number.");
}

bool boolValue(const Tree& value, std::string_view key)
{
    // The kind is checked first because the result is dereferenced without a further test.
    if (value.kind() == Tree::Kind::boolean)
        return *value.boolValue();
    throw DecodeError("The key “" + std::string(key) + "” must be true or false.");
}

}  // namespace vellumbry::textcoding
