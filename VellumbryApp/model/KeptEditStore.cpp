#include "KeptEditStore.h"

#include "base/AtomicFile.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>
#include <limits>
#include <set>

namespace vellumbry::app {

namespace {

constexpr auto ownerOnly = std::filesystem::perms::owner_read | std::filesystem::perms::owner_write;

const std::string* textMember(const Tree& object, std::string_view key)
{
    const Tree* member = object[key];
    return member ? member->stringValue() : nullptr;
}

bool isTrue(const Tree& object, std::string_view key)
{
    const Tree* member = object[key];
    return member && member->boolValue() == true;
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

// Why the file did not read, as the sentence goes on.
std::string unreadableReason(const FileRead& read)
{
    switch (read.failure) {
    case FileRead::Failure::notRegularFile:
        return "it isn’t a regular file";
    case FileRead::Failure::tooLarge:
        return "it is too large";
    case FileRead::Failure::notText:
    case FileRead::Failure::unreadable:
        break;
    }
    if (read.error == std::errc::is_a_directory)
        return "it is a folder";
    if (!read.error)
        return "the system refused it";
    // The system's sentence ("Permission denied") goes on ours, so it starts in lower case.
    std::string said = read.error.message();
    if (!said.empty() && said.front() >= 'A' && said.front() <= 'Z')
        said.front() = static_cast<char>(said.front() - 'A' + 'a');
    return "the system refused it (" + said + ")";
}

// Renames `from` to `to` unless something stands there: file_exists then.
std::error_code moveWithoutReplacing(const std::filesystem::path& from, const std::filesystem::path& to)
{
    int result = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (result != 0 && errno == EINVAL) {
        // File systems without that flag: the path was free a moment ago.
        std::error_code missing;
        if (std::filesystem::exists(std::filesystem::symlink_status(to, missing)))
            return std::make_error_code(std::errc::file_exists);
        result = ::rename(from.c_str(), to.c_str());
    }
    return result == 0 ? std::error_code() : std::error_code(errno, std::generic_category());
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
    const FileRead read = readRegularFile(file_, std::numeric_limits<std::size_t>::max());
    if (!read.contents) {
        // Nothing there yet is the one case the file is simply made.
        if (!read.identity && read.error == std::errc::no_such_file_or_directory)
            return;
        setAside(unreadableReason(read));
        return;
    }
    const std::optional<Tree> stored = storedCollections(*read.contents);
    if (!stored) {
        setAside("it isn’t the JSON Vellumbry writes there");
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

void KeptEditStore::setAside(const std::string& why)
{
    // Put beside, whole, so that the edits in it can still be taken out by hand; never over an
    // earlier one put there.
    const std::string name = file_.filename().string();
    for (int attempt = 1; attempt <= 1000; ++attempt) {
        const std::filesystem::path aside
            = std::filesystem::path(file_).concat(attempt == 1 ? ".damaged" : ".damaged-" + std::to_string(attempt));
        setAsideFailure_ = moveWithoutReplacing(file_, aside);
        if (setAsideFailure_ == std::errc::file_exists)
            continue;
        if (!setAsideFailure_) {
            setAsideReport_ = "Vellumbry couldn’t read " + name + ", where edits wait for your choice, because " + why
                + ". It put the file aside as " + aside.filename().string() + " and keeps new edits in a new " + name
                + ".";
            return;
        }
        break;
    }
    setAsideReport_ = "Vellumbry couldn’t read " + name + ", where edits wait for your choice, because " + why
        + ", and couldn’t put it aside (" + setAsideFailure_.message() + "). It leaves the file as it is.";
}

std::vector<KeptEditStore::Record> KeptEditStore::records(const std::string& collectionID)
{
    load();
    std::vector<Record> records;
    const auto found = byCollection_.find(collectionID);
    if (found == byCollection_.end())
        return records;
    for (const Tree& stored : found->second) {
        Record record { *textMember(stored, "id"), *stored["fields"], std::nullopt, isTrue(stored, "secretsMissing") };
        if (isTrue(stored, "inKeyring")) {
            try {
                if (const auto text = secrets_->get(record.id, secretScope(collectionID))) {
                    record.secretFields = Tree::parseJSON(*text);
                    record.fields = overlaid(std::move(record.fields), *record.secretFields);
                }
            } catch (const SecretStoreError&) {
                // The keyring does not answer now: the masked fields stand in for its members.
            } catch (const ParseError&) {
            }
            record.secretsMissing = !record.secretFields;
        }
        records.push_back(std::move(record));
    }
    return records;
}

void KeptEditStore::store(const std::string& collectionID, const std::vector<Record>& records)
{
    load();
    const std::string scope = secretScope(collectionID);
    // What the keyring holds for the collection now, as the file says.
    std::set<std::string> held;
    if (const auto found = byCollection_.find(collectionID); found != byCollection_.end()) {
        for (const Tree& stored : found->second) {
            if (isTrue(stored, "inKeyring"))
                held.insert(*textMember(stored, "id"));
        }
    }
    std::set<std::string> kept;
    Tree::Array list;
    for (const Record& record : records) {
        bool inKeyring = false;
        bool secretsMissing = record.secretsMissing && !record.secretFields;
        if (record.secretFields) {
            try {
                secrets_->set(record.secretFields->jsonString(), record.id, scope);
                inKeyring = true;
            } catch (const SecretStoreError&) {
                // Never in clear: the file keeps the masked fields alone, and says they are masks.
                secretsMissing = true;
            }
        } else if (secretsMissing && held.contains(record.id)) {
            // Not read back this time: left in the keyring for a start that reads it.
            inKeyring = true;
            secretsMissing = false;
        }
        if (inKeyring)
            kept.insert(record.id);
        Tree entry = Tree::object({ { "id", Tree::string(record.id) }, { "fields", record.fields },
            { "inKeyring", Tree::boolean(inKeyring) } });
        if (secretsMissing)
            entry.setValue(Tree::boolean(true), "secretsMissing");
        list.push_back(std::move(entry));
    }
    std::map<std::string, Tree::Array> before = byCollection_;
    const bool had = byCollection_.contains(collectionID);
    if (list.empty())
        byCollection_.erase(collectionID);
    else
        byCollection_[collectionID] = std::move(list);
    if (had || byCollection_.contains(collectionID)) {
        try {
            write();
        } catch (const FileError&) {
            // The file still names what it named: the keyring keeps what it holds for it.
            byCollection_ = std::move(before);
            throw;
        }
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
}

void KeptEditStore::write() const
{
    if (setAsideFailure_)
        throw FileError(
            "The unreadable " + file_.filename().string() + " couldn’t be put aside, so it is not replaced.",
            setAsideFailure_);
    Tree::Object collections;
    for (const auto& [collection, list] : byCollection_)
        collections.push_back({ collection, Tree::array(list) });
    std::error_code ignored; // a folder that can't be made fails the write below, which says so
    std::filesystem::create_directories(file_.parent_path(), ignored);
    writeFileAtomically(file_, Tree::object(std::move(collections)).jsonString(true), ownerOnly);
}

} // namespace vellumbry::app
