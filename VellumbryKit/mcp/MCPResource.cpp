/*
 * Reads one resource from a server's JSON into plain fields, and hashes the same five fields that
 * equality compares, so equal resources hash alike.
 */
#include "mcp/MCPResource.h"

#include "mcp/MCPMember.h"
#include "model/FieldCoding.h"

namespace vellumbry {

MCPResource MCPResource::fromJSON(const Tree& json)
{
    MCPResource resource;
    resource.uri = mcpmember::text(json, "uri", "");
    resource.name = mcpmember::text(json, "name").value_or(resource.uri);
    resource.title = mcpmember::text(json, "title");
    resource.description = mcpmember::text(json, "description");
    resource.mimeType = mcpmember::text(json, "mimeType");
    return resource;
}

std::size_t MCPResource::hash() const
{
    return fieldcoding::Hasher()
        .text(uri)
        .text(name)
        .optionalText(title)
        .optionalText(description)
        .optionalText(mimeType)
        .result();
}

} // namespace vellumbry
