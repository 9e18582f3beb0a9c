/*
 * Checks which cookie lines survive into the cookie file and back out of it. Lines are
 * tab-separated as libcurl lists them; CookieFile::text writes the ones still worth keeping under
 * a header line, and keptLines filters a text against a given clock. Both take the time as an
 * argument, so the tests need no real clock.
 */
#include "transport/CookieFile.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// A fixed clock: expiry 1800003600 in the lines below is one hour ahead of it.
constexpr std::int64_t now = 1'800'000'000;

// Which lines of a file (or of libcurl's list) a later launch keeps.
TEST(CookieFile, keepsOnlyCookiesWhoseExpiryIsAhead)
{
    struct Case {
        const char* line;
        bool kept;
    };
    // A kept line has exactly seven fields, with a domain, a name and a numeric expiry in the
    // fifth; the value may be empty. An expiry equal to the clock is already over, and 0 marks a
    // session cookie. Lines starting with # are comments, except for the #HttpOnly_ prefix.
    const Case cases[] = {
        { "api.example.com\tFALSE\t/\tFALSE\t1800003600\tkeep\t1", true },
        { "#HttpOnly_api.example.com\tFALSE\t/\tTRUE\t1800003600\tsid\ta=b; c", true },
        { ".example.com\tTRUE\t/v1\tFALSE\t1800003600\tempty\t", true },
        { "api.example.com\tFALSE\t/\tFALSE\t0\tsession\t1", false },
        { "api.example.com\tFALSE\t/\tFALSE\t1800000000\tjust-expired\t1", false },
        { "api.example.com\tFALSE\t/\tFALSE\t999\told\t1", false },
        { "# Netscape HTTP Cookie File", false },
        { "", false },
        { "api.example.com\tFALSE\t/\tFALSE\t1800003600\tsix-fields", false },
        { "api.example.com\tFALSE\t/\tFALSE\t1800003600\tname\tvalue\textra", false },
        { "api.example.com\tFALSE\t/\tFALSE\tsoon\tname\tvalue", false },
        { "\tFALSE\t/\tFALSE\t1800003600\tno-domain\t1", false },
        { "api.example.com\tFALSE\t/\tFALSE\t1800003600\t\tno-name", false },
    };
    for (const Case& each : cases) {
        const auto kept = CookieFile::keptLines(each.line, now);
        EXPECT_EQ(kept.size(), each.kept ? 1u : 0u) << each.line;
        if (each.kept && !kept.empty()) {
            EXPECT_EQ(kept.front(), each.line);
        }
    }
}

TEST(CookieFile, aFileReadsBackAsTheCookiesItWasWrittenWith)
{
    const std::vector<std::string> listed { "a.test\tFALSE\t/\tFALSE\t1800003600\tkeep\t1",
        "a.test\tFALSE\t/\tFALSE\t0\tsession\t2", "#HttpOnly_b.test\tFALSE\t/\tTRUE\t1900000000\tsid\t3" };
    const std::string file = CookieFile::text(listed, now);
    EXPECT_TRUE(file.starts_with("# Netscape HTTP Cookie File\n")) << file;
    // The session cookie, listed[1], was left out; the others come back unchanged and in order.
    EXPECT_EQ(CookieFile::keptLines(file, now), (std::vector<std::string> { listed[0], listed[2] }));
    // Written on another system, with CRLF line ends: the same cookies.
    std::string crlf;
    // The carriage return must not end up in the last field, the cookie's value.
    for (const char character : file)
        crlf += character == '\n' ? std::string("\r\n") : std::string(1, character);
    EXPECT_EQ(CookieFile::keptLines(crlf, now), (std::vector<std::string> { listed[0], listed[2] }));
    // An hour later the first one has gone.
    EXPECT_EQ(CookieFile::keptLines(file, now + 3600), (std::vector<std::string> { listed[2] }));
}

} // namespace
} // namespace vellumbry
