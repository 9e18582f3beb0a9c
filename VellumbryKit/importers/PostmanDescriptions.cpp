/*
 * Keeps descriptions for which variables and form-data rows have no field, by writing the finished
 * object in the form of the collection's files and adding the description to that tree. The tree
 * then stays with the variable as its raw entry, or with the request as its source.
 */
#include "importers/PostmanDescriptions.h"

#include "importers/PostmanRequest.h"
#include "importers/TreeReading.h"
#include "storage/OpenCollectionBlocks.h"
#include "storage/OpenCollectionRequest.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace vellumbry::Postman {

namespace {

// Where the collection's files write a row's description: before its "disabled".
void describe(Tree& row, std::string text)
{
    Tree::Object* pairs = row.pairs();
    if (!pairs)
        return;
    // Without a "disabled" member the search ends at end(), and the description is appended.
    const auto disabled
        = std::find_if(pairs->begin(), pairs->end(), [](const Tree::Pair& pair) { return pair.key == "disabled"; });
    pairs->insert(disabled, Tree::Pair { "description", Tree::string(std::move(text)) });
}

} // namespace

std::optional<std::string> rowDescription(const Tree* description)
{
    std::string text = OpenCollection::docsText(description);
    return text.empty() ? std::nullopt : std::optional<std::string>(std::move(text));
}

void keepDescription(Variable& variable, const Tree* description)
{
    std::optional<std::string> text = rowDescription(description);
    if (!text)
        return;
    Tree entry = OpenCollection::writeVariable(variable);
    describe(entry, std::move(*text));
    variable.raw = std::move(entry);
    // The name and value the entry was written for, so that a later change to either can be told.
    variable.rawName = variable.name;
    variable.rawValue = variable.value;
}

void keepFormDataDescriptions(APIRequest& request, const Tree* formdata)
{
    if (request.body.mode != Body::Mode::multipart)
        return;
    // One per field the body holds: the rows that gave no field gave no description either.
    std::vector<std::optional<std::string>> descriptions;
    // The same test that body() uses to build the fields keeps both lists in step: of the rows a,
    // one without a key, and b, only a and b count, at 0 and 1.
    for (const Tree& element : reading::elements(formdata)) {
        if (multipartField(element))
            descriptions.push_back(rowDescription(element["description"]));
    }
    if (std::none_of(descriptions.begin(), descriptions.end(), [](const auto& text) { return text.has_value(); }))
        return;
    Tree source = OpenCollection::writeRequest(request);
    Tree* block = source[rawValue(request.kind)];
    Tree* body = block ? (*block)["body"] : nullptr;
    Tree* data = body ? (*body)["data"] : nullptr;
    Tree::Array* rows = data ? data->arrayValue() : nullptr;
    // Rows are matched by position alone, so with differing counts no description is kept rather
    // than one put on the wrong row.
    if (!rows || rows->size() != descriptions.size())
        return;
    for (std::size_t index = 0; index < rows->size(); ++index) {
        if (descriptions[index])
            describe((*rows)[index], std::move(*descriptions[index]));
    }
    request.source = std::move(source);
}

} // namespace vellumbry::Postman
