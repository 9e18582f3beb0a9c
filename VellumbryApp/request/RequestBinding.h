#pragma once

#include "Workspace.h"

#include "model/APIRequest.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <string>

namespace vellumbry::app {

class AppModel;

// The one road between the request screen and the request it shows: every read looks the
// request up in the model again, and every write goes through AppModel::updateRequest, which
// refuses edits of a read-only collection and schedules the debounced save. changed() follows
// the workspace's collection, so a view refreshes after its own edits and after everyone else's.
// Main thread only.
class RequestBinding : public QObject {
    Q_OBJECT
public:
    RequestBinding(AppModel& model, Workspace& workspace, std::string requestID, QObject* parent = nullptr);

    AppModel& model() const { return model_; }
    // None once the collection has been closed; the screen is on its way out then.
    Workspace* workspace() const { return workspace_.data(); }
    const std::string& requestID() const { return requestID_; }

    // The request as the model holds it now; a blank request once it is gone.
    APIRequest read() const;
    void write(const APIRequest& edited) const;
    // Applies a change to a fresh read and writes the result.
    void edit(const std::function<void(APIRequest&)>& change) const;
    bool isReadOnly() const;

signals:
    // The collection changed: the request may have changed with it.
    void changed();

private:
    AppModel& model_;
    QPointer<Workspace> workspace_;
    std::string requestID_;
};

} // namespace vellumbry::app
