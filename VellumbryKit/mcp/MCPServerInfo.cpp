/*
 * Answers simple questions about what a server declared, leaving the judgement of its revision to
 * MCPProtocol. The hash takes in every field that equality compares, so equal values hash alike.
 */
#include "mcp/MCPServerInfo.h"

#include "mcp/MCPProtocol.h"
#include "model/FieldCoding.h"

namespace vellumbry {

bool MCPServerInfo::hasCapability(std::string_view key) const
{
    return capabilities[key] != nullptr;
}

bool MCPServerInfo::isLatestRevision() const
{
    return MCPProtocol::isLatest(protocolVersion);
}

std::size_t MCPServerInfo::hash() const
{
    return fieldcoding::Hasher()
        .text(protocolVersion)
        .optionalText(name)
        .optionalText(version)
        .optionalText(instructions)
        .mix(capabilities.hash())
        .texts(supportedVersions)
        .result();
}

} // namespace vellumbry
