#include "model/FileNames.h"

#include "base/ASCIIText.h"
#include "base/UTF8.h"
#include "base/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>
#include <unicode/utf8.h>

#include <cstdint>
#include <memory>
#include <unordered_set>

namespace vellumbry {

namespace {

constexpr std::string_view forbiddenASCII = "/\\:*?\"<>|";

bool isForbidden(UChar32 scalar)
{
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

std::size_t scalarCount(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return count;
}

// The byte length of the first `count` scalars: a cut that never splits a cluster's scalars
// apart from their bytes, for when ICU has no break data.
std::size_t prefixOfScalars(std::string_view text, std::size_t count)
{
    std::size_t at = 0;
    for (std::size_t taken = 0; at < text.size(); ++at) {
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && taken++ == count)
            break;
    }
    return at;
}

// The byte length of the first `count` grapheme clusters of a well-formed UTF-8 text.
std::size_t prefixOfGraphemes(std::string_view text, std::size_t count)
{
    if (scalarCount(text) <= count)
        return text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (clusters)
        clusters->setText(utext, status);
    if (U_FAILURE(status)) {
        clusters.reset();
        utext_close(utext);
        return prefixOfScalars(text, count);
    }
    std::int32_t end = 0;
    for (std::size_t taken = 0; taken < count && end != icu::BreakIterator::DONE; ++taken)
        end = clusters->next();
    clusters.reset();
    utext_close(utext);
    return end == icu::BreakIterator::DONE ? text.size() : static_cast<std::size_t>(end);
}

// The form names are compared in: lower-cased by the default (root) case mapping, composed
// so that canonically equivalent names meet.
std::string comparable(std::string_view name)
{
    if (isASCII(name)) {
        std::string lower(name);
        for (char& c : lower)
            c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
        return lower;
    }
    icu::UnicodeString text = icu::UnicodeString::fromUTF8(
        icu::StringPiece(name.data(), static_cast<std::int32_t>(name.size())));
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
    return std::string(trimmed.substr(0, prefixOfGraphemes(trimmed, longestName)));
}

std::string FileNames::unique(std::string_view base, std::string_view suffix, const std::set<std::string>& taken)
{
    std::unordered_set<std::string> used;
    for (const std::string& name : taken)
        used.insert(comparable(name));
    std::string candidate = std::string(base) + std::string(suffix);
    for (std::size_t number = 2; used.contains(comparable(candidate)); ++number)
        candidate = std::string(base) + " " + std::to_string(number) + std::string(suffix);
    return candidate;
}

}  // namespace vellumbry
