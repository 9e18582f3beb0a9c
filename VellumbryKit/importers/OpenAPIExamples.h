#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <string>
#include <string_view>

// Local references and example values of an OpenAPI or Swagger document. Every operation here
// works on values inside one document: nothing reads a file or the network, and nothing throws.
namespace vellumbry::OpenAPI {

// What one import may spend on example values. A schema of ten properties nested seven deep asks
// for ten million values, and a reference repeated many times copies its target as often; the
// allowances keep both quick. What is left out when one runs dry becomes null (or an empty
// text), and the import says so in one note.
class ExampleBudget {
public:
    // Units: one per value made or copied, and one more per 64 bytes of text copied.
    static constexpr std::size_t defaultPerExample = 20'000;
    static constexpr std::size_t defaultPerImport = 1'000'000;

    explicit ExampleBudget(std::size_t perImport = defaultPerImport, std::size_t perExample = defaultPerExample);

    // Gives the next example its own allowance, within what the import has left.
    void startExample();
    // False, and marks the import as cut short, when the allowances don't cover the units.
    bool take(std::size_t units);
    bool takeText(std::string_view text) { return take(1 + text.size() / 64); }
    // A copy of a value of the document, its parts past the allowance made null.
    Tree copy(const Tree& value);

    bool wasCutShort() const { return cutShort_; }

private:
    std::size_t importLeft_;
    std::size_t perExample_;
    std::size_t exampleLeft_;
    bool cutShort_ = false;
};

// The note an import adds when its budget ran dry.
inline constexpr std::string_view examplesCutShortNote
    = "Some example values were left out because the schemas are too large to fill in. Check the bodies and parameters "
      "before sending.";

// Follows "$ref" members that point into the document ("#/…"), at most 32 in a row. A value
// without one, or whose reference can't be followed (not a text, another file, too many hops),
// comes back as it is; a reference to no place gives nullptr. The result points into `root` or
// is `value` itself.
const Tree* resolveRef(const Tree* value, const Tree& root);

// A JSON pointer (RFC 6901) without its leading "#/", segments percent-decoded first; nullptr
// when it names nothing.
const Tree* valueAtPointer(std::string_view pointer, const Tree& root);

// An example for a schema: its own example (or the first of its JSON Schema "examples"), default,
// first enum value or const, else a value made from its type, down to depth 7. A call at depth 0
// starts a new example in the budget.
Tree exampleTree(const Tree* schema, const Tree& root, int depth, ExampleBudget& budget);
Tree exampleTree(const Tree* schema, const Tree& root, int depth = 0);

// A parameter's example text from its own examples or its schema's example, first "examples"
// element, default or first enum value, then the same of the schema's items (an array parameter);
// empty when none of them is a scalar. Nothing is made up from the type.
std::string exampleValue(const Tree& parameter, const Tree& schema, const Tree& root);

// The example of a media type object: its "example" (or the value of an Example object given
// there), else the value of its first "examples" entry; nullptr when there is none.
const Tree* mediaExample(const Tree& mediaType, const Tree& root);

} // namespace vellumbry::OpenAPI
