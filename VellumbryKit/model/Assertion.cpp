/*
 * Writes an assertion row as a JSON object and reads it back with all five members required, the
 * stored id replacing the random one a new row gets, and compares rows by their texts and flag.
 */
#include "model/Assertion.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

Assertion::Assertion(std::string expression, std::string op, std::string value, bool enabled)
    : expression(std::move(expression)), op(std::move(op)), value(std::move(value)), enabled(enabled)
{
}

Tree Assertion::toJSON() const
{
    return Tree::object({
        { "id", text(id.text()) },
        { "expression", text(expression) },
        { "op", text(op) },
        { "value", text(value) },
        { "enabled", flag(enabled) },
    });
}

Assertion Assertion::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    Assertion row(fields.text("expression"), fields.text("op"), fields.text("value"), fields.flag("enabled"));
    row.id = fields.uuid("id");
    return row;
}

bool operator==(const Assertion& a, const Assertion& b)
{
    return sameText(a.expression, b.expression) && sameText(a.op, b.op) && sameText(a.value, b.value)
        && a.enabled == b.enabled;
}

// value and enabled are compared but not hashed: rows that differ only there share a hash, while
// equal rows still hash alike.
std::size_t Assertion::hash() const
{
    return Hasher().text(expression).text(op).result();
}

}  // namespace vellumbry
