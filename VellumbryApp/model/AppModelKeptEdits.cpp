#include "AppModel.h"

#include "building/MaskedValues.h"
#include "building/SecretScrubber.h"
#include "model/DecodeError.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

// The same request apart from the file's parsed shape, which a read of the same text gives anew.
bool sameRequest(APIRequest a, APIRequest b)
{
    a.source.reset();
    b.source.reset();
    return a == b;
}

bool existsOnDisk(const std::filesystem::path& path)
{
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

// A request as the file keeps it (its secrets masked) and, when that differs, as the keyring does.
void putRequest(const APIRequest& request, std::string_view key, Tree& fields, std::optional<Tree>& secret)
{
    const APIRequest masked = SecretScrubber::maskedForHistory(request);
    fields.setValue(masked.toJSON(), key);
    if (masked == request)
        return;
    if (!secret)
        secret = Tree::object({});
    secret->setValue(request.toJSON(), key);
}

std::optional<APIRequest> requestMember(const Tree& fields, std::string_view key)
{
    const Tree* member = fields[key];
    if (!member)
        return std::nullopt;
    try {
        return APIRequest::fromJSON(*member);
    } catch (const DecodeError&) {
        return std::nullopt;
    }
}

} // namespace

bool AppModel::KeptEdit::keepsNothing() const
{
    return secretsMissing && baseline && sameRequest(mine, *baseline);
}

std::vector<KeptEditStore::Record> AppModel::keptEditRecords(const Workspace& workspace, bool withHeldEdits) const
{
    std::vector<KeptEdit> edits;
    for (const KeptEdit& kept : keptEdits_) {
        if (kept.workspace == workspace.id())
            edits.push_back(kept);
    }
    if (withHeldEdits) {
        // Edits the app could not write yet (their collection's root file does not read): the
        // next start finds their files as they were read and takes them up again.
        for (const std::string& requestID : heldEdits(workspace)) {
            const APIRequest* mine = workspace.collection().request(requestID);
            const bool aside = std::any_of(edits.begin(), edits.end(),
                [&](const KeptEdit& kept) { return kept.mine.id == requestID; });
            if (!mine || aside)
                continue;
            std::optional<APIRequest> baseline;
            if (const auto found = baselines_.find(requestKey(workspace, requestID)); found != baselines_.end())
                baseline = found->second;
            edits.push_back(KeptEdit { UUID::random(), workspace.id(), *mine, baseline, false });
        }
    }
    std::vector<KeptEditStore::Record> records;
    for (const KeptEdit& kept : edits) {
        KeptEditStore::Record record { kept.id.text(), Tree::object({}), std::nullopt, kept.secretsMissing };
        try {
            record.fields.setValue(Tree::string(kept.mine.id), "path");
            putRequest(kept.mine, "mine", record.fields, record.secretFields);
            if (kept.baseline)
                putRequest(*kept.baseline, "baseline", record.fields, record.secretFields);
        } catch (const EncodeError&) {
            continue; // a number no file could hold: never read from one either
        }
        record.fields.setValue(Tree::boolean(kept.fileDeleted), "fileDeleted");
        if (kept.refusal)
            record.fields.setValue(Tree::string(*kept.refusal), "refusal");
        if (kept.secretsMissing) {
            // The secrets are in the keyring entry that did not read, or nowhere: never replaced by
            // what stands in for them here.
            record.secretFields.reset();
            records.push_back(std::move(record));
            continue;
        }
        // What a save after a pause stored in the keyring, with what it held before: a choice of
        // the file's version after the next start puts those values back.
        if (const auto held = heldSecrets_.find(requestKey(workspace, kept.mine.id)); held != heldSecrets_.end()) {
            Tree::Object before;
            for (const auto& [name, value] : held->second)
                before.push_back({ name, value ? Tree::string(*value) : Tree::null() });
            if (!record.secretFields)
                record.secretFields = Tree::object({});
            record.secretFields->setValue(Tree::object(std::move(before)), "heldSecrets");
        }
        records.push_back(std::move(record));
    }
    for (KeptEditStore::Record& sheet : sheetDraftRecords(workspace, withHeldEdits))
        records.push_back(std::move(sheet));
    return records;
}

void AppModel::storeKeptEdits(const Workspace& workspace, bool withHeldEdits)
{
    try {
        keptEditStore_.store(workspace.secretID(), keptEditRecords(workspace, withHeldEdits));
    } catch (const std::exception& error) {
        raise("Couldn\u2019t keep your edits aside", error.what());
    }
    reportKeptEditsSetAside();
}

void AppModel::reportKeptEditsSetAside()
{
    if (const std::optional<std::string> report = keptEditStore_.takeSetAsideReport())
        raise("Edits kept aside couldn\u2019t be read", *report);
}

