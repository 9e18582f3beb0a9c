#pragma once

#include "building/PreparedRequest.h"
#include "curl/Snippet.h"

#include <string>
#include <string_view>

namespace vellumbry::Curl {

// Between the parts of a written command: each part after "curl" on its own line.
inline constexpr std::string_view lineSeparator = " \\\n  ";

// A curl command that sends what the prepared request holds: method, URL, headers, Basic
// and Digest credentials, and body. Placeholders of masked secrets come back as their
// {{name}} references. Every argument is quoted for a POSIX shell, so no text of the request
// can change what the command does.
std::string command(const PreparedRequest& request, const Snippet::SecretMap& secrets);

// The text in single quotes, each single quote written as '\''.
std::string shellQuoted(std::string_view text);

// The method as a shell word: unquoted when it is a plain token, else quoted.
std::string shellMethod(std::string_view method);

}  // namespace vellumbry::Curl
