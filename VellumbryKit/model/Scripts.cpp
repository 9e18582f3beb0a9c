/*
 * Codes three script texts and a list of further trees to and from JSON, tests the texts for
 * blankness, and compares and hashes the whole record. Equality and hashing both take in the
 * further trees, while the blank test does not.
 */
#include "model/Scripts.h"

#include "model/FieldCoding.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

namespace vellumbry {

using namespace fieldcoding;

namespace {

// Every scalar is Unicode white space (spaces, tabs, line and paragraph breaks).
bool isWhiteSpace(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t index = 0;
    while (index < length) {
        UChar32 scalar = 0;
        U8_NEXT(bytes, index, length, scalar);
        // U8_NEXT moves index past a whole scalar and gives a negative value for an ill-formed
        // sequence, so broken UTF-8 counts as content. An empty text skips the loop and counts as
        // white space.
        if (scalar < 0 || !u_isUWhiteSpace(scalar))
            return false;
    }
    return true;
}

}  // namespace

bool Scripts::isBlank() const
{
    return isWhiteSpace(beforeRequest) && isWhiteSpace(afterResponse) && isWhiteSpace(tests);
}

Tree Scripts::toJSON() const
{
    Tree::Array entries;
    entries.reserve(other.size());
    for (const Tree& entry : other)
        entries.push_back(embedded(entry));
    return Tree::object({
        { "beforeRequest", text(beforeRequest) },
        { "afterResponse", text(afterResponse) },
        { "tests", text(tests) },
        { "other", Tree::array(std::move(entries)) },
    });
}

Scripts Scripts::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    Scripts scripts;
    scripts.beforeRequest = fields.text("beforeRequest");
    scripts.afterResponse = fields.text("afterResponse");
    scripts.tests = fields.text("tests");
    scripts.other = fields.trees("other");
    return scripts;
}

bool operator==(const Scripts& a, const Scripts& b)
{
    return sameText(a.beforeRequest, b.beforeRequest) && sameText(a.afterResponse, b.afterResponse)
        && sameText(a.tests, b.tests) && a.other == b.other;
}

std::size_t Scripts::hash() const
{
    Hasher hasher;
    // The entries are mixed in list order, which operator== compares too, so reordering them makes
    // a different record.
    hasher.text(beforeRequest).text(afterResponse).text(tests).mix(other.size());
    for (const Tree& entry : other)
        hasher.mix(entry.hash());
    return hasher.result();
}

}  // namespace vellumbry
