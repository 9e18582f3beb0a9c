/*
 * Turns header text into numbers, dates and waits, keeping no state: the current time always comes
 * in as an argument. headerValues picks one header and cuts it into values, which the number, date
 * and member readers then take one at a time. RateLimitReading::read is built on these readers,
 * and wait calls it in turn to decide how long a response asks the caller to hold off. The number
 * and date readers accept a text only as a whole, so a partly readable value counts as absent.
 */
#include "tools/RateLimit.h"

#include "tools/WebURL.h"
#include "transport/HTTPResponse.h"

#include <fmt/format.h>
#include <unicode/udat.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>

namespace vellumbry::RateLimit {

namespace {

std::string_view trimmedSpacesAndTabs(std::string_view text)
{
    const std::size_t first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// A separator at the very end moves start to text.size(), which the loop still visits and finds
// empty; one step further ends it. "a,,b," gives "a" and "b".
std::vector<std::string> nonEmptyPieces(std::string_view text, char separator)
{
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t end = std::min(text.find(separator, start), text.size());
        if (end > start)
            pieces.emplace_back(text.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

bool isWeekdayName(std::string_view text)
{
    static constexpr std::array<std::string_view, 14> names { "mon", "tue", "wed", "thu", "fri", "sat", "sun", "monday",
        "tuesday", "wednesday", "thursday", "friday", "saturday", "sunday" };
    // The longest name, "wednesday", has 9 letters, so longer text cannot match and is not copied.
    if (text.size() > 9)
        return false;
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(names.begin(), names.end(), lower) != names.end();
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

std::optional<Instant> finiteInstant(double secondsSince1970)
{
    if (!std::isfinite(secondsSince1970))
        return std::nullopt;
    return Instant(std::chrono::duration<double>(secondsSince1970));
}

// Succeeds only if the pattern uses up the whole text. The formatter works in GMT, which is what a
// pattern without a zone field falls back on.
std::optional<Instant> parseDate(std::u16string_view text, const char16_t* pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<UDateFormat, decltype(&udat_close)> format(
        udat_open(UDAT_PATTERN, UDAT_PATTERN, "en_US_POSIX", u"GMT", -1, pattern, -1, &status), &udat_close);
    if (U_FAILURE(status) || !format)
        return std::nullopt;
    // A lenient parser would roll an impossible day such as 32 Oct over into the next month
    // instead of refusing it.
    udat_setLenient(format.get(), false);
    int32_t position = 0;
    const UDate date = udat_parse(format.get(), text.data(), static_cast<int32_t>(text.size()), &position, &status);
    // udat_parse may stop early and still report success, so the position shows whether text was
    // left over.
    if (U_FAILURE(status) || position != static_cast<int32_t>(text.size()))
        return std::nullopt;
    // UDate counts milliseconds, Instant seconds.
    return finiteInstant(date / 1000);
}

} // namespace

std::optional<std::vector<std::string>> headerValues(
    std::initializer_list<std::string_view> names, const std::vector<Header>& headers)
{
    // The order of the names decides before the order of the headers: a later name is looked at
    // only when no header bears an earlier one. A header that is present but empty ends the search
    // too, with an empty list rather than none.
    for (const std::string_view name : names) {
        // Searching from the back makes the last of several headers with the same name win.
        const auto match = std::find_if(headers.rbegin(), headers.rend(),
            [&](const Header& header) { return headerNameEquals(header.name, name); });
        if (match == headers.rend())
            continue;
        std::vector<std::string> values;
        for (const std::string& piece : nonEmptyPieces(match->value, ',')) {
            std::string value(trimmedSpacesAndTabs(piece));
            // "Wed, 21 Oct 2015 07:28:00 GMT" is one value, not two.
            if (!values.empty() && isWeekdayName(values.back())) {
                values.back() += ", " + value;
                continue;
            }
            values.push_back(std::move(value));
        }
        return values;
    }
    return std::nullopt;
}

std::optional<std::int64_t> integer(std::string_view text)
{
    // from_chars refuses a leading plus, so it is dropped here, but only before a digit: "+-5"
    // keeps its plus and is refused below.
    if (text.starts_with('+') && text.size() > 1 && isDigit(text[1]))
        text.remove_prefix(1);
    if (text.empty() || (text.front() == '-' ? text.size() == 1 || !isDigit(text[1]) : !isDigit(text.front())))
        return std::nullopt;
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number outside the 64-bit range sets the error; "12a" leaves end short of the text's end.
    // Both give none.
    if (error != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Checks the shape by hand before converting, because from_chars alone would also take words such
// as "inf" and "nan".
std::optional<double> decimal(std::string_view text)
{
    std::size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; i < text.size() && isDigit(text[i]); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.') {
        for (++i; i < text.size() && isDigit(text[i]); ++i)
            ++digits;
    }
    // Digits on both sides of the point are counted together, so "5." and ".5" pass while "." does
    // not.
    if (digits == 0)
        return std::nullopt;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        for (; i < text.size() && isDigit(text[i]); ++i)
            ++exponentDigits;
        // "1e" and "1e+" stop here; from_chars would read just the 1.
        if (exponentDigits == 0)
            return std::nullopt;
    }
    if (i != text.size())
        return std::nullopt;
    // Read with a point whatever the desktop's language (strtod would take a German comma).
    if (text.front() == '+')
        text.remove_prefix(1);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A well-formed number can still be too large for a double: "1e999" ends here.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<Instant> retryAfter(std::string_view text, Instant now)
{
    const std::string_view trimmed = trimmedSpacesAndTabs(text);
    // The number is tried first; a date starts with a letter, so decimal refuses it. A negative
    // number counts as 0 and gives now, whereas a date in the past is returned unchanged.
    if (const std::optional<double> seconds = decimal(trimmed))
        return instantAfter(now, std::max(*seconds, 0.0));
    return httpDate(trimmed);
}

std::optional<Instant> httpDate(std::string_view text)
{
    // UTF-16 never needs more units than UTF-8 has bytes, so this size is enough. Text that fills
    // it exactly leaves no room for a terminator, which ICU reports as a warning and not as a
    // failure.
    std::u16string wide(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(wide.data(), static_cast<int32_t>(wide.size()), &length, text.data(),
        static_cast<int32_t>(text.size()), &status);
    if (U_FAILURE(status))
        return std::nullopt;
    wide.resize(static_cast<std::size_t>(length));
    for (const char16_t* pattern :
        { u"EEE, dd MMM yyyy HH:mm:ss zzz", u"EEEE, dd-MMM-yy HH:mm:ss zzz", u"EEE MMM d HH:mm:ss yyyy" }) {
        if (std::optional<Instant> date = parseDate(wide, pattern))
            return date;
    }
    return std::nullopt;
}

// Splits at semicolons: "burst";q=100;w=60 gives the name burst and the parameters q = 100 and w =
// 60, all kept as text. When a key is repeated, the last value stays.
Member parseMember(std::string_view text)
{
    const auto unquoted = [](std::string_view piece) {
        const std::size_t first = piece.find_first_not_of('"');
        if (first == std::string_view::npos)
            return std::string();
        return std::string(piece.substr(first, piece.find_last_not_of('"') - first + 1));
    };
    Member member;
    const std::vector<std::string> pieces = nonEmptyPieces(text, ';');
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::string_view piece = trimmedSpacesAndTabs(pieces[i]);
        if (i == 0) {
            member.name = unquoted(piece);
            continue;
        }
        const std::size_t equals = piece.find('=');
        // Pieces without an equals sign, a key or a value, such as "r", "=5" or "r=", are skipped.
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == piece.size())
            continue;
        std::string key(piece.substr(0, equals));
        for (char& c : key)
            c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        member.parameters[key] = unquoted(piece.substr(equals + 1));
    }
    return member;
}

// Retry-After decides first for 429 and 503. Without it a 503 gives none, while a 429 always gives
// a wait: until the primary window's reset, or else a growing pause.
std::optional<double> wait(const HTTPResponse& response, int attempt, Instant now)
{
    const RateLimitReading reading
        = RateLimitReading::read(response.headers, response.status, WebURL::host(response.url.value_or("")), now);
    const std::optional<RateLimitWindow> primary = reading.primary();
    if (response.status == 429 || response.status == 503) {
        if (reading.retryAt)
            return std::max(secondsBetween(now, *reading.retryAt), 0.0);
        if (response.status == 503)
            return std::nullopt;
        // A reset that has already passed says nothing about how long to wait, so it falls through
        // to the pause below.
        if (primary && primary->resetAt && *primary->resetAt > now)
            return secondsBetween(now, *primary->resetAt);
        // Attempts 0 to 4 give 5, 10, 20, 40 and 60 seconds; the last would be 80 without the cap.
        // The clamp also keeps the shift within range for any attempt.
        const int doublings = std::clamp(attempt, 0, 4);
        return std::min(5.0 * (1 << doublings), 60.0);
    }
    if (response.status >= 200 && response.status <= 299) {
        // The response succeeded but used up the window, so the wait comes before the next request
        // is refused.
        if (primary && primary->remaining == 0 && primary->resetAt && *primary->resetAt > now)
            return secondsBetween(now, *primary->resetAt);
    }
    return std::nullopt;
}

std::string countdown(double seconds)
{
    const double up = std::ceil(seconds);
    // Written as a negation so that NaN also gives "now", like zero and negative values.
    if (!(up >= 1))
        return "now";
    // A reset time centuries away still gets a text: the count stops at the largest integer.
    constexpr double limit = 9223372036854775808.0; // 2^63
    // Converting a double of 2^63 or more to int64_t is undefined, so the comparison has to come
    // first.
    const std::int64_t whole = up >= limit ? std::numeric_limits<std::int64_t>::max() : static_cast<std::int64_t>(up);
    // Rounding up happens before this choice: 17.2 shows as "0:18", and 3599.5 becomes 3600 and
    // shows as "1:00:00".
    if (whole < 3600)
        return fmt::format("{}:{:02}", whole / 60, whole % 60);
    return fmt::format("{}:{:02}:{:02}", whole / 3600, whole / 60 % 60, whole % 60);
}

} // namespace vellumbry::RateLimit
