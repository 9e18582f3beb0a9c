/*
 * Codes a titled message with its kind, data and selected mark to and from JSON, and compares and
 * hashes it. The id is written and read back but takes no part in equality or hashing.
 */
#include "model/WSMessage.h"

#include "model/FieldCoding.h"

namespace vellumbry {

using namespace fieldcoding;

std::string_view rawValue(WSMessage::Kind kind)
{
    switch (kind) {
    case WSMessage::Kind::text:
        return "text";
    case WSMessage::Kind::json:
        return "json";
    case WSMessage::Kind::xml:
        return "xml";
    case WSMessage::Kind::binary:
        return "binary";
    }
    // Reached only for a value outside the four kinds above.
    return {};
}

WSMessage::WSMessage(std::string title, Kind kind, std::string data, bool selected)
    : title(std::move(title)), kind(kind), data(std::move(data)), selected(selected)
{
}

Tree WSMessage::toJSON() const
{
    return Tree::object({
        { "id", text(id.text()) },
        { "title", text(title) },
        { "kind", raw(kind) },
        { "data", text(data) },
        { "selected", flag(selected) },
    });
}

WSMessage WSMessage::fromJSON(const Tree& json)
{
    const FieldReader fields(json);
    WSMessage row(fields.text("title"), fields.raw<Kind>("kind"), fields.text("data"), fields.flag("selected"));
    // The constructor takes no id, so the stored one has to be set afterwards.
    row.id = fields.uuid("id");
    return row;
}

bool operator==(const WSMessage& a, const WSMessage& b)
{
    return sameText(a.title, b.title) && a.kind == b.kind && sameText(a.data, b.data) && a.selected == b.selected;
}

std::size_t WSMessage::hash() const
{
    // Messages that differ only in title, kind or selection share a hash, and operator== tells
    // them apart.
    return Hasher().text(data).result();
}

}  // namespace vellumbry
