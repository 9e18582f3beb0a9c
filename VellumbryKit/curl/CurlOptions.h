#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vellumbry::Curl {

// curl's options that take a value, so that the reader consumes the value of an option it
// does not use instead of mistaking that value for the URL. The lists hold every option of
// curl 7.88 whose argument is required (`curl --help all`), plus --variable of later curls.

// The long option names with their "--", sorted.
std::span<const std::string_view> longValueOptions();
// The short option letters, sorted.
std::span<const char> shortValueOptions();

bool takesValue(std::string_view longName);
bool takesValue(char shortLetter);

// The long name the reader uses for a short letter: its own for the letters it acts on, else
// "-" followed by the letter.
std::string longName(char shortLetter);

}  // namespace vellumbry::Curl
