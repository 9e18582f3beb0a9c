/*
 * Filters Netscape-format cookie text down to the lines whose expiry lies after a given time.
 * keptLines cuts the text into lines and asks expiry about each; text runs the listed entries
 * through keptLines and puts the survivors under a fixed heading.
 */
#include "transport/CookieFile.h"

#include <charconv>
#include <optional>

namespace vellumbry::CookieFile {

namespace {

constexpr std::string_view httpOnlyMark = "#HttpOnly_";
constexpr std::string_view heading = "# Netscape HTTP Cookie File\n"
                                     "# Vellumbry's cookies that outlive a session. Written again after every "
                                     "response that sets one.\n\n";

// A cookie line's expiry, or none when the line is no cookie: seven fields, of which the domain
// and the name are not empty and the expiry is a number.
std::optional<std::int64_t> expiry(std::string_view line)
{
    // Tested before the plain '#', since an HTTP-only cookie's line starts with one too and would
    // be dropped as a comment.
    if (line.starts_with(httpOnlyMark))
        line.remove_prefix(httpOnlyMark.size());
    else if (line.starts_with('#'))
        return std::nullopt;
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        // Also pushes the piece after the last tab, so a cookie with an empty value still has
        // seven fields.
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos)
            break;
        start = tab + 1;
    }
    if (fields.size() != 7 || fields[0].empty() || fields[5].empty())
        return std::nullopt;
    const std::string_view field = fields[4];
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), seconds);
    // The number has to fill the field: "12x" parses as 12 but stops early and is refused.
    if (error != std::errc() || end != field.data() + field.size())
        return std::nullopt;
    return seconds;
}

} // namespace

std::vector<std::string> keptLines(std::string_view text, std::int64_t now)
{
    std::vector<std::string> kept;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        const std::optional<std::int64_t> expires = expiry(line);
        // A session cookie's 0 fails here. The line keeps its HTTP-only mark, as expiry trimmed
        // only its own view.
        if (expires && *expires > now)
            kept.emplace_back(line);
    }
    return kept;
}

std::string text(const std::vector<std::string>& listed, std::int64_t now)
{
    std::string file(heading);
    for (const std::string& entry : listed) {
        for (const std::string& line : keptLines(entry, now))
            file += line + "\n";
    }
    return file;
}

} // namespace vellumbry::CookieFile
