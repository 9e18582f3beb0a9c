#pragma once

#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/RequestDefaults.h"
#include "storage/FieldMerge.h"

#include <optional>
#include <string>
#include <vector>

namespace vellumbry::app {

// What a sheet that stays open while another program changes its file decides: the sheet edits a
// copy made from `base` (the file as the sheet read it); the file may change meanwhile. Pure
// functions of the three versions, over FieldMerge.
namespace SheetEdits {

// What a settings sheet edits: the defaults and docs of a folder or of the collection, and
// whether their file was there when they were read.
struct Settings {
    RequestDefaults defaults;
    std::string docs;
    bool fileExisted = true;
    // A folder's own fields as its file held them (its name, order, what else the file keeps),
    // its items left out: what saving it again after another program deleted the file writes
    // beside the edit. None for the collection, or a folder whose file was not there.
    std::optional<APIFolder> folder;

    friend bool operator==(const Settings&, const Settings&) = default;
};

// The edit carried onto the file's new version: what the sheet shows (the file's changes to
// fields the user did not touch, the user's edits over them) and the base it now stands on (the
// user's fields as they were read, so that a save still sees what both changed).
template <class Value> struct Rebased {
    Value base;
    Value edit;
};
Rebased<APIEnvironment> rebased(const APIEnvironment& base, const APIEnvironment& edit, const APIEnvironment& file);
Rebased<Settings> rebased(const Settings& base, const Settings& edit, const Settings& file);

// The fields the edit and the file both changed, each its own way.
std::vector<FieldConflict> conflicts(const APIEnvironment& base, const APIEnvironment& edit, const APIEnvironment& file);
std::vector<FieldConflict> conflicts(const Settings& base, const Settings& edit, const Settings& file);

// The edit saved onto the file as it is now: the user's changes, the file's changes to the rest,
// the user's value where both changed a field.
APIEnvironment merged(const APIEnvironment& base, const APIEnvironment& edit, const APIEnvironment& file);
Settings merged(const Settings& base, const Settings& edit, const Settings& file);

} // namespace SheetEdits

} // namespace vellumbry::app
