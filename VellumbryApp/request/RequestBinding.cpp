/*
 * Passes reads and writes of one request through to the model, keeping only its ID and a guarded
 * pointer to the workspace. Once the workspace is destroyed, reads give a blank request, writes do
 * nothing and the binding counts as read-only.
 */
#include "request/RequestBinding.h"

#include "AppModel.h"

namespace vellumbry::app {

RequestBinding::RequestBinding(AppModel& model, Workspace& workspace, std::string requestID, QObject* parent)
    : QObject(parent)
    , model_(model)
    , workspace_(&workspace)
    , requestID_(std::move(requestID))
{
    connect(&workspace, &Workspace::collectionChanged, this, &RequestBinding::changed);
    // A file moved outside: the collection's change that follows shows it under its new id.
    connect(&model, &AppModel::requestMoved, this,
        [this](const UUID& workspaceID, const std::string& fromID, const std::string& toID) {
            // The workspace is compared as well as the old ID, so a move in another collection
            // leaves this binding alone.
            if (workspace_ && workspace_->id() == workspaceID && requestID_ == fromID)
                requestID_ = toID;
        });
}

APIRequest RequestBinding::read() const
{
    if (!workspace_)
        return APIRequest(requestID_, "", RequestKind::http, "GET", "");
    return model_.request(requestID_, *workspace_);
}

void RequestBinding::write(const APIRequest& edited) const
{
    if (workspace_)
        model_.updateRequest(edited, *workspace_);
}

void RequestBinding::edit(const std::function<void(APIRequest&)>& change) const
{
    // Starting from a fresh read keeps the fields that the change does not touch as the model has
    // them.
    APIRequest request = read();
    change(request);
    write(request);
}

bool RequestBinding::isReadOnly() const
{
    return !workspace_ || workspace_->isReadOnly();
}

} // namespace vellumbry::app
