/*
 * Gives access to one request by its ID, fetching it from the model on each call instead of
 * keeping a copy. Without a workspace, reading yields a blank request, editing does nothing and
 * there is no session.
 */
#include "mcp/MCPRequestLink.h"

namespace vellumbry::app {

MCPRequestLink::MCPRequestLink(AppModel& model, Workspace& workspace, std::string requestID, QObject* parent)
    : QObject(parent)
    , model_(model)
    , workspace_(&workspace)
    , requestID_(std::move(requestID))
{
    connect(&workspace, &Workspace::collectionChanged, this, &MCPRequestLink::changed);
}

APIRequest MCPRequestLink::read() const
{
    if (!workspace_)
        return APIRequest(requestID_, "", RequestKind::mcp, "", "");
    return model_.request(requestID_, *workspace_);
}

void MCPRequestLink::edit(const std::function<void(APIRequest&)>& change) const
{
    if (!workspace_)
        return;
    const APIRequest before = read();
    APIRequest after = before;
    change(after);
    // An edit that changes nothing is not stored, so the model sees no update.
    if (after == before)
        return;
    model_.updateRequest(after, *workspace_);
}

MCPSession* MCPRequestLink::session() const
{
    if (!workspace_)
        return nullptr;
    return &model_.mcpSession(requestID_, *workspace_);
}

} // namespace vellumbry::app
