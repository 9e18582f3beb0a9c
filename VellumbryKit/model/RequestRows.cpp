/*
 * Gives each kind of row its constructor, JSON form, equality and hash. Writing starts with the
 * members that are always present and then appends the optional ones that hold something. Reading
 * passes the content through the constructor, which leaves a random id in place, and then puts the
 * stored id over it. Hashes use some or all of the fields that equality compares and nothing else,
 * so a field that equality ignores must stay out of the hash too.
 */
#include "model/RequestRows.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

namespace {

// Appends a member only when there is a value. An empty string is still a value and is written as
// "", so absent and empty stay apart in the JSON: a row without a description gets no such key,
// one with a blank description does.
void addOptional(Tree::Object& members, std::string key, const std::optional<std::string>& value)
{
    if (value)
        members.push_back({ std::move(key), text(*value) });
}

}  // namespace

// KeyValue

KeyValue::KeyValue(std::string name, std::string value, bool enabled, std::optional<std::string> description)
    : name(std::move(name)), value(std::move(value)), enabled(enabled), description(std::move(description))
{
}

Tree KeyValue::toJSON() const
{
    Tree::Object members {
        { "id", text(id.text()) },
        { "name", text(name) },
        { "value", text(value) },
        { "enabled", flag(enabled) },
    };
    addOptional(members, "description", description);
    return Tree::object(std::move(members));
}

KeyValue KeyValue::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    KeyValue row(fields.text("name"), fields.text("value"), fields.flag("enabled"), fields.optionalText("description"));
    // Replaces the random id from the constructor, so a row keeps its identity when written and
    // read back.
    row.id = fields.uuid("id");
    return row;
}

// Two rows with the same content but different ids are equal, so equality can't tell which of two
// duplicate rows is meant; that takes the id.
bool operator==(const KeyValue& a, const KeyValue& b)
{
    return sameText(a.name, b.name) && sameText(a.value, b.value) && a.enabled == b.enabled
        && sameOptionalText(a.description, b.description);
}

std::size_t KeyValue::hash() const
{
    // The description is left out, which is allowed: rows that differ only there share a hash and
    // are told apart by equality.
    return Hasher().text(name).text(value).flag(enabled).result();
}

// Param

std::string_view rawValue(Param::Kind kind)
{
    switch (kind) {
    case Param::Kind::query:
        return "query";
    case Param::Kind::path:
        return "path";
    }
    // Only a value that is neither case gets here.
    return {};
}

Param::Param(std::string name, std::string value, Kind kind, bool enabled, std::optional<std::string> description)
    : name(std::move(name)), value(std::move(value)), kind(kind), enabled(enabled), description(std::move(description))
{
}

Tree Param::toJSON() const
{
    Tree::Object members {
        { "id", text(id.text()) },
        { "name", text(name) },
        { "value", text(value) },
        { "kind", raw(kind) },
        { "enabled", flag(enabled) },
    };
    addOptional(members, "description", description);
    return Tree::object(std::move(members));
}

Param Param::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    // The constructor takes kind before enabled, unlike the order of arguments in KeyValue.
    Param row(fields.text("name"), fields.text("value"), fields.raw<Kind>("kind"), fields.flag("enabled"),
        fields.optionalText("description"));
    row.id = fields.uuid("id");
    return row;
}

bool operator==(const Param& a, const Param& b)
{
    return sameText(a.name, b.name) && sameText(a.value, b.value) && a.kind == b.kind && a.enabled == b.enabled
        && sameOptionalText(a.description, b.description);
}

std::size_t Param::hash() const
{
    // Leaves out enabled and description, so switching a parameter on or off changes equality but
    // not its hash.
    return Hasher().text(name).text(value).raw(kind).result();
}

// Variable

Variable::Variable(std::string name, std::string value, bool enabled, bool secret)
    : name(std::move(name)), value(std::move(value)), enabled(enabled), secret(secret)
{
}

Tree Variable::toJSON() const
{
    Tree::Object members {
        { "id", text(id.text()) },
        { "name", text(name) },
        { "value", text(value) },
        { "enabled", flag(enabled) },
        { "secret", flag(secret) },
    };
    // Inside Variable, `raw` is the member holding the original entry and hides the function of
    // that name that Param uses for its kind. The entry goes in as a tree, not as text.
    if (raw)
        members.push_back({ "raw", embedded(*raw) });
    addOptional(members, "rawName", rawName);
    addOptional(members, "rawValue", rawValue);
    return Tree::object(std::move(members));
}

