/*
 * Merges three versions of an environment or of a folder's settings: the base the sheet read, the
 * user's edit and the file as it is now. Each function runs FieldMerge with the side that wins
 * where edit and file both changed a field, and takes either the merged value or the list of
 * conflicts from it.
 */
#include "SheetEdits.h"

#include "MergeQuestion.h"

namespace vellumbry::app::SheetEdits {

namespace {

// Starts from the file's version, so the fields not merged here, fileExisted and folder, come from
// the file.
Settings merge(FieldMerge& merge, const Settings& base, const Settings& edit, const Settings& file)
{
    Settings merged = file;
    merged.defaults = merge.defaults(base.defaults, edit.defaults, file.defaults);
    merged.docs = merge.text("Docs", base.docs, edit.docs, file.docs);
    return merged;
}

} // namespace

Rebased<APIEnvironment> rebased(const APIEnvironment& base, const APIEnvironment& edit, const APIEnvironment& file)
{
    // Two merges of the same input: with docs "a" in the base, "b" in the edit and "c" in the
    // file, the new base keeps "a" and the sheet shows "b", so a later save still finds the
    // conflict.
    FieldMerge onBase(FieldMerge::Side::base);
    FieldMerge shown(FieldMerge::Side::mine);
    return { onBase.environment(base, edit, file), shown.environment(base, edit, file) };
}

Rebased<Settings> rebased(const Settings& base, const Settings& edit, const Settings& file)
{
    FieldMerge onBase(FieldMerge::Side::base);
    FieldMerge shown(FieldMerge::Side::mine);
    Rebased<Settings> result { merge(onBase, base, edit, file), merge(shown, base, edit, file) };
    // A file gone stays gone until a save asks about it.
    result.base.fileExisted = base.fileExisted;
    result.edit.fileExisted = base.fileExisted;
    return result;
}

std::vector<FieldConflict> conflicts(const APIEnvironment& base, const APIEnvironment& edit, const APIEnvironment& file)
{
    FieldMerge merge(FieldMerge::Side::file, MergeQuestion::hidesSecrets());
    // Run only for the conflicts it collects; the merged value is dropped.
    merge.environment(base, edit, file);
    return merge.conflicts();
}

std::vector<FieldConflict> conflicts(const Settings& base, const Settings& edit, const Settings& file)
{
    FieldMerge fields(FieldMerge::Side::file, MergeQuestion::hidesSecrets());
    merge(fields, base, edit, file);
    return fields.conflicts();
}

APIEnvironment merged(const APIEnvironment& base, const APIEnvironment& edit, const APIEnvironment& file)
{
    return FieldMerge(FieldMerge::Side::mine).environment(base, edit, file);
}

Settings merged(const Settings& base, const Settings& edit, const Settings& file)
{
    FieldMerge fields(FieldMerge::Side::mine);
    return merge(fields, base, edit, file);
}

} // namespace vellumbry::app::SheetEdits
