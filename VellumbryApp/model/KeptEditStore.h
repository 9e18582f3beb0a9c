#pragma once

#include "building/SecretStore.h"
#include "model/Tree.h"

#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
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
        // The secrets of `fields` are masks, not values: the keyring refused them when they were
        // kept, or does not give them back now. Stored so again, without secret fields of its
        // own, the record leaves its keyring entry where it is, for a start that reads it.
        bool secretsMissing = false;

        friend bool operator==(const Record&, const Record&) = default;
    };

    KeptEditStore(std::filesystem::path file, std::shared_ptr<SecretStore> secrets);

    // The collection's records as they were stored, the keyring's members put back where it still
    // holds them (where it doesn't, the masked fields stay).
    std::vector<Record> records(const std::string& collectionID);
    // The collection's records from now on, replacing what it had; none removes it. Throws
    // FileError when the file can't be written, and then takes nothing out of the keyring. A
    // keyring that refuses the secret members leaves them out: the file then keeps only the masked
    // fields, and says so.
    void store(const std::string& collectionID, const std::vector<Record>& records);
    // Once, the sentence saying that the file could not be read and where it was put aside
    // (whole, beside it, under a name no earlier one has) or why it could not be.
    std::optional<std::string> takeSetAsideReport() { return std::exchange(setAsideReport_, std::nullopt); }

    // The keyring scope of a collection's kept edits: no environment file is named like it.
    static std::string secretScope(const std::string& collectionID);

private:
    void load();
    // A file that does not read as kept edits goes beside, whole; `why` says what was wrong.
    void setAside(const std::string& why);
    void write() const;

    std::filesystem::path file_;
    std::shared_ptr<SecretStore> secrets_;
    bool loaded_ = false;
    // Why a file that did not read could not be put aside: then it is never written over.
    std::error_code setAsideFailure_;
    std::optional<std::string> setAsideReport_;
    // Collection ID → what the file holds for it: {"id", "fields", "inKeyring"} per record.
    std::map<std::string, Tree::Array> byCollection_;
};

} // namespace vellumbry::app
