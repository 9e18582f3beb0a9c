/*
 * Maps request methods and HTTP statuses to theme colours, and parses stored hex colours. The
 * light shades at the top are shared by the method table and statusColor, so changing one changes
 * both. adaptiveStatusColor has no colours of its own but looks them up in the method table.
 * colorFromHex trims, checks the length and leaves the digits to hexNumber, giving no colour as
 * soon as a step fails.
 */
#include "widgets/Colors.h"

#include <array>
#include <charconv>
#include <utility>

namespace vellumbry::app {

namespace {

constexpr SRGB lightGreen { 0.10F, 0.46F, 0.18F };
constexpr SRGB lightBlue { 0.0F, 0.36F, 0.78F };
constexpr SRGB lightOrange { 0.62F, 0.28F, 0.0F };
constexpr SRGB lightRed { 0.75F, 0.12F, 0.10F };

constexpr std::array<std::pair<std::string_view, ThemeColor>, 8> methodColors { {
    { "GET", ThemeColor::adaptive(lightGreen, SystemColor::darkGreen) },
    { "POST", ThemeColor::adaptive(lightOrange, SystemColor::darkOrange) },
    { "PUT", ThemeColor::adaptive(lightBlue, { 0.35F, 0.62F, 1.0F }) },
    { "PATCH", ThemeColor::adaptive({ 0.5F, 0.2F, 0.7F }, { 0.8F, 0.55F, 1.0F }) },
    { "DELETE", ThemeColor::adaptive(lightRed, { 1.0F, 0.45F, 0.42F }) },
    { "GQL", ThemeColor::adaptive({ 0.75F, 0.1F, 0.4F }, { 1.0F, 0.5F, 0.65F }) },
    { "WS", ThemeColor::adaptive({ 0.0F, 0.42F, 0.52F }, SystemColor::darkTeal) },
    { "MCP", ThemeColor::adaptive({ 0.345F, 0.337F, 0.839F }, { 0.6F, 0.6F, 1.0F }) },
} };

std::string_view trimmedSpacesAndTabs(std::string_view text)
{
    const auto first = text.find_first_not_of(" \t");
    // Blank text has to leave here: substr would throw on npos.
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Six hex digits read as one unsigned number, a leading sign allowed the way an integer parser
// takes one: "+00FF0" is 0xFF0, and after "-" only zero is a number.
std::optional<std::uint32_t> hexNumber(std::string_view digits)
{
    bool negative = false;
    // The sign is taken off by hand because from_chars takes no plus, and no minus for an unsigned
    // type.
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A sign with nothing after it is no number.
    if (digits.empty())
        return std::nullopt;
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
    // from_chars stops at the first character that is no hex digit and still reports success, so
    // "12G456" is caught only by comparing the end.
    if (error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    if (negative && value != 0)
        return std::nullopt;
    return value;
}

} // namespace

ThemeColor methodColor(std::string_view method)
{
    for (const auto& [name, color] : methodColors) {
        if (name == method)
            return color;
    }
    return ThemeColor::secondaryText();
}

ThemeColor statusColor(std::int64_t status)
{
    if (status >= 200 && status <= 299)
        return ThemeColor::plain(lightGreen);
    if (status >= 300 && status <= 399)
        return ThemeColor::plain(lightBlue);
    if (status >= 400 && status <= 499)
        return ThemeColor::plain(lightOrange);
    // Also reached by 1xx, by 5xx and by numbers that are no HTTP status, such as 0.
    return ThemeColor::plain(lightRed);
}

ThemeColor adaptiveStatusColor(std::int64_t status)
{
    // The names passed here must stay in methodColors; a missing one would turn the status to the
    // secondary text colour without an error.
    if (status >= 200 && status <= 299)
        return methodColor("GET");
    if (status >= 300 && status <= 399)
        return methodColor("PUT");
    if (status >= 400 && status <= 499)
        return methodColor("POST");
    return methodColor("DELETE");
}

std::optional<QColor> colorFromHex(const std::optional<std::string>& text)
{
    if (!text)
        return std::nullopt;
    const std::string_view trimmed = trimmedSpacesAndTabs(*text);
    if (trimmed.empty() || trimmed.front() != '#')
        return std::nullopt;
    // Only spaces and tabs were trimmed, so "#00FF00" followed by a line feed has seven characters
    // here and gives no colour.
    const std::string_view digits = trimmed.substr(1);
    // Any character outside ASCII fails the number below, so counting bytes counts characters.
    if (digits.size() != 6)
        return std::nullopt;
    const auto value = hexNumber(digits);
    if (!value)
        return std::nullopt;
    // The highest byte is red: "#1A2B3C" gives 26, 43 and 60.
    return QColor::fromRgb((*value >> 16) & 0xFF, (*value >> 8) & 0xFF, *value & 0xFF);
}

} // namespace vellumbry::app
