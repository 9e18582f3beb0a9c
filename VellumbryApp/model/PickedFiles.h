#pragma once

#include <filesystem>
#include <map>
#include <set>
#include <string>

namespace vellumbry::app {

// The files outside a collection's folder that the user chose for its requests, in a file panel
// or by agreeing to send a file a request named, kept per collection in the app's own data (never
// in the collection, which others write). Only these are sent: a request that came with a path,
// from a clone, a paste or an import, sends nothing outside its folder on its own. Main thread.
class PickedFiles {
public:
    // The JSON file they are kept in: collection ID → the absolute paths chosen.
    explicit PickedFiles(std::filesystem::path file);

    // Read from the file the first time.
    std::set<std::filesystem::path> files(const std::string& collectionID);
    // Kept from now on, and written to the file. Throws FileError when the file can't be written;
    // the choice still counts while the app runs.
    void remember(const std::string& collectionID, const std::filesystem::path& file);

private:
    void load();

    std::filesystem::path file_;
    bool loaded_ = false;
    std::map<std::string, std::set<std::string>> byCollection_;
};

} // namespace vellumbry::app
