/*
 * Turns the JSON blocks of tool results, resource reads and prompt messages into typed values. The
 * block's "type" picks the alternative; a block without a known type is judged by its members, and
 * what still fits nothing is kept as its tree. A prompt message goes through the same reading,
 * block by block, behind a heading made from its role.
 */
#include "mcp/MCPContent.h"

#include "mcp/MCPMember.h"
#include "model/FieldCoding.h"

#include <utility>

namespace vellumbry {

// A missing "uri" becomes an empty string, but the other members stay absent, so a resource with
// empty text can be told from one that has only a blob.
MCPContent MCPContent::resourceContents(const Tree& json)
{
    return { Resource { mcpmember::text(json, "uri", ""), mcpmember::text(json, "mimeType"),
        mcpmember::text(json, "text"), mcpmember::text(json, "blob") } };
}

MCPContent MCPContent::fromJSON(const Tree& json)
{
    if (json.kind() != Tree::Kind::object)
        return { Other { json } };
    const std::optional<std::string> type = mcpmember::text(json, "type");
    if (type == "text")
        return { Text { mcpmember::text(json, "text", "") } };
    if (type == "image")
        return { Image { mcpmember::text(json, "mimeType", "image/png"), mcpmember::text(json, "data", "") } };
    if (type == "audio")
        return { Audio { mcpmember::text(json, "mimeType", "audio/wav"), mcpmember::text(json, "data", "") } };
    if (type == "resource_link") {
        std::string uri = mcpmember::text(json, "uri", "");
        // A link without a name shows its uri. The copy must be taken here, before the next line
        // moves the uri away.
        std::string name = mcpmember::text(json, "name").value_or(uri);
        return { Link { std::move(uri), std::move(name) } };
    }
    if (type == "resource") {
        const Tree* resource = json["resource"];
        // The block did say it is a resource, so it keeps that type with nothing in it and does
        // not become Other.
        if (!resource || resource->kind() != Tree::Kind::object)
            return { Resource {} };
        return resourceContents(*resource);
    }
    // Entries of a resources/read answer carry no type.
    if (json["uri"] && (json["text"] || json["blob"]))
        return resourceContents(json);
    return { Other { json } };
}

std::vector<MCPContent> MCPContent::messageBlocks(const Tree& message)
{
    const std::string role = mcpmember::text(message, "role", "message");
    // Being a block itself, the heading is there even when the message has no content.
    std::vector<MCPContent> blocks { { Text { "\u2014 " + role + " \u2014" } } };
    const Tree* content = message["content"];
    if (!content)
        return blocks;
    // Content may be a list or a single block; an empty list adds nothing after the heading.
    if (const Tree::Array* elements = content->arrayValue()) {
        for (const Tree& element : *elements)
            blocks.push_back(fromJSON(element));
        return blocks;
    }
    blocks.push_back(fromJSON(*content));
    return blocks;
}

std::size_t MCPContent::hash() const
{
    fieldcoding::Hasher hasher;
    // Image and Audio mix the same two fields, so without the index an image and an audio block
    // with equal strings would get the same hash.
    hasher.mix(value.index());
    std::visit(
        [&hasher](const auto& block) {
            using Block = std::decay_t<decltype(block)>;
            if constexpr (std::is_same_v<Block, Text>)
                hasher.text(block.text);
            else if constexpr (std::is_same_v<Block, Image> || std::is_same_v<Block, Audio>)
                hasher.text(block.mimeType).text(block.data);
            else if constexpr (std::is_same_v<Block, Link>)
                hasher.text(block.uri).text(block.name);
            else if constexpr (std::is_same_v<Block, Resource>)
                hasher.text(block.uri).optionalText(block.mimeType).optionalText(block.text).optionalText(block.blob);
            else
                hasher.mix(block.json.hash());
        },
        value);
    return hasher.result();
}

} // namespace vellumbry
