#pragma once

#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/RequestRows.h"
#include "model/Tree.h"

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// OpenAPI 3.x and Swagger 2.0 descriptions, JSON or YAML, as a new collection: one request per
// operation, in folders by first tag, the servers as baseUrl variables and environments.
namespace vellumbry::OpenAPI {

// What is not a description we read; what() is the sentence shown to the user.
class ImportError : public std::runtime_error {
public:
    enum class Kind { unsupported, notOpenAPI };

    static ImportError unsupported(std::string version);
    static ImportError notOpenAPI();

    Kind kind() const { return kind_; }
    // The version text found in the file, for `unsupported`.
    const std::string& version() const { return version_; }

    friend bool operator==(const ImportError& a, const ImportError& b)
    {
        return a.kind_ == b.kind_ && a.version_ == b.version_;
    }

private:
    ImportError(Kind kind, std::string version);

    Kind kind_;
    std::string version_;
};

// The operation keys of a path item, in the order their requests are made.
inline constexpr std::array<std::string_view, 8> methodKeys { "get", "put", "post", "delete", "options", "head",
    "patch", "trace" };

// Where requests go when the document names no server.
inline constexpr std::string_view localAddress = "http://localhost";

// The file's bytes (UTF-8, bad sequences repaired) as JSON when the first character after white
// space is "{", else as YAML. Throws the readers' ParseError.
Tree parse(std::string_view bytes);

// An object with an "openapi" or a "swagger" key.
bool isOpenAPI(const Tree& document);

// Throws ImportError for a document that isn't OpenAPI 3 or Swagger 2; nothing else fails:
// what can't come across is left out, with notes in `problems` where the user must act.
APICollection importCollection(const Tree& document);
// parse, then importCollection.
APICollection importCollection(std::string_view bytes);

// A server's `url` with its variables put in (their default, else their first enum value).
std::string serverURL(const Tree& server);
std::vector<std::string> serverURLs(const Tree* servers);

// The variable for a server address ("baseUrl", "baseUrl2", …), the address added to the list
// (without one trailing "/") when it is new.
std::string variableName(std::string_view server, std::vector<std::string>& serverList);

// The summary's first line, else the operationId, else "GET /path", cut to 100 characters.
std::string requestName(const Tree& operation, std::string_view method, std::string_view path);

std::vector<Variable> baseURLVariables(const std::vector<std::string>& serverList);

// One environment per document server, each with its own baseUrl, named after the server's
// description, else its host, else its position.
std::vector<APIEnvironment> serverEnvironments(
    const std::vector<std::string>& servers, const std::vector<std::optional<std::string>>& descriptions);
APIEnvironment serverEnvironment(
    std::size_t index, std::string_view url, const std::vector<std::optional<std::string>>& descriptions);

} // namespace vellumbry::OpenAPI

template <> struct std::hash<vellumbry::OpenAPI::ImportError> {
    std::size_t operator()(const vellumbry::OpenAPI::ImportError& error) const
    {
        return std::hash<std::string>()(error.version()) ^ static_cast<std::size_t>(error.kind());
    }
};
