/*
 * Builds the exception for a JSON-RPC error answer and the sentence the user reads for it. The
 * sentence is put together once, during construction, and kept by std::runtime_error; code,
 * message and data stay beside it for callers that decide by them.
 */
#include "mcp/MCPError.h"

#include "mcp/MCPMember.h"
#include "mcp/MCPProtocol.h"
#include "model/FieldCoding.h"

#include <utility>

namespace vellumbry {

namespace {

// With "supported" holding A and B, an unsupported-revision error reads "message (code). The
// server supports A, B." Other codes, or data without such a list, end after the bracket.
std::string describe(
    const std::optional<std::int64_t>& code, const std::string& message, const std::optional<Tree>& data)
{
    if (!code)
        return message;
    std::string text = message + " (" + std::to_string(*code) + ")";
    if (*code != MCPProtocol::unsupportedRevisionCode || !data)
        return text;
    const Tree* supported = (*data)["supported"];
    const Tree::Array* revisions = supported ? supported->arrayValue() : nullptr;
    if (!revisions)
        return text;
    text += ". The server supports ";
    bool first = true;
    for (const Tree& revision : *revisions) {
        const std::optional<std::string> name = revision.scalarText();
        if (!name)
            continue;
        // The flag follows names written, not elements visited, so a skipped first element leaves
        // no stray comma.
        if (!first)
            text += ", ";
        text += *name;
        first = false;
    }
    return text + ".";
}

} // namespace

// The base class is initialized before the members, so describe still reads all three arguments
// before they are moved from.
MCPError::MCPError(std::optional<std::int64_t> code, std::string message, std::optional<Tree> data)
    : std::runtime_error(describe(code, message, data))
    , code_(code)
    , message_(std::move(message))
    , data_(std::move(data))
{
}

MCPError MCPError::fromJSON(const Tree& json)
{
    if (json.kind() != Tree::Kind::object)
        return MCPError(std::nullopt, "Unknown error");
    const Tree* code = json["code"];
    return MCPError(code ? code->intValue() : std::nullopt, mcpmember::text(json, "message", "Unknown error"),
        mcpmember::any(json, "data"));
}

std::string MCPError::errorDescription() const
{
    return what();
}

bool MCPError::isNegotiationError() const
{
    return MCPProtocol::isNegotiationCode(code_);
}

bool operator==(const MCPError& a, const MCPError& b)
{
    return a.code_ == b.code_ && a.message_ == b.message_ && a.data_ == b.data_;
}

std::size_t MCPError::hash() const
{
    fieldcoding::Hasher hasher;
    // Mixing in the flag first keeps an error without a code apart from one that has a code.
    hasher.flag(code_.has_value());
    if (code_)
        hasher.integer(*code_);
    return hasher.text(message_).tree(data_).result();
}

} // namespace vellumbry
