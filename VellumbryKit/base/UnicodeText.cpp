/*
 * Cuts texts between user-perceived characters and compares them by their NFC form, using ICU for
 * both. Equality and hashing share nfc and must keep agreeing, so that equal texts have equal
 * hashes. Their ASCII shortcuts rely on NFC leaving ASCII unchanged. When ICU reports a failure,
 * cutting falls back to whole scalars and nfc returns its input.
 */
#include "base/UnicodeText.h"

#include <unicode/brkiter.h>
#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/unistr.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>

namespace vellumbry {

namespace {

bool startsScalar(char byte)
{
    return (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
}

// The longest start of whole scalars within both limits.
std::size_t scalarPrefix(std::string_view text, std::size_t scalars, std::size_t bytes)
{
    std::size_t end = 0;
    std::size_t taken = 0;
    // A scalar ends where the next one starts or the text ends, so `at` runs up to the size
    // itself. For C3 A9 21 the ends are 2 and 3.
    for (std::size_t at = 1; at <= text.size(); ++at) {
        if (at < text.size() && !startsScalar(text[at]))
            continue;
        if (at > bytes || taken == scalars)
            break;
        end = at;
        ++taken;
    }
    return end;
}

} // namespace

std::size_t prefixLength(std::string_view text, std::size_t characters, std::size_t bytes)
{
    // A character has at least one scalar, so a text with few enough scalars fits without asking
    // ICU.
    if (text.size() <= bytes
        && static_cast<std::size_t>(std::count_if(text.begin(), text.end(), startsScalar)) <= characters)
        return text.size();
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::BreakIterator> clusters(
        icu::BreakIterator::createCharacterInstance(icu::Locale::getRoot(), status));
    // ICU reads the UTF-8 in place through this, so the boundaries below are byte offsets and can
    // be compared with `bytes`.
    UText* utext = utext_openUTF8(nullptr, text.data(), static_cast<std::int64_t>(text.size()), &status);
    if (clusters)
        clusters->setText(utext, status);
    // Without break data, whole scalars are the nearest thing to whole characters.
    std::size_t end = 0;
    if (U_FAILURE(status)) {
        end = scalarPrefix(text, characters, bytes);
    } else {
        std::size_t taken = 0;
        for (std::int32_t next = clusters->next(); next != icu::BreakIterator::DONE && taken < characters;
             next = clusters->next(), ++taken) {
            if (static_cast<std::size_t>(next) > bytes)
                break;
            end = static_cast<std::size_t>(next);
        }
    }
    clusters.reset();
    utext_close(utext);
    // Reached when the first cluster is already too long: "e" plus a combining acute is 65 CC 81,
    // and with `bytes` at 2 the cut falls after the "e". The result is still 0 if even the first
    // scalar doesn't fit.
    if (end == 0 && characters > 0)
        end = scalarPrefix(text, characters, bytes);
    return end;
}

bool isASCII(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

std::string nfc(std::string_view text)
{
    if (isASCII(text))
        return std::string(text);
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* normalizer = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status))
        return std::string(text);
    const icu::UnicodeString source =
        icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
    if (normalizer->isNormalized(source, status) && U_SUCCESS(status))
        return std::string(text);
    // ICU calls do nothing when handed a failed status, so a failed check must not carry over.
    status = U_ZERO_ERROR;
    const icu::UnicodeString normalized = normalizer->normalize(source, status);
    if (U_FAILURE(status))
        return std::string(text);
    std::string out;
    normalized.toUTF8String(out);
    return out;
}

bool textEquals(std::string_view a, std::string_view b)
{
    if (a == b)
        return true;
    // Both must be ASCII to decide here: the Kelvin sign U+212A has the NFC form "K", so it equals
    // a plain ASCII text.
    if (isASCII(a) && isASCII(b))
        return false;
    return nfc(a) == nfc(b);
}

std::size_t textHash(std::string_view text)
{
    // The standard gives a string and a view of the same characters the same hash, so this agrees
    // with the NFC branch.
    if (isASCII(text))
        return std::hash<std::string_view>{}(text);
    return std::hash<std::string>{}(nfc(text));
}

}  // namespace vellumbry
