/*
 * Translates between a draft request and the plain text view that scripts read and change. The
 * ScriptRequest constructor builds the view before the scripts, and applyScriptRequest writes it
 * back afterwards. Both use viewOf for the body, so comparing texts tells whether a script changed
 * it. A changed body is then stored according to the part the draft already holds.
 */
#include "pipeline/ScriptRequestBridge.h"

#include "building/TextRules.h"
#include "model/Tree.h"
#include "transport/HTTPResponse.h"

#include <type_traits>
#include <utility>
#include <variant>

namespace vellumbry {

namespace {

struct BodyView {
    std::string body;
    std::string kind;
};

// The result must depend on nothing but the part, because applyScriptRequest calls this again to
// get the text the scripts started from. A difference in formatting alone would look like a change
// made by a script.
BodyView viewOf(const DraftRequest::BodyPart& part)
{
    return std::visit(
        [](const auto& body) -> BodyView {
            using Part = std::decay_t<decltype(body)>;
            if constexpr (std::is_same_v<Part, DraftRequest::RawBody>) {
                // Only the lower-case spelling counts, as in "application/vnd.api+json".
                return { body.text, body.contentType.find("json") != std::string::npos ? "json" : "text" };
            } else if constexpr (std::is_same_v<Part, DraftRequest::FormBody>) {
                Tree::Object members;
                for (const KeyValue& row : body.rows)
                    members.push_back({ row.name, Tree::string(row.value) });
                return { Tree::object(std::move(members)).jsonString(true), "form" };
            } else if constexpr (std::is_same_v<Part, DraftRequest::GraphQLPart>) {
                const Tree object = Tree::object({
                    { "query", Tree::string(body.query) },
                    { "variables", Tree::string(body.variables) },
                });
                return { object.jsonString(true), "graphql" };
            } else if constexpr (std::is_same_v<Part, DraftRequest::NoBody>) {
                return { "", "none" };
            } else {
                // Multipart and file bodies are shown as empty text, and the kind tells them apart
                // from a request without a body.
                return { "", "other" };
            }
        },
        part);
}

// A form member's value as the row's text.
std::string memberText(const Tree& value)
{
    if (const std::string* text = value.stringValue())
        return *text;
    if (const std::optional<bool> flag = value.boolValue())
        return *flag ? "true" : "false";
    if (const std::string* literal = value.numberLiteral())
        return *literal;
    // Null, arrays and objects have no plain text, so the row gets their JSON: a member holding
    // [1,2] becomes a row with that text.
    return value.jsonString();
}

std::optional<Tree> parsed(const std::string& text)
{
    try {
        return Tree::parseJSON(text);
    } catch (const ParseError&) {
        return std::nullopt;
    }
}

// The members replace the rows as a whole, so a member the script removed is gone from the form
// and {} empties it. Valid JSON that is not an object changes nothing.
void applyForm(const std::string& text, DraftRequest::FormBody& form)
{
    const std::optional<Tree> json = parsed(text);
    const Tree::Object* members = json ? json->pairs() : nullptr;
    if (!members)
        return;
    form.rows.clear();
    for (const Tree::Pair& member : *members)
        form.rows.emplace_back(member.key, memberText(member.value));
}

void applyGraphQL(const std::string& text, DraftRequest::GraphQLPart& graphql)
{
    const std::optional<Tree> json = parsed(text);
    if (!json)
        return;
    // Both fields are cleared once the text has parsed, so a member the script left out ends up
    // empty: {"query":"{ me }"} leaves no variables.
    graphql.query.clear();
    graphql.variables.clear();
    if (const Tree* query = (*json)["query"]) {
        // A query that is null, an array or an object is not usable as query text and leaves the
        // field empty.
        if (query->stringValue() || query->numberLiteral() || query->boolValue())
            graphql.query = memberText(*query);
    }
    // Scripts may hand over variables as JSON text, which is taken as it is, or as a real object,
    // which is written out as JSON.
    if (const Tree* variables = (*json)["variables"])
        graphql.variables = variables->stringValue() ? *variables->stringValue() : variables->jsonString(true);
}

} // namespace

ScriptRequest::ScriptRequest(const DraftRequest& draft)
    : name(draft.name)
    , method(draft.method)
    , url(draft.url)
{
    // Each header becomes a two-element list, the shape applyScriptRequest requires when it reads
    // them back.
    headers.reserve(draft.headers.size());
    for (const Header& header : draft.headers)
        headers.push_back({ header.name, header.value });
    BodyView view = viewOf(draft.body);
    body = std::move(view.body);
    bodyKind = std::move(view.kind);
}

void applyScriptRequest(const ScriptState& state, DraftRequest& draft)
{
    const ScriptRequest& scripted = state.request;
    draft.method = text::uppercased(scripted.method);
    draft.url = scripted.url;
    draft.headers.clear();
    for (const std::vector<std::string>& entry : scripted.headers) {
        if (entry.size() == 2)
            draft.headers.push_back({ entry[0], entry[1] });
    }
    // An untouched body stops here, so a form or GraphQL part isn't rebuilt from its JSON view.
    // The draft's body must still be the one the view was made from.
    if (scripted.body == viewOf(draft.body).body)
        return;
    if (std::holds_alternative<DraftRequest::NoBody>(draft.body)) {
        // A body given to a request without one becomes a raw body of the type it looks like.
        if (!scripted.body.empty()) {
            const char* type = BodyText::looksLikeJSON(scripted.body) ? "application/json" : "text/plain";
            draft.body = DraftRequest::RawBody { scripted.body, type };
        }
        return;
    }
    // Setting the body to empty text empties a raw body, but a form or GraphQL part keeps its
    // content, since empty text does not parse as JSON.
    if (auto* raw = std::get_if<DraftRequest::RawBody>(&draft.body))
        raw->text = scripted.body;
    else if (auto* form = std::get_if<DraftRequest::FormBody>(&draft.body))
        applyForm(scripted.body, *form);
    else if (auto* graphql = std::get_if<DraftRequest::GraphQLPart>(&draft.body))
        applyGraphQL(scripted.body, *graphql);
    // Multipart and file bodies are not text a script could rewrite.
}

} // namespace vellumbry
