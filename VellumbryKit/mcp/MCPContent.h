#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vellumbry {

// One content block of a tool result, resource read or prompt.
struct MCPContent {
    struct Text {
        std::string text;
        friend bool operator==(const Text&, const Text&) = default;
    };
    struct Image {
        std::string mimeType;
        std::string data; // base64 as sent
        friend bool operator==(const Image&, const Image&) = default;
    };
    struct Audio {
        std::string mimeType;
        std::string data; // base64 as sent
        friend bool operator==(const Audio&, const Audio&) = default;
    };
    struct Link {
        std::string uri;
        std::string name;
        friend bool operator==(const Link&, const Link&) = default;
    };
    struct Resource {
        std::string uri;
        std::optional<std::string> mimeType;
        std::optional<std::string> text;
        std::optional<std::string> blob; // base64 as sent
        friend bool operator==(const Resource&, const Resource&) = default;
    };
    // A block the client doesn't read, kept unchanged.
    struct Other {
        Tree json;
        friend bool operator==(const Other&, const Other&) = default;
    };
    using Value = std::variant<Text, Image, Audio, Link, Resource, Other>;

    Value value;

    // Never fails: anything unreadable becomes Other.
    static MCPContent fromJSON(const Tree& json);
    // A resource's contents object ("uri" with "text" or "blob").
    static MCPContent resourceContents(const Tree& json);
    // One prompt message: a "— role —" text block, then the blocks of its "content".
    static std::vector<MCPContent> messageBlocks(const Tree& message);

    friend bool operator==(const MCPContent&, const MCPContent&) = default;
    std::size_t hash() const;
};

} // namespace vellumbry