void AppModel::restoreKeptEdits(Workspace& workspace)
{
    const std::vector<KeptEditStore::Record> records = keptEditStore_.records(workspace.secretID());
    reportKeptEditsSetAside();
    restoreSheetDrafts(workspace, records);
    for (const KeptEditStore::Record& record : records) {
        std::optional<APIRequest> mine = requestMember(record.fields, "mine");
        const Tree* path = record.fields["path"];
        if (!mine || !path || !path->stringValue() || *path->stringValue() != mine->id)
            continue;
        std::optional<APIRequest> baseline = requestMember(record.fields, "baseline");
        if (record.secretsMissing) {
            // A mask is no value: the base takes the file's there, and the edit the base's.
            const APIRequest* onDisk = workspace.collection().request(mine->id);
            if (baseline && onDisk)
                baseline = MaskedValues::unmasked(*baseline, *onDisk);
            const APIRequest none(mine->id, mine->name, mine->kind, mine->method, "");
            mine = MaskedValues::unmasked(*mine, baseline ? *baseline : onDisk ? *onDisk : none);
        }
        const Tree* deleted = record.fields["fileDeleted"];
        const Tree* refusal = record.fields["refusal"];
        keptEdits_.push_back(KeptEdit { UUID::parse(record.id).value_or(UUID::random()), workspace.id(), *mine,
            std::move(baseline), deleted && deleted->boolValue() == true,
            refusal && refusal->stringValue() ? std::optional(*refusal->stringValue()) : std::nullopt,
            record.secretsMissing });
        const Tree* held = record.secretFields ? (*record.secretFields)["heldSecrets"] : nullptr;
        if (const Tree::Object* pairs = held ? held->pairs() : nullptr) {
            auto& before = heldSecrets_[requestKey(workspace, mine->id)];
            for (const Tree::Pair& pair : *pairs) {
                const std::string* value = pair.value.stringValue();
                before.try_emplace(pair.key, value ? std::optional(*value) : std::nullopt);
            }
        }
    }
    reviewKeptEdits(workspace);
    storeKeptEdits(workspace, false);
    askAboutKeptEdit();
}

void AppModel::reviewKeptEdits(Workspace& workspace)
{
    const std::vector<std::string> held = heldEdits(workspace);
    bool changed = false;
    for (auto kept = keptEdits_.begin(); kept != keptEdits_.end();) {
        // One the user is editing anew waits for that edit's save to ask again.
        if (kept->workspace != workspace.id() || std::find(held.begin(), held.end(), kept->mine.id) != held.end()) {
            ++kept;
            continue;
        }
        const APIRequest* onDisk = workspace.collection().request(kept->mine.id);
        // A file that refused the save never changed: being as read is no news there.
        const bool backAsRead
            = !kept->refusal && onDisk && kept->baseline && sameRequest(*onDisk, *kept->baseline);
        if (onDisk && (sameRequest(*onDisk, kept->mine) || backAsRead) && !kept->keepsNothing()) {
            // Nothing left to choose: the file holds the edit, or is back as the app read it
            // and the edit is waiting to be saved again.
            withdrawKeptEditQuestion(kept->id);
            if (backAsRead && !sameRequest(*onDisk, kept->mine))
                takeUpAgain(workspace, kept->mine, *onDisk);
            kept = keptEdits_.erase(kept);
            changed = true;
            continue;
        }
        const bool deleted = !existsOnDisk(workspace.root() / kept->mine.id);
        if (const auto standing = deleted ? standingUnderAnotherName(workspace, *kept) : std::nullopt) {
            // Its file went, and the same request stands under another name (moved while the app
            // was closed, or too changed to tell at once): the edit is asked about there, and
            // "Save It Again" never makes it a second time.
            withdrawKeptEditQuestion(kept->id);
            kept->mine.id = *standing;
            if (kept->baseline)
                kept->baseline->id = *standing;
            kept->fileDeleted = false;
            changed = true;
            ++kept;
            continue;
        }
        if (deleted != kept->fileDeleted) {
            // The question asked no longer fits: it is asked anew.
            kept->fileDeleted = deleted;
            withdrawKeptEditQuestion(kept->id);
            changed = true;
        }
        ++kept;
    }
    if (changed)
        storeKeptEdits(workspace, false);
}

void AppModel::takeUpAgain(Workspace& workspace, const APIRequest& mine, APIRequest onDisk)
{
    APICollection collection = workspace.collection();
    collection.update(mine);
    setCollection(workspace, std::move(collection));
    baselines_.insert_or_assign(requestKey(workspace, mine.id), onDisk);
    scheduleSave(mine.id, workspace);
}

void AppModel::withdrawKeptEditQuestion(const UUID& keptEdit)
{
    if (!askedKeptEdit_ || askedKeptEdit_->first != keptEdit)
        return;
    const UUID alert = std::exchange(askedKeptEdit_, std::nullopt)->second;
    if (alert_ && alert_->id == alert)
        setAlert(std::nullopt);
}

} // namespace vellumbry::app
