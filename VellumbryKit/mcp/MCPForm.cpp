/*
 * Links a tool's input schema, the form fields made from it and the JSON text of the arguments.
 * The schema gives a list of fields; a field's shown text is read out of the arguments, and an
 * edit parses them, changes one member and writes the whole object again. Reading and editing both
 * go through parseArguments, so they agree on what counts as usable text. The field's kind decides
 * how typed text is checked and converted.
 */
#include "mcp/MCPForm.h"

#include "building/TextRules.h"
#include "mcp/MCPMember.h"
#include "model/FieldCoding.h"

#include <charconv>
#include <cmath>
#include <utility>

namespace vellumbry {

namespace {

// A schema may list several types; the first that isn't "null" counts, so ["null", "integer"]
// gives "integer". A list with nothing else gives none, and the field is then edited as JSON.
std::optional<std::string> typeText(const Tree& schema)
{
    const Tree* type = schema["type"];
    if (!type)
        return std::nullopt;
    if (const Tree::Array* types = type->arrayValue()) {
        for (const Tree& element : *types) {
            std::optional<std::string> text = element.scalarText();
            if (text && *text != "null")
                return text;
        }
        return std::nullopt;
    }
    return type->scalarText();
}

// The names are compared with rawValue, so those strings must stay equal to the schema's type
// words. "object", "array", an unknown word and a missing type end as json.
MCPField::Kind kindOf(const std::optional<std::string>& type)
{
    if (type) {
        for (const MCPField::Kind kind : allCases<MCPField::Kind>()) {
            if (kind != MCPField::Kind::json && rawValue(kind) == *type)
                return kind;
        }
    }
    return MCPField::Kind::json;
}

// Only string values can be offered as options: an enum of "a", 1 and "b" gives "a" and "b".
std::vector<std::string> stringOptions(const Tree& schema)
{
    std::vector<std::string> options;
    const Tree* values = schema["enum"];
    if (const Tree::Array* elements = values ? values->arrayValue() : nullptr) {
        for (const Tree& element : *elements) {
            if (const std::string* text = element.stringValue())
                options.push_back(*text);
        }
    }
    return options;
}

// A JSON number literal, so that the arguments text always reads back as JSON: the text
// must be readable as a double, and forms JSON has no word for (infinity, not-a-number,
// hexadecimal, a leading "+" or ".") are refused.
bool isJSONNumber(std::string_view text)
{
    std::size_t at = 0;
    const auto digits = [&] {
        const std::size_t start = at;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9')
            ++at;
        return at > start;
    };
    if (at < text.size() && text[at] == '-')
        ++at;
    // A leading zero has to stand alone. For "012" the position stays at 1 after the zero, neither
    // a fraction nor an exponent follows, and the check at the end refuses the text.
    if (at < text.size() && text[at] == '0')
        ++at;
    else if (!digits())
        return false;
    // A point needs at least one digit after it, so "1." is refused while "1.0" passes.
    if (at < text.size() && text[at] == '.') {
        ++at;
        if (!digits())
            return false;
    }
    if (at < text.size() && (text[at] == 'e' || text[at] == 'E')) {
        ++at;
        if (at < text.size() && (text[at] == '+' || text[at] == '-'))
            ++at;
        if (!digits())
            return false;
    }
    // Whatever the steps above did not consume, such as the "x" in "1x", makes the text no number.
    return at == text.size();
}

// Decimal digits with one optional sign; nothing else, and nothing beyond 64 bits.
std::optional<std::int64_t> readInteger(std::string_view text)
{
    std::string_view digits = text;
    // std::from_chars takes a minus but no plus, so the plus is cut from the text itself, while
    // the minus is cut only from the part checked for digits. "+-5" fails because a minus is still
    // among the digits.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        digits = text;
    } else if (!text.empty() && text.front() == '-') {
        digits.remove_prefix(1);
    }
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // This catches overflow: 9223372036854775807 is read, and one more gives no value.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Turns a field's typed text into the value to store, or none when the kind can't read it. A
// string keeps its surrounding whitespace; the other kinds are read from the trimmed text.
std::optional<Tree> valueFor(const MCPField& field, std::string_view typed)
{
    const std::string_view trimmed = text::trimWhitespaceAndNewlines(typed);
    switch (field.kind) {
    case MCPField::Kind::string:
        return Tree::string(std::string(typed));
    case MCPField::Kind::number:
        if (!isJSONNumber(trimmed) || !readDouble(trimmed))
            return std::nullopt;
        // The number is handed over as the typed characters, not as a converted double, so "1.50"
        // is not rounded or rewritten on the way.
        return Tree::number(std::string(trimmed));
    case MCPField::Kind::integer: {
        const std::optional<std::int64_t> integer = readInteger(trimmed);
        return integer ? std::optional<Tree>(Tree(*integer)) : std::nullopt;
    }
    case MCPField::Kind::boolean:
        // Text other than "true" counts as false, so this kind never refuses an edit.
        return Tree::boolean(trimmed == "true");
    case MCPField::Kind::json:
        try {
            return Tree::parseJSON(trimmed);
        } catch (const ParseError&) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

Tree placeholder(const MCPField& field, const Tree& inputSchema)
{
    switch (field.kind) {
    case MCPField::Kind::string:
        // With options, the first one is used, since an empty string might not be among the
        // allowed values.
        return Tree::string(field.options.empty() ? std::string() : field.options.front());
    case MCPField::Kind::number:
    case MCPField::Kind::integer:
        return Tree::number("0");
    case MCPField::Kind::boolean:
        return Tree::boolean(false);
    case MCPField::Kind::json:
        break;
    }
    // A json field doesn't remember whether its schema asked for an array or an object, so the
    // type is looked up again by the field's name.
    const Tree* properties = inputSchema["properties"];
    const Tree* property = properties ? (*properties)[field.name] : nullptr;
    const Tree* type = property ? (*property)["type"] : nullptr;
    if (type && type->scalarText() == "array")
        return Tree::array({});
    return Tree::object({});
}

} // namespace

std::string_view rawValue(MCPField::Kind kind)
{
    switch (kind) {
    case MCPField::Kind::string:
        return "string";
    case MCPField::Kind::number:
        return "number";
    case MCPField::Kind::integer:
        return "integer";
    case MCPField::Kind::boolean:
        return "boolean";
    case MCPField::Kind::json:
        return "json";
    }
    return {};
}

MCPField::MCPField(std::string name, Kind kind, std::optional<std::string> description, bool required,
    std::vector<std::string> options)
    : name(std::move(name))
    , kind(kind)
    , description(std::move(description))
    , required(required)
    , options(std::move(options))
{
}

// The parameter is moved into the member first, so the lookup for required must use this->name;
// the parameter would be moved from by then. That relies on name being declared before required in
// the struct.
MCPField::MCPField(std::string name, const Tree& schema, const std::set<std::string>& requiredNames)
    : name(std::move(name))
    , kind(kindOf(typeText(schema)))
    , description(mcpmember::text(schema, "description"))
    , required(requiredNames.contains(this->name))
    , options(stringOptions(schema))
{
}

std::size_t MCPField::hash() const
{
    return fieldcoding::Hasher().text(name).raw(kind).optionalText(description).flag(required).texts(options).result();
}

// Two lists are filled in one pass and then joined, which keeps property order inside each.
// Properties a, b and c with only c required come out as c, a, b. A name in "required" that has no
// property makes no field.
std::vector<MCPField> MCPForm::fields(const Tree& inputSchema)
{
    std::set<std::string> requiredNames;
    const Tree* required = inputSchema["required"];
    if (const Tree::Array* names = required ? required->arrayValue() : nullptr) {
        for (const Tree& name : *names) {
            if (std::optional<std::string> text = name.scalarText())
                requiredNames.insert(std::move(*text));
        }
    }
    const Tree* properties = inputSchema["properties"];
    const Tree::Object* members = properties ? properties->pairs() : nullptr;
    if (!members)
        return {};
    std::vector<MCPField> requiredFields;
    std::vector<MCPField> optionalFields;
    for (const Tree::Pair& member : *members) {
        MCPField field(member.key, member.value, requiredNames);
        (field.required ? requiredFields : optionalFields).push_back(std::move(field));
    }
    requiredFields.insert(requiredFields.end(), std::make_move_iterator(optionalFields.begin()),
        std::make_move_iterator(optionalFields.end()));
    return requiredFields;
}

Tree MCPForm::parseArguments(std::string_view text)
{
    if (text::trimWhitespaceAndNewlines(text).empty())
        return Tree::object({});
    Tree arguments = Tree::parseJSON(text);
    if (arguments.kind() != Tree::Kind::object)
        throw ParseError("The arguments must be a JSON object, like {\"city\": \"Paris\"}.");
    return arguments;
}

std::string MCPForm::value(const MCPField& field, std::string_view arguments)
{
    Tree object;
    try {
        object = parseArguments(arguments);
    } catch (const ParseError&) {
        return {};
    }
    const Tree* member = object[field.name];
    if (!member)
        return {};
    switch (member->kind()) {
    case Tree::Kind::null:
        // A null shows the same empty text as an absent member.
        return {};
    case Tree::Kind::boolean:
    case Tree::Kind::number:
        return *member->scalarText();
    case Tree::Kind::string:
        // In a json field a string is shown with its quotes, because the text must parse as JSON
        // again when edited; in other fields it is shown bare.
        return field.kind == MCPField::Kind::json ? member->jsonString() : *member->stringValue();
    case Tree::Kind::array:
    case Tree::Kind::object:
        return member->jsonString();
    }
    return {};
}

// Parses the arguments, changes the one member and writes everything out again, so the other
// members keep their values but the user's own spacing is replaced by the indented form.
std::optional<std::string> MCPForm::setting(const MCPField& field, std::string_view typed, std::string_view arguments)
{
    Tree object;
    try {
        object = parseArguments(arguments);
    } catch (const ParseError&) {
        return std::nullopt;
    }
    // For a string field spaces are a real value, so only truly empty text counts as blank; for
    // the other kinds whitespace alone is blank too.
    const bool blank
        = field.kind == MCPField::Kind::string ? typed.empty() : text::trimWhitespaceAndNewlines(typed).empty();
    if (blank) {
        // An emptied field passes no value for its member, not an empty string or null.
        object.setValue(std::nullopt, field.name);
        return object.jsonString(true);
    }
    std::optional<Tree> value = valueFor(field, typed);
    if (!value)
        return std::nullopt;
    object.setValue(std::move(*value), field.name);
    return object.jsonString(true);
}

// Required fields "city" (string) and "days" (integer) give an object with "city" as "" and "days"
// as 0.
std::string MCPForm::requiredSkeleton(const Tree& inputSchema)
{
    Tree::Object members;
    for (const MCPField& field : fields(inputSchema)) {
        if (field.required)
            members.push_back({ field.name, placeholder(field, inputSchema) });
    }
    return Tree::object(std::move(members)).jsonString(true);
}

} // namespace vellumbry
