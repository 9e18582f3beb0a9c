#pragma once

#include "AppModel.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

namespace vellumbry::app {

// How an MCP view reaches its request: every read looks the request up in the model again, and
// every edit goes through AppModel::updateRequest (which refuses read-only collections and saves
// after a pause). `changed()` follows the workspace's collection. Main thread only.
class MCPRequestLink : public QObject {
    Q_OBJECT
public:
    MCPRequestLink(AppModel& model, Workspace& workspace, std::string requestID, QObject* parent = nullptr);

    AppModel& model() const { return model_; }
    // None once the collection has been closed.
    Workspace* workspace() const { return workspace_.data(); }
    const std::string& requestID() const { return requestID_; }

    // The request as the model holds it now; a blank one once it is gone.
    APIRequest read() const;
    // Applies the change to a fresh read and writes it back, unless nothing changed.
    void edit(const std::function<void(APIRequest&)>& change) const;
    // The request's session (made on first use); none once the collection has been closed.
    MCPSession* session() const;

signals:
    void changed();

private:
    AppModel& model_;
    QPointer<Workspace> workspace_;
    std::string requestID_;
};

} // namespace vellumbry::app
