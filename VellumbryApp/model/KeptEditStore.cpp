#include "KeptEditStore.h"

#include "base/AtomicFile.h"

#include <set>

namespace vellumbry::app {

namespace {

constexpr auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

const std::string* textMember(const Tree& object, std::string_view key)
{
    const Tree* member = object[key];
    return member ? member->stringValue() : nullptr;
}

// The members of `over` take the place of the same members of `fields`.
Tree overlaid(Tree fields, const Tree& over)
{
    if (const Tree::Object* pairs = over.pairs()) {
        for (const Tree::Pair& pair : *pairs)
            fields.setValue(pair.value, pair.key);
    }
    return fields;
}

// What the file holds, collection ID → records; nothing when another program left it unreadable.
std::optional<Tree> storedCollections(const std::string& bytes)
{
    try {
        Tree stored = Tree::parseJSONData(bytes);
        if (stored.pairs())
            return stored;
    } catch (const ParseError&) {
        // Unreadable: told by the nothing returned.
    }
    return std::nullopt;
}

} // namespace

KeptEditStore::KeptEditStore(std::filesystem::path file, std::shared_ptr<SecretStore> secrets)
    : file_(std::move(file))
    , secrets_(std::move(secrets))
{
}

std::string KeptEditStore::secretScope(const std::string& collectionID)
{
    return collectionID + "/kept-aside";
}

void KeptEditStore::load()
{
    if (std::exchange(loaded_, true))
        return;
    const std::optional<std::string> bytes = readFileBytes(file_);
    if (!bytes)
        return;
    const std::optional<Tree> stored = storedCollections(*bytes);
    if (!stored) {
        // A file that another program damaged is not overwritten by the next store: it is put
        // beside, whole, so that the edits in it can still be taken out by hand.
        std::filesystem::rename(file_, std::filesystem::path(file_).concat(".damaged"), setAsideFailure_);
        return;
    }
    for (const Tree::Pair& collection : *stored->pairs()) {
        const Tree::Array* list = collection.value.arrayValue();
        if (!list)
            continue;
        for (const Tree& record : *list) {
            if (textMember(record, "id") && record["fields"] && record["fields"]->pairs())
                byCollection_[collection.key].push_back(record);
        }
    }
}

std::vector<KeptEditStore::Record> KeptEditStore::records(const std::string& collectionID)
{
    load();
    std::vector<Record> records;
    const auto found = byCollection_.find(collectionID);
    if (found == byCollection_.end())
        return records;
    for (const Tree& stored : found->second) {
        Record record { *textMember(stored, "id"), *stored["fields"], std::nullopt };
        const Tree* inKeyring = stored["inKeyring"];
        if (inKeyring && inKeyring->boolValue() == true) {
            try {
                if (const auto text = secrets_->get(record.id, secretScope(collectionID))) {
                    record.secretFields = Tree::parseJSON(*text);
                    record.fields = overlaid(std::move(record.fields), *record.secretFields);
                }
            } catch (const SecretStoreError&) {
                // The keyring does not answer now: the masked fields stand in for its members.
            } catch (const ParseError&) {
            }
        }
        records.push_back(std::move(record));
    }
    return records;
}

void KeptEditStore::store(const std::string& collectionID, const std::vector<Record>& records)
{
    load();
    const std::string scope = secretScope(collectionID);
    // What the keyring holds for the collection now, as the file says: only those are taken out.
    std::set<std::string> held;
    if (const auto found = byCollection_.find(collectionID); found != byCollection_.end()) {
        for (const Tree& stored : found->second) {
            const Tree* inKeyring = stored["inKeyring"];
            if (inKeyring && inKeyring->boolValue() == true)
                held.insert(*textMember(stored, "id"));
        }
    }
    std::set<std::string> kept;
    Tree::Array list;
    for (const Record& record : records) {
        bool inKeyring = false;
        if (record.secretFields) {
            try {
                secrets_->set(record.secretFields->jsonString(), record.id, scope);
                inKeyring = true;
                kept.insert(record.id);
            } catch (const SecretStoreError&) {
                // Never in clear: the file keeps the masked fields alone.
            }
        }
        list.push_back(Tree::object({ { "id", Tree::string(record.id) }, { "fields", record.fields },
            { "inKeyring", Tree::boolean(inKeyring) } }));
    }
    for (const std::string& name : held) {
        if (kept.contains(name))
            continue;
        try {
            secrets_->set(std::nullopt, name, scope);
        } catch (const SecretStoreError&) {
            // What the keyring keeps of an edit answered meanwhile is clutter, never read again.
        }
    }
    const bool had = byCollection_.contains(collectionID);
    if (list.empty())
        byCollection_.erase(collectionID);
    else
        byCollection_[collectionID] = std::move(list);
    if (had || byCollection_.contains(collectionID))
        write();
}

void KeptEditStore::write() const
{
    if (setAsideFailure_)
        throw FileError("The damaged " + file_.filename().string() + " couldn’t be put aside, so it is not replaced", setAsideFailure_);
    Tree::Object collections;
    for (const auto& [collection, list] : byCollection_)
        collections.push_back({ collection, Tree::array(list) });
    std::error_code ignored; // a folder that can't be made fails the write below, which says so
    std::filesystem::create_directories(file_.parent_path(), ignored);
    writeFileAtomically(file_, Tree::object(std::move(collections)).jsonString(true), ownerOnly);
}

} // namespace vellumbry::app