Variable Variable::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    Variable row(fields.text("name"), fields.text("value"), fields.flag("enabled"), fields.flag("secret"));
    row.id = fields.uuid("id");
    // These three are set after construction because the constructor doesn't take them. Each may
    // be missing, as for a variable that didn't come from a collection file.
    row.raw = fields.optionalTree("raw");
    row.rawName = fields.optionalText("rawName");
    row.rawValue = fields.optionalText("rawValue");
    return row;
}

bool operator==(const Variable& a, const Variable& b)
{
    // The original entry is ignored, so a variable read from a file equals one made by hand with
    // the same name, value and switches.
    return sameText(a.name, b.name) && sameText(a.value, b.value) && a.enabled == b.enabled && a.secret == b.secret;
}

std::size_t Variable::hash() const
{
    // Narrower than equality: token=1 enabled and token=1 disabled share a hash but are not equal.
    return Hasher().text(name).text(value).result();
}

// MultipartField

MultipartField::MultipartField(std::string name, std::string value, std::vector<std::string> files, bool isFile,
    std::optional<std::string> contentType, bool enabled, std::optional<std::string> fileName,
    std::optional<bool> asText)
    : name(std::move(name))
    , isFile(isFile)
    , value(std::move(value))
    , files(std::move(files))
    , contentType(std::move(contentType))
    , enabled(enabled)
    , fileName(std::move(fileName))
    , asText(asText)
{
}

Tree MultipartField::toJSON() const
{
    Tree::Object members {
        { "id", text(id.text()) },
        { "name", text(name) },
        { "isFile", flag(isFile) },
        { "value", text(value) },
        { "files", texts(files) },
    };
    addOptional(members, "contentType", contentType);
    // Added after contentType rather than in the list above, which keeps the members in the order
    // contentType, enabled, fileName, asText.
    members.push_back({ "enabled", flag(enabled) });
    addOptional(members, "fileName", fileName);
    // Has three states: absent writes no key, while true and false are both written.
    if (asText)
        members.push_back({ "asText", flag(*asText) });
    return Tree::object(std::move(members));
}

MultipartField MultipartField::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    // Value and files go before isFile here, although the struct declares isFile ahead of them.
    MultipartField row(fields.text("name"), fields.text("value"), fields.texts("files"), fields.flag("isFile"),
        fields.optionalText("contentType"), fields.flag("enabled"), fields.optionalText("fileName"),
        fields.optionalFlag("asText"));
    row.id = fields.uuid("id");
    return row;
}

bool operator==(const MultipartField& a, const MultipartField& b)
{
    // An absent asText and one that is false count as different.
    return sameText(a.name, b.name) && a.isFile == b.isFile && sameText(a.value, b.value)
        && sameTexts(a.files, b.files) && sameOptionalText(a.contentType, b.contentType) && a.enabled == b.enabled
        && sameOptionalText(a.fileName, b.fileName) && a.asText == b.asText;
}

std::size_t MultipartField::hash() const
{
    // Leaves out isFile and the other settings; fields that differ only in those collide and are
    // separated by equality.
    return Hasher().text(name).text(value).texts(files).result();
}

// FileVariant

FileVariant::FileVariant(std::string path, std::string contentType, bool selected)
    : path(std::move(path)), contentType(std::move(contentType)), selected(selected)
{
}

Tree FileVariant::toJSON() const
{
    Tree::Object members {
        { "id", text(id.text()) },
        { "path", text(path) },
        { "contentType", text(contentType) },
        { "selected", flag(selected) },
    };
    // Written only when true. A missing key is read back as false, so both states survive the
    // round trip.
    if (stripLineBreaks)
        members.push_back({ "stripLineBreaks", flag(true) });
    return Tree::object(std::move(members));
}

FileVariant FileVariant::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    FileVariant row(fields.text("path"), fields.text("contentType"), fields.flag("selected"));
    row.id = fields.uuid("id");
    // Unlike asText of a multipart field, absent and false become the same here.
    row.stripLineBreaks = fields.optionalFlag("stripLineBreaks").value_or(false);
    return row;
}

bool operator==(const FileVariant& a, const FileVariant& b)
{
    return sameText(a.path, b.path) && sameOptionalText(a.contentType, b.contentType) && a.selected == b.selected
        && a.stripLineBreaks == b.stripLineBreaks;
}

std::size_t FileVariant::hash() const
{
    // The path alone is enough for a valid hash; variants of one file with different content types
    // share it.
    return Hasher().text(path).result();
}

}  // namespace vellumbry
