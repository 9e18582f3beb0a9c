#include "importers/Postman.h"

#include "importers/PostmanRequest.h"
#include "importers/TreeReading.h"
#include "model/FileNames.h"
#include "storage/OpenCollectionBlocks.h"

#include <string>
#include <utility>
#include <vector>

namespace vellumbry::Postman {

using reading::elements;
using reading::isObject;
using reading::isSet;
using reading::member;
using reading::text;

namespace {

std::string importMessage(ImportError::Kind kind)
{
    switch (kind) {
    case ImportError::Kind::notACollection:
        return "This isn’t a Postman collection.";
    case ImportError::Kind::oldFormat:
        return "This is a Postman v1 collection. In Postman, export it again as Collection v2.1.";
    case ImportError::Kind::notAnEnvironment:
        return "This isn’t a Postman environment.";
    }
    return {};
}

// In the schema links of every v2 export (schema.getpostman.com, and schema.postman.com of newer ones).
constexpr std::string_view schemaHost = "postman.com";

using Notes = std::vector<std::string>;

// Defaults never inherit: there is nothing above the collection, and a folder that says
// "inherit" passes its requests on to what encloses it anyway.
Auth defaultAuth(const Tree* block, std::string_view owner, Notes& notes)
{
    std::optional<Auth> converted = auth(block, owner, notes);
    if (!converted || converted->mode == Auth::Mode::inherit)
        return Auth::none();
    return std::move(*converted);
}

// Postman's secret type is read here too: a secret must stay distinguishable, so the
// caller keeps its value in the keyring and out of the collection's files.
std::optional<Variable> collectionVariable(const Tree& element)
{
    if (!isObject(&element))
        return std::nullopt;
    std::optional<std::string> name = text(element["key"]);
    if (!name)
        name = text(element["id"]);
    if (!name)
        return std::nullopt;
    return Variable(
        std::move(*name), text(element["value"], ""), !isSet(element["disabled"]), text(element["type"]) == "secret");
}

std::optional<Variable> folderVariable(const Tree& element)
{
    std::optional<std::string> name = text(element["key"]);
    if (!name)
        return std::nullopt;
    return Variable(std::move(*name), text(element["value"], ""), true, text(element["type"]) == "secret");
}

// Whether a folder switches auth off for the requests inside it that inherit: a folder of a
// type we send passes its own; one that inherits, or names no type, passes on what it got;
// every other type (No Auth, or one that was not imported) means no auth.
bool authIsOff(const Tree& folder, bool enclosingIsOff)
{
    const std::optional<std::string> type = text(member(folder["auth"], "type"));
    if (!type || *type == "inherit")
        return enclosingIsOff;
    return !(*type == "bearer" || *type == "basic" || *type == "digest" || *type == "apikey");
}

std::vector<CollectionItem> items(const Tree* list, bool authOff, Notes& notes);

APIFolder folder(const Tree& element, std::string name, bool authOff, Notes& notes)
{
    APIFolder folder("", std::move(name));
    folder.docs = OpenCollection::docsText(element["description"]);
    folder.defaults.auth = defaultAuth(element["auth"], folder.name, notes);
    folder.defaults.scripts = scripts(element["event"]);
    for (const Tree& entry : elements(element["variable"])) {
        if (std::optional<Variable> variable = folderVariable(entry))
            folder.defaults.variables.push_back(std::move(*variable));
    }
    folder.items = items(element["item"], authIsOff(element, authOff), notes);
    return folder;
}

std::vector<CollectionItem> items(const Tree* list, bool authOff, Notes& notes)
{
    std::vector<CollectionItem> converted;
    for (const Tree& element : elements(list)) {
        std::string name = text(element["name"], "Untitled");
        if (reading::isArray(element["item"])) {
            converted.emplace_back(folder(element, std::move(name), authOff, notes));
            continue;
        }
        const Tree* requestValue = element["request"];
        if (!requestValue)
            continue;
        APIRequest converted_request = request(*requestValue, name, element, notes);
        if (authOff && converted_request.auth.mode == Auth::Mode::inherit)
            converted_request.auth = Auth::none();
        converted.emplace_back(std::move(converted_request));
    }
    return converted;
}

} // namespace

ImportError::ImportError(Kind kind)
    : std::runtime_error(importMessage(kind))
    , kind_(kind)
{
}

bool isCollection(const Tree& document)
{
    if (!isObject(&document))
        return false;
    const Tree* info = document["info"];
    if (const std::optional<std::string> schema = text(member(info, "schema"));
        schema && schema->find(schemaHost) != std::string::npos)
        return true;
    return info && reading::isArray(document["item"]);
}

APICollection importCollection(std::string_view bytes)
{
    const Tree document = Tree::parseJSONData(bytes);
    if (reading::isArray(document["requests"]) && !document["info"])
        throw ImportError(ImportError::Kind::oldFormat);
    if (!isCollection(document))
        throw ImportError(ImportError::Kind::notACollection);

    const Tree* info = document["info"];
    Notes notes;
    APICollection collection(text(member(info, "name"), "Postman Collection"));
    collection.docs = OpenCollection::docsText(member(info, "description"));
    collection.defaults.auth = defaultAuth(document["auth"], collection.name, notes);
    collection.defaults.scripts = scripts(document["event"]);
    for (const Tree& element : elements(document["variable"])) {
        if (std::optional<Variable> variable = collectionVariable(element))
            collection.defaults.variables.push_back(std::move(*variable));
    }
    collection.items = items(document["item"], false, notes);
    collection.problems = std::move(notes);
    return collection;
}

bool isEnvironment(const Tree& document)
{
    return isObject(&document) && reading::isArray(document["values"]) && document["name"] && !document["item"];
}

std::optional<Variable> environmentVariable(const Tree& element)
{
    std::optional<std::string> name = text(element["key"]);
    if (!name)
        return std::nullopt;
    const Tree* enabled = element["enabled"];
    const std::optional<bool> flag = enabled ? enabled->boolValue() : std::nullopt;
    return Variable(
        std::move(*name), text(element["value"], ""), flag.value_or(true), text(element["type"]) == "secret");
}

APIEnvironment importEnvironment(std::string_view bytes)
{
    const Tree document = Tree::parseJSONData(bytes);
    if (!isEnvironment(document))
        throw ImportError(ImportError::Kind::notAnEnvironment);
    std::vector<Variable> variables;
    for (const Tree& element : elements(document["values"])) {
        if (std::optional<Variable> variable = environmentVariable(element))
            variables.push_back(std::move(*variable));
    }
    std::string name = text(document["name"], "Environment");
    std::string id = FileNames::safe(name) + ".yml";
    return APIEnvironment(std::move(id), std::move(name), std::nullopt, std::move(variables));
}

} // namespace vellumbry::Postman
