/*
 * Keeps the ids of the workspaces whose scripts may run in the "trustedScripts" setting, read
 * afresh for each question.
 */
#include "AppModel.h"

#include <QJsonArray>

#include <algorithm>
#include <set>

namespace vellumbry::app {

void AppModel::trustScripts(const std::string& secretID)
{
    // A set, so trusting the same id twice stores it once.
    std::set<std::string> trusted { secretID };
    for (const QJsonValue& value : settings_->value("trustedScripts").toArray()) {
        // Entries that aren't strings are dropped when the list is written back.
        if (value.isString())
            trusted.insert(value.toString().toStdString());
    }
    QJsonArray stored;
    for (const std::string& id : trusted)
        stored.append(QString::fromStdString(id));
    settings_->set("trustedScripts", stored);
}

bool AppModel::trustsScripts(const std::string& secretID) const
{
    const QJsonArray trusted = settings_->value("trustedScripts").toArray();
    return std::any_of(trusted.begin(), trusted.end(),
        [&](const QJsonValue& value) { return value.toString().toStdString() == secretID; });
}

}  // namespace vellumbry::app
