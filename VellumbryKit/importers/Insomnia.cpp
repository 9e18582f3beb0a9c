/*
 * Reads the bytes of an export into a tree and picks the converter for it. importData repairs the
 * encoding and chooses the JSON or YAML parser; importTree then chooses importV5 by the type tag,
 * or importV4 by the format number. canImport answers from a few members without converting
 * anything.
 */
#include "importers/Insomnia.h"

#include "base/UTF8.h"
#include "building/TextRules.h"
#include "importers/InsomniaReading.h"
#include "importers/InsomniaV4.h"
#include "importers/InsomniaV5.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <string>

namespace vellumbry::Insomnia {

using namespace reading;

namespace {

// Where the text's first character other than white space, line breaks and byte-order marks starts.
std::size_t contentStart(std::string_view text)
{
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t offset = 0;
    while (offset < length) {
        // U8_NEXT moves offset past the character it reads, so the position of its first byte is
        // kept here.
        const std::int32_t start = offset;
        UChar32 c = 0;
        U8_NEXT(bytes, offset, length, c);
        if (c != 0xFEFF && !text::isWhitespaceOrNewline(static_cast<char32_t>(c)))
            return static_cast<std::size_t>(start);
    }
    return text.size();
}

bool hasTypeTag(const Tree& document)
{
    const std::optional<std::string> type = text(member(document, "type"));
    return type && type->find(std::string(typeTagDomain) + "/") != std::string::npos;
}

} // namespace

APICollection importData(std::string_view bytes)
{
    const std::string decoded = repairedUTF8(bytes);
    const std::size_t start = contentStart(decoded);
    // The bounds test comes first because contentStart returns the size for blank text; such text
    // goes to the YAML parser.
    if (start < decoded.size() && decoded[start] == '{')
        return importTree(Tree::parseJSON(std::string_view(decoded).substr(start)));
    return importTree(Tree::parseYAML(decoded));
}

APICollection importTree(const Tree& document)
{
    if (hasTypeTag(document))
        return importV5(document, *text(member(document, "type")));
    const Tree* resources = member(document, "resources");
    const Tree* format = member(document, "__export_format");
    if (!resources || !resources->arrayValue() || !format)
        throw ImportError::notAnExport();
    const std::optional<std::int64_t> rounded = format->intValue();
    if (!rounded)
        throw ImportError::notAnExport();
    // Format 3 throws oldFormat(3), which carries the number along, while 4 and above go on to
    // importV4.
    if (*rounded <= 3)
        throw ImportError::oldFormat(*rounded);
    return importV4(document);
}

bool canImport(const Tree& document)
{
    if (document.kind() != Tree::Kind::object)
        return false;
    if (hasTypeTag(document))
        return true;
    const Tree* type = member(document, "_type");
    const bool isExport = type && (type->kind() == Tree::Kind::string || type->kind() == Tree::Kind::number)
        && type->scalarText() == "export";
    // Neither the format number nor the kind of "resources" is looked at, so importTree can still
    // throw for a document accepted here.
    return isExport && member(document, "resources");
}

} // namespace vellumbry::Insomnia
