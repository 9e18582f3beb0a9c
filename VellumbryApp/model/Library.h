#pragma once

#include "Settings.h"

#include "model/APIRequest.h"

#include <QJsonArray>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vellumbry::app {

class Workspace;

// The folders and files the user chose, remembered across runs in the user defaults. A folder is
// kept as its canonical path (symbolic links resolved) with its collection ID, which never
// changes for the folder once made.
class Library {
public:
    struct Entry {
        std::filesystem::path url;
        std::string id;
        bool byName = false;  // no ID was stored anywhere: one was made during this load
        friend bool operator==(const Entry&, const Entry&) = default;
    };
    struct Loaded {
        std::vector<Entry> entries;
        std::vector<std::string> unavailableNames;
    };

    explicit Library(Settings& settings);

    // The remembered folders that exist, and the names of those that don't (kept for later).
    Loaded load();
    void save(const std::vector<const Workspace*>& workspaces);

    std::optional<std::string> collectionID(const std::filesystem::path& folder) const;
    void setCollectionID(const std::string& id, const std::filesystem::path& folder);

    void rememberFile(const std::filesystem::path& file);
    // Marks the request's absolute body files that are still where they were as reachable again.
    void reopenFiles(const APIRequest& request);

    // Stored entries whose folders were not found at start-up; written back with every save.
    const QJsonArray& unavailable() const { return unavailable_; }
    const std::set<std::string>& accessedFiles() const { return accessedFiles_; }

    // A random upper-case UUID text.
    static std::string newCollectionID();
    // The path standardized and with symbolic links resolved, as far as it exists.
    static std::filesystem::path canonical(const std::filesystem::path& path);

private:
    Settings& settings_;
    QJsonArray unavailable_;
    std::set<std::string> accessedFiles_;
};

}  // namespace vellumbry::app
