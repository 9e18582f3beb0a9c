/*
 * Turns arbitrary names into ones fit for files and picks names that do not collide. safe replaces
 * forbidden characters, trims spaces and full stops, and cuts to a length limit; safeStem
 * continues from its result. unique compares names in a folded form, so names that differ only in
 * case or Unicode composition count as the same, yet it returns the candidate with its spelling
 * untouched.
 */
#include "model/FileNames.h"

#include "base/ASCIIText.h"
#include "base/UTF8.h"
#include "base/UnicodeText.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <unordered_set>

namespace vellumbry {

namespace {

constexpr std::string_view forbiddenASCII = "/\\:*?\"<>|";

bool isForbidden(UChar32 scalar)
{
    // The range check comes before the cast: U+012F narrowed to a char would be 0x2F, the slash.
    if (scalar < 0x80 && forbiddenASCII.find(static_cast<char>(scalar)) != std::string_view::npos)
        return true;
    const auto category = u_charType(scalar);
    return category == U_CONTROL_CHAR || category == U_FORMAT_CHAR;
}

// Each forbidden scalar becomes "-"; ill-formed UTF-8 becomes U+FFFD.
std::string replaceForbidden(std::string_view name)
{
    std::string out;
    out.reserve(name.size());
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(name.data());
    const auto length = static_cast<std::int32_t>(name.size());
    for (std::int32_t at = 0; at < length;) {
        UChar32 scalar = 0;
        // U8_NEXT advances `at` itself, hence no step in the loop header. It reports ill-formed
        // bytes as a negative number, which must be replaced before isForbidden takes it for
        // ASCII.
        U8_NEXT(bytes, at, length, scalar);
        if (scalar < 0)
            scalar = 0xFFFD;
        if (isForbidden(scalar))
            out += '-';
        else
            appendUTF8(out, static_cast<char32_t>(scalar));
    }
    return out;
}

std::string_view trimSpacesAndFullStops(std::string_view text)
{
    return trimmedASCII(text, " .");
}

// The form names are compared in: lower-cased by the default (root) case mapping, composed
// so that canonically equivalent names meet.
std::string comparable(std::string_view name)
{
    // A shortcut with the same outcome as the longer route: root lower-casing changes only A to Z
    // in ASCII, and composition leaves ASCII as it is.
    if (isASCII(name)) {
        std::string lower(name);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return lower;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
    // Naming the root locale keeps "I" to "i" on every system; Turkish rules would give a dotless
    // “ı”.
    text.toLower(icu::Locale::getRoot());
    std::string lower;
    text.toUTF8String(lower);
    return nfc(lower);
}

}  // namespace

std::string FileNames::safe(std::string_view name)
{
    const std::string replaced = replaceForbidden(name);
    const std::string_view trimmed = trimSpacesAndFullStops(replaced);
    if (trimmed.empty())
        return std::string(untitled);
    return std::string(trimmed.substr(0, prefixLength(trimmed, longestName, longestNameBytes)));
}

std::string FileNames::safeStem(std::string_view name)
{
    const std::string made = safe(name);
    std::string_view stem = made;
    while (!stem.empty() && (stem.front() == '-' || stem.front() == ' ' || stem.front() == '.'))
        stem.remove_prefix(1);
    if (stem.empty())
        return std::string(untitled);
    return std::string(stem);
}

std::string FileNames::unique(std::string_view base, std::string_view suffix, const std::set<std::string>& taken)
{
    std::unordered_set<std::string> used;
    for (const std::string& name : taken)
        used.insert(comparable(name));
    std::string candidate = std::string(base) + std::string(suffix);
    // With "Notes.yml" and "notes 2.yml" taken, base "Notes" and suffix ".yml" give "Notes 3.yml".
    // The loop ends because each number makes a new name and `taken` is finite.
    for (std::size_t number = 2; used.contains(comparable(candidate)); ++number)
        candidate = std::string(base) + " " + std::to_string(number) + std::string(suffix);
    return candidate;
}

}  // namespace vellumbry
