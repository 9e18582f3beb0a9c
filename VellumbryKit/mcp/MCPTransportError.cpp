/*
 * Builds the exceptions that report a failed MCP exchange, together with the sentence each one
 * shows. The named factories fix the kind, and those other than http() pass status 0. They meet in
 * one private constructor, which has describe() turn the arguments into the what() text. That text
 * may be trimmed and cut, while detail() keeps what was handed in.
 */
#include "mcp/MCPTransportError.h"

#include "transport/HTTPResponse.h"

#include <utility>

namespace vellumbry {

namespace {

// Compares against fixed ASCII characters, so the result depends on no locale and the bytes of a
// multi-byte UTF-8 character never match.
bool isBlank(unsigned char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

std::string trimmed(const std::string& text)
{
    std::size_t start = 0;
    std::size_t end = text.size();
    while (start < end && isBlank(static_cast<unsigned char>(text[start])))
        ++start;
    while (end > start && isBlank(static_cast<unsigned char>(text[end - 1])))
        --end;
    return text.substr(start, end - start);
}

// The first `count` characters of UTF-8 text; a cut never splits a character.
std::string prefixCharacters(const std::string& text, std::size_t count)
{
    std::size_t characters = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Continuation bytes have the form 10xxxxxx; any other byte starts a character. With count
        // 2, "aéb" is cut at i = 3, where the third start finds `characters` at 2.
        const bool starts = (static_cast<unsigned char>(text[i]) & 0xC0) != 0x80;
        if (starts && characters++ == count)
            return text.substr(0, i);
    }
    return text;
}

}  // namespace

// The base is initialised before the members, so describe() reads `detail` before it is moved
// from. It is static because no members exist yet at that point.
MCPTransportError::MCPTransportError(Kind kind, int status, std::string detail)
    : std::runtime_error(describe(kind, status, detail))
    , kind_(kind)
    , status_(status)
    , detail_(std::move(detail))
{
}

MCPTransportError MCPTransportError::http(int status, std::string body)
{
    return MCPTransportError(Kind::http, status, std::move(body));
}

MCPTransportError MCPTransportError::timeout(std::string what)
{
    return MCPTransportError(Kind::timeout, 0, std::move(what));
}

MCPTransportError MCPTransportError::exited(std::string text)
{
    return MCPTransportError(Kind::exited, 0, std::move(text));
}

MCPTransportError MCPTransportError::noResponse(std::string text)
{
    return MCPTransportError(Kind::noResponse, 0, std::move(text));
}

MCPTransportError MCPTransportError::launch(std::string text)
{
    return MCPTransportError(Kind::launch, 0, std::move(text));
}

std::string MCPTransportError::describe(Kind kind, int status, const std::string& detail)
{
    switch (kind) {
    case Kind::http: {
        std::string text = "The server answered HTTP " + std::to_string(status) + " "
            + HTTPResponse::statusTextFor(status);
        const std::string body = trimmed(detail);
        // A body of nothing but white space counts as empty and ends the sentence after the status
        // text.
        if (body.empty())
            return text + ".";
        return text + ": " + prefixCharacters(body, 300);
    }
    case Kind::timeout:
        return "No answer to " + detail + " in time.";
    case Kind::exited:
    case Kind::noResponse:
    case Kind::launch:
        break;
    }
    return detail;
}

}  // namespace vellumbry
