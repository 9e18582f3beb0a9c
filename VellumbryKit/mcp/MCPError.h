#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace vellumbry {

// A JSON-RPC error answer, thrown by the client. what() is errorDescription().
class MCPError : public std::runtime_error {
public:
    MCPError(std::optional<std::int64_t> code, std::string message, std::optional<Tree> data = std::nullopt);

    // Never fails: a value that is not an object gives "Unknown error" with no code.
    static MCPError fromJSON(const Tree& json);

    // The code when it is a usable integer.
    const std::optional<std::int64_t>& code() const { return code_; }
    const std::string& message() const { return message_; }
    const std::optional<Tree>& data() const { return data_; }

    // "Method not found (-32601)"; an unsupported-revision error also lists the server's revisions.
    std::string errorDescription() const;
    bool isNegotiationError() const;

    friend bool operator==(const MCPError& a, const MCPError& b);
    std::size_t hash() const;

private:
    std::optional<std::int64_t> code_;
    std::string message_;
    std::optional<Tree> data_;
};

} // namespace vellumbry
