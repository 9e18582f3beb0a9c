#pragma once

#include "model/APIEnvironment.h"
#include "model/APIRequest.h"
#include "model/RequestDefaults.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// A field that the user's edit and the file both changed, each in its own way: the values as a
// question names them, none where that side removed the row.
struct FieldConflict {
    std::string field; // "URL", "Header “X-Team”"
    std::optional<std::string> mine;
    std::optional<std::string> file;

    friend bool operator==(const FieldConflict&, const FieldConflict&) = default;
};

// Merges a user's edit with the file it was made on, when another program (Git, a teammate's
// script) changed that file meanwhile. Three versions of one value: the base (what the app read
// before the user edited), the user's edit and the file as it is now, compared field by field.
// A field only one side changed takes that side's value; a field both changed alike takes it; a
// field both changed in different ways is a conflict, listed in conflicts() and given the side
// `onConflict` names. The rows of a list (headers, parameters, variables, assertions) are fields
// of their own, known by what they are rather than where they stand: the row the user's editor
// kept, an equal row, then the next row of the same name (a header's in any case); a row both
// sides changed, each in an attribute of its own (its name's case, its value), takes both. The
// result starts as the file's version, so what the app does not edit (the file's own tree, an
// id) is the file's.
//
// `Side::base` makes no merge but the base a continued edit stands on once the file changed:
// every field the user changed keeps the base's value, every other field takes the file's. A
// sheet that keeps its edit open while the file changes shows merge(onConflict: mine) and keeps
// this as its base, so that a later save still sees what both sides changed.
//
// A plain value; its methods are pure functions of their three arguments, and each adds the
// conflicts it met.
class FieldMerge {
public:
    enum class Side { mine, file, base };
    // Whether a row's value is not shown in a conflict (a literal secret under a secret-looking
    // name), given the row's name and value.
    using Hides = std::function<bool(std::string_view name, std::string_view value)>;

    explicit FieldMerge(Side onConflict, Hides hides = {});

    // By field: name, seq, tags, kind, method, URL, each parameter, header, variable and
    // assertion, body, GraphQL query and variables, auth, each script, each setting, docs,
    // WebSocket messages and MCP settings.
    APIRequest request(const APIRequest& base, const APIRequest& mine, const APIRequest& file);
    // Name, colour and each variable.
    APIEnvironment environment(const APIEnvironment& base, const APIEnvironment& mine, const APIEnvironment& file);
    // Each header and variable, auth, each script.
    RequestDefaults defaults(const RequestDefaults& base, const RequestDefaults& mine, const RequestDefaults& file);
    // One text field (a folder's or collection's docs).
    std::string text(std::string_view field, const std::string& base, const std::string& mine, const std::string& file);

    // How a question names a value it does not show.
    static constexpr std::string_view secretValue = "a secret value";

    // In the order met; each field once.
    const std::vector<FieldConflict>& conflicts() const { return conflicts_; }
    // The fields only the user's edit changed, in the order met: `file` holds what the file keeps
    // there (the base's value).
    const std::vector<FieldConflict>& editedAlone() const { return editedAlone_; }

private:
    // The value of one field given its three versions; a conflict is recorded when both changed.
    template <class Value, class Describe>
    Value field(std::string_view name, const Value& base, const Value& mine, const Value& file, Describe describe);
    // A list whose rows are fields of their own, known by `key`; a row that both sides changed is
    // named by the noun and its key.
    template <class Row, class Key, class Describe>
    std::vector<Row> rows(std::string_view noun, const std::vector<Row>& base, const std::vector<Row>& mine,
        const std::vector<Row>& file, Key key, Describe describe);
    void conflict(std::string_view field, std::optional<std::string> mine, std::optional<std::string> file);
    // The parts requests, environments and defaults share.
    std::vector<KeyValue> keyValues(std::string_view noun, const std::vector<KeyValue>& base,
        const std::vector<KeyValue>& mine, const std::vector<KeyValue>& file);
    std::vector<Variable> variables(
        const std::vector<Variable>& base, const std::vector<Variable>& mine, const std::vector<Variable>& file);
    Scripts scripts(const Scripts& base, const Scripts& mine, const Scripts& file);
    // Field by field (its kind, token, username, password, key, value, placement), so that a
    // question names the field changed (a token, say); one field where both sides made it another
    // kind each, or where it is an auth the app does not edit.
    Auth auth(const Auth& base, const Auth& mine, const Auth& file);
    // A row's value as a question shows it.
    std::string shownValue(const std::string& name, const std::string& value) const;
    // A URL as a question shows it: a password before the host and each query value that
    // `hides_` hides (by its name) named as a secret value.
    std::string shownURL(const std::string& url) const;

    Side onConflict_;
    Hides hides_;
    std::vector<FieldConflict> conflicts_;
    std::vector<FieldConflict> editedAlone_;
};

} // namespace vellumbry
