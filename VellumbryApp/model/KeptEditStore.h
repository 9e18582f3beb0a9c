#pragma once

#include "building/SecretStore.h"
#include "model/Tree.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

namespace vellumbry::app {

// The edits kept aside for the user's choice while the app is closed: written when the app quits
// or a collection closes, read when the collection opens again, so that the same question comes
// back. One JSON file in the app's own data folder (never in the collection, which the team and
// Git write), keyed by collection ID, readable by its owner only. A record whose fields hold a
// typed secret keeps those fields in the keyring instead (the file has them masked): a password
// the user typed is never written out in clear. Main thread.
class KeptEditStore {
public:
    struct Record {
        std::string id;
        // What the file keeps (an object), with any secret masked.
        Tree fields = Tree::object({});
        // Members that go to the keyring and, once read back, take the place of the same members
        // of `fields`. None when nothing in the record is secret.
        std::optional<Tree> secretFields;

        friend bool operator==(const Record&, const Record&) = default;
    };

    KeptEditStore(std::filesystem::path file, std::shared_ptr<SecretStore> secrets);

    // The collection's records as they were stored, the keyring's members put back where it still
    // holds them (where it doesn't, the masked fields stay).
    std::vector<Record> records(const std::string& collectionID);
    // The collection's records from now on, replacing what it had; none removes it. Throws
    // FileError when the file can't be written. A keyring that refuses the secret members leaves
    // them out: the file then keeps only the masked fields.
    void store(const std::string& collectionID, const std::vector<Record>& records);

    // The keyring scope of a collection's kept edits: no environment file is named like it.
    static std::string secretScope(const std::string& collectionID);

private:
    void load();
    void write() const;

    std::filesystem::path file_;
    std::shared_ptr<SecretStore> secrets_;
    bool loaded_ = false;
    // Why a damaged file could not be put aside: then it is never written over.
    std::error_code setAsideFailure_;
    // Collection ID → what the file holds for it: {"id", "fields", "inKeyring"} per record.
    std::map<std::string, Tree::Array> byCollection_;
};

} // namespace vellumbry::app
