#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/Tree.h"

// Byte and text helpers shared by the transport units: Latin 1, Base64 decoding, and the JSON
// coding of the transport's values (dates as seconds since 2001-01-01 UTC, bytes as Base64).
namespace vellumbry::textcoding {

// Every byte as the code point of the same number.
std::string latin1ToUTF8(std::string_view bytes);

std::optional<std::string> base64Decode(std::string_view text);

using TimePoint = std::chrono::system_clock::time_point;
double secondsSinceReferenceDate(TimePoint time);
TimePoint fromSecondsSinceReferenceDate(double seconds);

// Reading members of a JSON object; each throws DecodeError naming the key.
const Tree& member(const Tree& object, std::string_view key);
const Tree* optionalMember(const Tree& object, std::string_view key);
std::string stringValue(const Tree& value, std::string_view key);
double numberValue(const Tree& value, std::string_view key);
std::int64_t integerValue(const Tree& value, std::string_view key);
bool boolValue(const Tree& value, std::string_view key);
void requireObject(const Tree& value);

}  // namespace vellumbry::textcoding
