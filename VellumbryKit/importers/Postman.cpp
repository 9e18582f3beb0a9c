#include "importers/Postman.h"

#include "importers/PostmanDescriptions.h"
#include "importers/PostmanRequest.h"
#include "importers/TreeReading.h"
#include "model/FileNames.h"
#include "storage/OpenCollectionBlocks.h"

#include <cstddef>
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

// What the walk over the items gathers: notes in the order met, and what it counts for one
// note each at the end.
struct Tally {
    Notes notes;
    std::size_t droppedBodies = 0;
    std::size_t examples = 0;

    Notes finished() &&
    {
        if (droppedBodies == 1)
            notes.emplace_back("1 request body wasn’t imported: Postman doesn’t send a body with GET or HEAD.");
        else if (droppedBodies > 1)
            notes.push_back(std::to_string(droppedBodies)
                + " request bodies weren’t imported: Postman doesn’t send a body with GET or HEAD.");
        if (examples == 1)
            notes.emplace_back("1 saved example response wasn’t imported: Vellumbry keeps no examples.");
        else if (examples > 1)
            notes.push_back(
                std::to_string(examples) + " saved example responses weren’t imported: Vellumbry keeps no examples.");
        return std::move(notes);
    }
};

// What an item takes from the folders around it.
struct Enclosing {
    // A folder switched auth off for the requests inside it that inherit.
    bool authOff = false;
    // Postman's protocolProfileBehavior.disableBodyPruning: a GET or HEAD request keeps its body.
    bool keepsBodies = false;
};

// Defaults never inherit: there is nothing above the collection, and a folder that says
// "inherit" passes its requests on to what encloses it anyway.
Auth defaultAuth(const std::optional<Auth>& converted)
{
    if (!converted || converted->mode == Auth::Mode::inherit)
        return Auth::none();
    return *converted;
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
    Variable variable(
        std::move(*name), text(element["value"], ""), !isSet(element["disabled"]), text(element["type"]) == "secret");
    keepDescription(variable, element["description"]);
    return variable;
}

std::optional<Variable> folderVariable(const Tree& element)
{
    std::optional<std::string> name = text(element["key"]);
    if (!name)
        return std::nullopt;
    Variable variable(std::move(*name), text(element["value"], ""), true, text(element["type"]) == "secret");
    keepDescription(variable, element["description"]);
    return variable;
}

// A folder of an auth we send passes its own to the requests inside it that inherit; one that
// inherits, or names no type, passes on what it got; No Auth, or an auth that was not imported,
// means no auth.
bool authIsOff(const std::optional<Auth>& own, bool enclosingIsOff)
{
    if (!own || own->mode == Auth::Mode::inherit)
        return enclosingIsOff;
    return own->mode == Auth::Mode::none;
}

// The nearest collection, folder or item that says so decides, as in Postman.
bool keepsBodies(const Tree& owner, bool enclosing)
{
    const Tree* flag = member(owner["protocolProfileBehavior"], "disableBodyPruning");
    return flag ? isSet(flag) : enclosing;
}

// Postman leaves out the body of a GET or HEAD request, even one written in the file.
bool dropsBody(const APIRequest& request, bool keepsBodies)
{
    return !keepsBodies && request.kind == RequestKind::http && request.body.mode != Body::Mode::none
        && (request.method == "GET" || request.method == "HEAD");
}

std::vector<CollectionItem> items(const Tree* list, Enclosing enclosing, Tally& tally);

APIFolder folder(const Tree& element, std::string name, Enclosing enclosing, Tally& tally)
{
    APIFolder folder("", std::move(name));
    folder.docs = OpenCollection::docsText(element["description"]);
    const std::optional<Auth> own = auth(element["auth"], folder.name, tally.notes);
    folder.defaults.auth = defaultAuth(own);
    folder.defaults.scripts = scripts(element["event"]);
    for (const Tree& entry : elements(element["variable"])) {
        if (std::optional<Variable> variable = folderVariable(entry))
            folder.defaults.variables.push_back(std::move(*variable));
    }
    const Enclosing inside { authIsOff(own, enclosing.authOff), keepsBodies(element, enclosing.keepsBodies) };
    folder.items = items(element["item"], inside, tally);
    return folder;
}

APIRequest itemRequest(const Tree& element, const Tree& value, std::string name, Enclosing enclosing, Tally& tally)
{
    APIRequest converted = request(value, name, element, tally.notes);
    if (enclosing.authOff && converted.auth.mode == Auth::Mode::inherit)
        converted.auth = Auth::none();
    if (dropsBody(converted, keepsBodies(element, enclosing.keepsBodies))) {
        converted.body = Body();
        ++tally.droppedBodies;
    }
    keepFormDataDescriptions(converted, member(member(&value, "body"), "formdata"));
    tally.examples += elements(element["response"]).size();
    return converted;
}

std::vector<CollectionItem> items(const Tree* list, Enclosing enclosing, Tally& tally)
{
    std::vector<CollectionItem> converted;
    for (const Tree& element : elements(list)) {
        std::string name = text(element["name"], "Untitled");
        if (reading::isArray(element["item"])) {
            converted.emplace_back(folder(element, std::move(name), enclosing, tally));
            continue;
        }
        if (const Tree* value = element["request"])
            converted.emplace_back(itemRequest(element, *value, std::move(name), enclosing, tally));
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
    Tally tally;
    APICollection collection(text(member(info, "name"), "Postman Collection"));
    collection.docs = OpenCollection::docsText(member(info, "description"));
    collection.defaults.auth = defaultAuth(auth(document["auth"], collection.name, tally.notes));
    collection.defaults.scripts = scripts(document["event"]);
    for (const Tree& element : elements(document["variable"])) {
        if (std::optional<Variable> variable = collectionVariable(element))
            collection.defaults.variables.push_back(std::move(*variable));
    }
    collection.items = items(document["item"], Enclosing { false, keepsBodies(document, false) }, tally);
    collection.problems = std::move(tally).finished();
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
