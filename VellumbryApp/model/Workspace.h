#pragma once

#include "Settings.h"

#include "base/UUID.h"
#include "model/APICollection.h"
#include "storage/FileStamps.h"

#include <QObject>

#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>

namespace vellumbry::app {

// One open collection folder: the collection as read and as edited since, the chosen
// environment and the values scripts set while the app runs. Main thread only.
class Workspace : public QObject {
    Q_OBJECT
public:
    using Values = std::map<std::string, std::string>;

    // Restores the folder's remembered environment (forgetting one that no longer exists) and
    // shows every folder expanded. A folder whose root file did not read (`rootProblem`) keeps
    // its remembered environment for when it reads again. The environment is remembered by its
    // file, and by its name for a file renamed while the app was closed.
    Workspace(std::filesystem::path root, APICollection collection, std::string secretID, Settings& settings,
        std::optional<std::string> rootProblem = std::nullopt);

    const UUID& id() const { return id_; }
    const std::filesystem::path& root() const { return root_; }
    // The collection ID: the scope of its secrets and the key of its script trust.
    const std::string& secretID() const { return secretID_; }

    const APICollection& collection() const { return collection_; }
    void setCollection(APICollection collection);
    // Also while its root file does not read: nothing of it may be written then.
    bool isReadOnly() const { return collection_.format != CollectionFormat::openCollection || rootProblem_; }

    // Why the folder's root file did not read when it was last read (its one problem line); none
    // while it reads.
    const std::optional<std::string>& rootProblem() const { return rootProblem_; }
    // The collection read from the folder. With a root file that did not read, the collection
    // that stands for it: the problem as its first line, what was listed without the root file
    // (`collection`, when given: its requests, environments and problems), and the settings the
    // root file held when it last read. The remembered environment comes back once the root file
    // reads again.
    void setRead(std::optional<APICollection> collection, std::optional<std::string> rootProblem);
    // Whether the collection's settings (the headers, auth, variables and scripts every request
    // takes) are known: false for a folder opened while its root file did not read, until it does.
    bool settingsRead() const { return settingsRead_; }

    // What the app last read from and wrote to the folder's files.
    FileStamps& files() { return files_; }
    const FileStamps& files() const { return files_; }

    const std::optional<std::string>& environmentID() const { return environmentID_; }
    // Stores the choice and writes it to the folder's user default (none removes it), every time.
    void setEnvironmentID(std::optional<std::string> id);
    // The name of the environment that was in use when its file went (deleted, or renamed with
    // nothing to tell which file it became), until the user is told or chooses one.
    const std::optional<std::string>& environmentGone() const { return environmentGone_; }
    void setEnvironmentGone(std::optional<std::string> name) { environmentGone_ = std::move(name); }

    const std::map<std::string, Values>& sessionEnvironment() const { return sessionEnvironment_; }
    void setSessionEnvironment(std::map<std::string, Values> values);
    const Values& runtime() const { return runtime_; }
    void setRuntime(Values values);
    const std::set<std::string>& expanded() const { return expanded_; }
    void setExpanded(std::set<std::string> folders);
    void expand(const std::string& folderID);

    // The names a variable or a value scripts set has here: a layer above the stored secrets, so
    // a literal moved to the keyring never takes one (the reference would send the other value).
    std::set<std::string> shadowingNames() const;

    std::string formatDescription() const;
    // The user default that keeps the chosen environment of this folder.
    QString environmentKey() const;
    // The user default that keeps the chosen environment's name.
    QString environmentNameKey() const;
    // The collection that stands for a folder whose root file did not read, with what was listed
    // without it.
    static APICollection unreadable(const std::filesystem::path& root, const std::string& problem,
        std::optional<APICollection> listed = std::nullopt);

signals:
    void collectionChanged();
    void environmentIDChanged();
    void sessionEnvironmentChanged();
    void runtimeChanged();
    void expandedChanged();

private:
    void restoreEnvironment();
    void rememberEnvironmentName();

    UUID id_ = UUID::random();
    std::filesystem::path root_;
    std::string secretID_;
    APICollection collection_;
    std::optional<std::string> rootProblem_;
    FileStamps files_;
    bool settingsRead_ = false;
    std::optional<std::string> environmentID_;
    std::optional<std::string> environmentGone_;
    std::map<std::string, Values> sessionEnvironment_;
    Values runtime_;
    std::set<std::string> expanded_;
    Settings& settings_;
};

}  // namespace vellumbry::app
