/*
 * Answers questions about protocol revisions and negotiation error codes by exact lookup in the
 * header's constant lists, so a revision added to knownRevisions is recognised without a change
 * here.
 */
#include "mcp/MCPProtocol.h"

#include <algorithm>

namespace vellumbry {

std::string MCPProtocol::clientVersion()
{
    return VELLUMBRY_APP_VERSION;
}

bool MCPProtocol::isLatest(std::string_view revision)
{
    return revision == latestRevision;
}

bool MCPProtocol::isKnown(std::string_view revision)
{
    return std::find(knownRevisions.begin(), knownRevisions.end(), revision) != knownRevisions.end();
}

bool MCPProtocol::isNegotiationCode(std::optional<std::int64_t> code)
{
    return code && std::find(negotiationCodes.begin(), negotiationCodes.end(), *code) != negotiationCodes.end();
}

} // namespace vellumbry
