/*
 * Makes sample values for parameters and bodies from the examples, defaults and types in a
 * description. A schema is walked recursively: each step follows references first, prefers a value
 * the document states, and otherwise builds one from the type. Depth and a budget shared by the
 * whole walk bound the work, and what goes past either becomes null or is left out. The lookups
 * return pointers into the caller's document, so that document must outlive them, while built
 * examples are trees of their own.
 */
#include "importers/OpenAPIExamples.h"

#include "building/TextRules.h"
#include "building/URLText.h"
#include "importers/TreeReading.h"

#include <algorithm>
#include <charconv>

namespace vellumbry::OpenAPI {

using reading::elements;
using reading::isObject;
using reading::member;
using reading::members;
using reading::text;

namespace {

// Ends chains of references that lead back to themselves: 32 are followed, and the next is
// returned as it stands.
constexpr int referenceHopLimit = 32;
// The outermost schema has depth 0, so eight levels are built and the ninth is null. This is what
// ends a schema that contains itself.
constexpr int deepestExample = 7;

// Undoes the escapes of one pointer segment, percent signs first: "~1users~1%7Bid%7D" becomes
// "/users/{id}". A segment that can't be percent-decoded is used as written.
std::string decodedSegment(std::string_view segment)
{
    std::string decoded(segment);
    if (segment.find('%') != std::string_view::npos) {
        if (std::optional<std::string> unescaped = URLText::percentDecoded(segment))
            decoded = std::move(*unescaped);
    }
    if (decoded.find('~') == std::string::npos)
        return decoded;
    // "~1" must be replaced before "~0": "~01" stands for "~1", and the other order would turn it
    // into "/".
    return text::replacingAll(text::replacingAll(decoded, "~1", "/"), "~0", "~");
}

// A whole decimal number with an optional sign, within the array.
const Tree* elementAt(const Tree::Array& array, std::string_view segment)
{
    std::string_view digits = segment;
    bool negative = false;
    // from_chars takes no sign for an unsigned type, so it is removed here. "+2" is index 2 and
    // "-0" is index 0, but "-1" finds nothing.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    std::size_t index = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // The end check refuses text after the digits, such as "2x"; the error check also covers
    // numbers too large for size_t.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return nullptr;
    if (negative && index != 0)
        return nullptr;
    return index < array.size() ? &array[index] : nullptr;
}

// JSON Schema (and so OpenAPI 3.1) gives a schema's examples as an array; its first counts like
// OpenAPI 3.0's single "example".
const Tree* firstSchemaExample(const Tree* schema)
{
    const std::span<const Tree> examples = elements(member(schema, "examples"));
    return examples.empty() ? nullptr : &examples.front();
}

const Tree* firstEnumValue(const Tree* schema)
{
    const std::span<const Tree> values = elements(member(schema, "enum"));
    return values.empty() ? nullptr : &values.front();
}

std::string stringForFormat(const Tree& schema)
{
    const std::optional<std::string> format = text(schema["format"]);
    if (format == "date-time")
        return "2026-01-01T00:00:00Z";
    if (format == "date")
        return "2026-01-01";
    if (format == "email")
        return "user@example.com";
    if (format == "uuid")
        return "3fa85f64-5717-4562-b3fc-2c963f66afa6";
    if (format == "uri" || format == "url")
        return "https://example.com";
    // Encoded or raw bytes have no readable sample, so the text stays empty.
    if (format == "binary" || format == "byte" || format == "base64")
        return "";
    return "string";
}

// The type may be one name or a list, where the first name other than "null" counts: ["null",
// "integer"] gives "integer". Without a usable name, "properties" implies an object and "items" an
// array.
std::optional<std::string> typeName(const Tree& schema)
{
    const Tree* type = schema["type"];
    if (std::optional<std::string> single = text(type))
        return single;
    for (const Tree& element : elements(type)) {
        std::optional<std::string> name = text(&element);
        if (name && *name != "null")
            return name;
    }
    if (schema["properties"])
        return "object";
    if (schema["items"])
        return "array";
    return std::nullopt;
}

Tree objectExample(const Tree& schema, const Tree& root, int depth, ExampleBudget& budget)
{
    Tree::Object pairs;
    for (const Tree::Pair& property : members(schema["properties"])) {
        // Resolved here only to see readOnly, which may stand in the referenced schema;
        // exampleTree resolves the property again. Such properties are skipped before the budget
        // is asked for their key.
        const Tree* resolved = resolveRef(&property.value, root);
        if (resolved && reading::isSet((*resolved)["readOnly"]))
            continue;
        // Stops at the first key the budget refuses, keeping the properties already made.
        if (!budget.takeText(property.key))
            break;
        pairs.push_back({ property.key, exampleTree(&property.value, root, depth + 1, budget) });
    }
    return Tree::object(std::move(pairs));
}

// Merges the parts' examples into one object. The first part to give a key wins: {id: 1} and {id:
// 2, name: "a"} make {id: 1, name: "a"}. Parts whose example isn't an object add nothing.
Tree allOfExample(const Tree::Array& parts, const Tree& root, int depth, ExampleBudget& budget)
{
    Tree::Object collected;
    for (const Tree& part : parts) {
        Tree example = exampleTree(&part, root, depth + 1, budget);
        Tree::Object* pairs = example.pairs();
        if (!pairs)
            continue;
        for (Tree::Pair& pair : *pairs) {
            const bool known = std::any_of(
                collected.begin(), collected.end(), [&](const Tree::Pair& have) { return have.key == pair.key; });
            if (!known)
                collected.push_back(std::move(pair));
        }
    }
    return Tree::object(std::move(collected));
}

// oneOf, else anyOf: the example of the first alternative. Nothing when there is none to
// take, so the type decides; a oneOf that isn't a usable list hides anyOf all the same.
std::optional<Tree> alternativeExample(const Tree& schema, const Tree& root, int depth, ExampleBudget& budget)
{
    const Tree* alternatives = schema["oneOf"];
    if (!alternatives)
        alternatives = schema["anyOf"];
    const std::span<const Tree> choices = elements(alternatives);
    if (choices.empty())
        return std::nullopt;
    // The alternative counts as one level deeper, so alternatives that refer back to their own
    // schema end at the depth limit.
    return exampleTree(&choices.front(), root, depth + 1, budget);
}

} // namespace

ExampleBudget::ExampleBudget(std::size_t perImport, std::size_t perExample)
    : importLeft_(perImport)
    , perExample_(perExample)
    , exampleLeft_(perExample)
{
}

// Refills the allowance for one example; what is left for the import keeps falling from one
// example to the next.
void ExampleBudget::startExample()
{
    exampleLeft_ = perExample_;
}

// Charges both allowances or neither. With 5 left for the import and 3 for the example, take(4)
// fails and changes nothing, while take(3) leaves 2 and 0. A refusal sets cutShort_, and later
// successes don't clear it.
bool ExampleBudget::take(std::size_t units)
{
    if (units > importLeft_ || units > exampleLeft_) {
        cutShort_ = true;
        return false;
    }
    importLeft_ -= units;
    exampleLeft_ -= units;
    return true;
}

// Copies a value the document states, charging for each node, since such a value can be far larger
// than its schema. A refused node becomes null, so an array keeps its length, while an object ends
// at the first refused key.
Tree ExampleBudget::copy(const Tree& value)
{
    const std::string* literal = value.kind() == Tree::Kind::string ? value.stringValue() : value.numberLiteral();
    // Long literals cost more: 130 characters cost 1 + 130 / 64 = 3 units, and up to 63 cost 1.
    if (!take(1 + (literal ? literal->size() / 64 : 0)))
        return Tree::null();
    if (const Tree::Array* array = value.arrayValue()) {
        Tree::Array copied;
        copied.reserve(array->size());
        for (const Tree& element : *array)
            copied.push_back(copy(element));
        return Tree::array(std::move(copied));
    }
    if (const Tree::Object* pairs = value.pairs()) {
        Tree::Object copied;
        copied.reserve(pairs->size());
        for (const Tree::Pair& pair : *pairs) {
            if (!takeText(pair.key))
                break;
            copied.push_back({ pair.key, copy(pair.value) });
        }
        return Tree::object(std::move(copied));
    }
    return value;
}

// Follows "$ref" until it reaches a value without one. Null means there was no value or a target
// wasn't found. A reference that can't be followed comes back as the object holding it, so a
// result that isn't null may still contain "$ref". Keys beside a followed reference are ignored.
const Tree* resolveRef(const Tree* value, const Tree& root)
{
    const Tree* current = value;
    for (int hops = 0; current && current->pairs(); ++hops) {
        const Tree* reference = (*current)["$ref"];
        if (!reference)
            return current;
        const std::optional<std::string> target = reference->scalarText();
        // Only places inside this document are followed: never another file or a URL.
        if (!target || hops == referenceHopLimit || !target->starts_with("#/"))
            return current;
        // Drops the "#/", so "#/components/schemas/Pet" is looked up as "components/schemas/Pet".
        current = valueAtPointer(std::string_view(*target).substr(2), root);
    }
    return current;
}

// Walks from the root one segment at a time, by index in arrays and by key elsewhere, and gives
// null as soon as a step finds nothing. Empty segments are skipped: "a//b" reads like "a/b", and
// an empty pointer gives the root.
const Tree* valueAtPointer(std::string_view pointer, const Tree& root)
{
    const Tree* current = &root;
    while (current) {
        // Without a further slash, find gives npos; min turns that into the pointer's length,
        // which marks the last segment.
        const std::size_t slash = std::min(pointer.find('/'), pointer.size());
        const std::string_view segment = pointer.substr(0, slash);
        if (!segment.empty()) {
            // Decoded only after the split, so a "/" that was escaped inside a key doesn't divide
            // it.
            const std::string key = decodedSegment(segment);
            if (const Tree::Array* array = current->arrayValue())
                current = elementAt(*array, key);
            else
                current = (*current)[key];
        }
        if (slash == pointer.size())
            break;
        pointer.remove_prefix(slash + 1);
    }
    return current;
}

// Builds the sample for one schema, working with the helpers that call back into it. They must
// pass depth + 1: a call at depth 0 starts a new example and refills its allowance.
Tree exampleTree(const Tree* schema, const Tree& root, int depth, ExampleBudget& budget)
{
    if (depth == 0)
        budget.startExample();
    const Tree* resolved = resolveRef(schema, root);
    if (!resolved || depth > deepestExample || !budget.take(1))
        return Tree::null();
    const Tree& node = *resolved;
    // Values stated by the document come before anything built from the type. The order matters
    // when several are present: a schema with both "default" and "enum" gives its default.
    for (const Tree* value : { node["example"], firstSchemaExample(&node), node["default"] }) {
        if (value)
            return budget.copy(*value);
    }
    if (const Tree* value = firstEnumValue(&node))
        return budget.copy(*value);
    if (const Tree* value = node["const"])
        return budget.copy(*value);
    // An allOf that isn't a list is passed over, and the choice goes on below.
    if (const Tree* allOf = node["allOf"]; allOf && allOf->arrayValue())
        return allOfExample(*allOf->arrayValue(), root, depth, budget);
    if (std::optional<Tree> alternative = alternativeExample(node, root, depth, budget))
        return std::move(*alternative);

    const std::optional<std::string> type = typeName(node);
    if (type == "object")
        return objectExample(node, root, depth, budget);
    // One element is enough to show the shape. Without "items" the result is an array holding
    // null.
    if (type == "array")
        return Tree::array({ exampleTree(node["items"], root, depth + 1, budget) });
    if (type == "integer" || type == "number")
        return Tree::number("0");
    if (type == "boolean")
        return Tree::boolean(true);
    if (type == "string")
        return Tree::string(stringForFormat(node));
    return Tree::null();
}

// The budget lives for this call alone, so nothing carries over to the next and the caller can't
// learn whether the example was cut short.
Tree exampleTree(const Tree* schema, const Tree& root, int depth)
{
    ExampleBudget budget;
    return exampleTree(schema, root, depth, budget);
}

// Gives the first candidate that text() can read, else an empty string. References are followed
// for the first named example and for items; the parameter and the schema themselves are read as
// given.
std::string exampleValue(const Tree& parameter, const Tree& schema, const Tree& root)
{
    const Tree* examples = parameter["examples"];
    const Tree* firstExample = nullptr;
    // A parameter's "examples" is a map of named objects holding a "value", unlike a schema's,
    // which is a plain array.
    if (const std::span<const Tree::Pair> entries = members(examples); !entries.empty())
        firstExample = member(resolveRef(&entries.front().value, root), "value");
    // An array parameter (OpenAPI 3's schema.items, Swagger 2's items) often keeps its values in
    // its items; one of them is a value the server accepts.
    const Tree* items = resolveRef(schema["items"], root);
    // The order is the precedence: the parameter's own examples, then its schema, then the
    // schema's items. A parameter example "b" wins over a schema default "a".
    const Tree* candidates[] = { parameter["example"], parameter["x-example"], firstExample, schema["example"],
        firstSchemaExample(&schema), schema["default"], firstEnumValue(&schema), member(items, "example"),
        firstSchemaExample(items), member(items, "default"), firstEnumValue(items) };
    for (const Tree* candidate : candidates) {
        if (std::optional<std::string> found = text(candidate))
            return std::move(*found);
    }
    return {};
}

// Finds the sample a media type states, as a pointer into the document. Null leaves the caller
// without a stated sample; a single "example" hides "examples".
const Tree* mediaExample(const Tree& mediaType, const Tree& root)
{
    if (!isObject(&mediaType))
        return nullptr;
    if (const Tree* example = mediaType["example"]) {
        const std::span<const Tree::Pair> pairs = members(example);
        // Some descriptions put a wrapper with "value" under "example". It is unwrapped only if
        // its other keys belong to such a wrapper: {summary: "x", value: 3} gives 3, but {value:
        // 3, unit: "kg"} is itself the sample.
        const bool isExampleObject
            = (*example)["value"] && std::all_of(pairs.begin(), pairs.end(), [](const auto& pair) {
                  return pair.key == "summary" || pair.key == "description" || pair.key == "value"
                      || pair.key == "externalValue";
              });
        return isExampleObject ? (*example)["value"] : example;
    }
    const std::span<const Tree::Pair> examples = members(mediaType["examples"]);
    if (examples.empty())
        return nullptr;
    return member(resolveRef(&examples.front().value, root), "value");
}

} // namespace vellumbry::OpenAPI
