#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// The cookies a client keeps from one launch to the next: a file in the Netscape cookie format
// that libcurl lists and takes, one cookie a line of seven fields apart by tabs (domain, whether
// subdomains match, path, secure, expiry in seconds since 1970 with 0 for a session cookie, name,
// value), a line of an HTTP-only cookie led by "#HttpOnly_". Only cookies that outlive the
// session belong there; `now` is seconds since 1970.
namespace CookieFile {

// The cookie lines of a file's text, or of the lines libcurl lists, worth keeping at `now`:
// those whose expiry is still ahead. Session cookies, expired ones, comments and lines that are
// not cookies are left out.
std::vector<std::string> keptLines(std::string_view text, std::int64_t now);

// The text of the file for the cookies libcurl lists, only those keptLines keeps.
std::string text(const std::vector<std::string>& listed, std::int64_t now);

} // namespace CookieFile

} // namespace vellumbry
