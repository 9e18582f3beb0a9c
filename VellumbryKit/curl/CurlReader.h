#pragma once

#include "model/APIRequest.h"
#include "model/RequestRows.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry::Curl {

// The reader's error; what() is the sentence shown to the user.
class ImportError : public std::runtime_error {
public:
    enum class Kind { notCurl, noURL, readsStandardInput };

    explicit ImportError(Kind kind);
    Kind kind() const { return kind_; }

    friend bool operator==(const ImportError& a, const ImportError& b) { return a.kind_ == b.kind_; }

private:
    Kind kind_;
};

// One pasted curl command as a new request: method, URL, parameters, headers, auth and body,
// made so that sending it sends what curl would: a body typed in the command goes out byte for
// byte, and a header the user wrote is kept as written.
// What a request cannot hold (output, TLS, proxy, retry and timing options) is passed over.
// Files named in the command (-d @file, -F name=@file, -T file) are never opened: they
// become file bodies or multipart file fields that point at the path. A command that would
// read standard input is refused. Throws ImportError.
APIRequest parse(std::string_view command, std::optional<std::string> name = std::nullopt);

// The request, and the words of the command it has no place for, as written, in order: URLs
// after the first, options that change what curl would send (-k, --proxy, a cookie file, …) with
// their names alone. Options that only shape curl's own output (-s, -v, -o …), or that the app
// does anyway (-L, --compressed), are not counted.
struct Reading {
    APIRequest request;
    std::vector<std::string> leftOut;
};
Reading read(std::string_view command, std::optional<std::string> name = std::nullopt);

// "GET /users/7" for GET and proto://host/users/7?x=1; the path is "/" when the URL has none.
std::string defaultName(std::string_view method, std::string_view url);

// The value of the last row with this name (ignoring case), enabled or not.
std::optional<std::string> lastHeaderValue(std::string_view name, const std::vector<KeyValue>& rows);

// The URL with the texts joined by "&" added to its query, before any fragment.
std::string appendingQuery(const std::vector<std::string>& texts, std::string_view url);

// curl's -T rule: a URL ending in "/", or one without a path, gets the file's name.
std::string uploadURL(std::string_view url, std::string_view file);

}  // namespace vellumbry::Curl
