/*
 * Covers how host patterns are typed, normalised, matched and ranked, and how a client certificate
 * is stored. Typed text is split into entries, and each entry is brought to one normal form or
 * refused. Matching then compares such a pattern with a request's host and optional port, and
 * specificity decides between certificates that match. Two parameterised tables hold the
 * normalising and matching rules, so a new rule is a new row. The last test turns a certificate
 * into a Tree and back, and checks which keys it can't do without.
 */
#include "transport/ClientCertificate.h"

#include "model/DecodeError.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

using Strings = std::vector<std::string>;

TEST(ClientCertificate, HostListSplitsAtCommasSpacesAndLineFeedsOnly)
{
    // Text made of separators alone gives no entries at all: the empty pieces are neither valid
    // nor refused.
    EXPECT_EQ(ClientCertificate::hostPatterns(",   \n\n").valid, Strings {});
    EXPECT_EQ(ClientCertificate::hostPatterns(",   \n\n").refused, Strings {});

    // The first two entries share the normal form api.example.com and are listed once. A tab
    // doesn't separate, so "bad*host\tx.org" stays one entry and is refused whole, although x.org
    // alone would pass.
    const auto list = ClientCertificate::hostPatterns("API.Example.com., api.example.com\nbad*host,bad*host\tx.org");
    EXPECT_EQ(list.valid, Strings { "api.example.com" });
    EXPECT_EQ(list.refused, (Strings { "bad*host", "bad*host\tx.org" }));
}

struct NormalizeCase {
    const char* entry;
    const char* expected;  // nullptr: refused
};

class HostPatternNormalize : public ::testing::TestWithParam<NormalizeCase> { };

TEST_P(HostPatternNormalize, GivesTheNormalFormOrRefuses)
{
    const auto& c = GetParam();
    const auto result = HostPattern::normalize(c.entry);
    if (c.expected == nullptr) {
        EXPECT_FALSE(result.has_value()) << c.entry << " → " << result.value_or("");
        return;
    }
    EXPECT_EQ(result.value_or("<refused>"), c.expected) << c.entry;
}

// A pasted URL is cut down to host and port, and 0443 becomes 443. Ports must lie in 1 to 65535,
// so 0 and 65536 are refused. A star may stand only as the whole first label with something after
// it. IPv6 needs its brackets, and what follows the closing bracket without a colon is dropped.
INSTANTIATE_TEST_SUITE_P(HostPattern, HostPatternNormalize,
    ::testing::Values(NormalizeCase { "https://user:pw@API.Example.COM:0443/path?q=1#frag", "api.example.com:443" },
        NormalizeCase { "  Example.org. ", "example.org" }, NormalizeCase { "example.org:0", nullptr },
        NormalizeCase { "example.org:65536", nullptr }, NormalizeCase { "example.org:", nullptr },
        NormalizeCase { "example.org:8a", nullptr }, NormalizeCase { "example.org:+8443", "example.org:8443" },
        NormalizeCase { "example.org:-1", nullptr }, NormalizeCase { "*", nullptr }, NormalizeCase { "*.", nullptr },
        NormalizeCase { "*.a", "*.a" }, NormalizeCase { "*.*.example.org", nullptr },
        NormalizeCase { "a*b.example.org", nullptr }, NormalizeCase { "my_host.internal", "my_host.internal" },
        NormalizeCase { "tab\there", nullptr }, NormalizeCase { "fe80::1", nullptr },
        NormalizeCase { "[FE80::1]:8443", "[fe80::1]:8443" }, NormalizeCase { "[::1]junk", "[::1]" },
        NormalizeCase { "*.[::1]", "*.[::1]" }, NormalizeCase { "ünïcode.example", nullptr }));

struct MatchCase {
    const char* pattern;
    const char* host;
    // The request's port; nullopt when its URL names none.
    std::optional<int> port;
    bool matches;
};

class HostPatternMatch : public ::testing::TestWithParam<MatchCase> { };

TEST_P(HostPatternMatch, CoversTheHostsItNames)
{
    const auto& c = GetParam();
    EXPECT_EQ(HostPattern::matches(c.pattern, c.host, c.port), c.matches)
        << c.pattern << " vs " << c.host << ":" << (c.port ? std::to_string(*c.port) : "-");
}

// A wildcard covers any depth below its domain but not the domain itself, and its suffix has to
// start at a dot, so badexample.com fails. A pattern without a port takes all ports, as with 9000.
// A pattern with a port sees a request without one as 443, so :443 matches and :8443 doesn't.
// Letter case, a trailing dot and IPv6 brackets make no difference.
INSTANTIATE_TEST_SUITE_P(HostPattern, HostPatternMatch,
    ::testing::Values(MatchCase { "*.example.com", "api.example.com", std::nullopt, true },
        MatchCase { "*.example.com", "a.b.example.com", 8443, true },
        MatchCase { "*.example.com", "example.com", std::nullopt, false },
        MatchCase { "*.example.com", "badexample.com", std::nullopt, false },
        MatchCase { "[fe80::1]", "FE80::1", std::nullopt, true },
        MatchCase { "api.example.com:443", "api.example.com", std::nullopt, true },
        MatchCase { "api.example.com:8443", "api.example.com", std::nullopt, false },
        MatchCase { "api.example.com:8443", "api.example.com", 8443, true },
        MatchCase { "api.example.com", "API.example.com.", std::nullopt, true },
        MatchCase { "api.example.com", "api.example.com", 9000, true },
        MatchCase { "not a pattern*", "anything", std::nullopt, false }));

TEST(HostPattern, SpecificityRanksExactOverWildcardAndPortOverNone)
{
    EXPECT_EQ(HostPattern::specificity("example.com:8443"), 10023);
    EXPECT_EQ(HostPattern::specificity("*.example.com"), 26);
    // Length can't outweigh exactness: a 4-character exact host beats a 23-character wildcard.
    EXPECT_GT(HostPattern::specificity("a.io"), HostPattern::specificity("*.very.long.example.com"));
}

ClientCertificate certificate(std::string name, Strings hosts, bool enabled = true)
{
    ClientCertificate c;
    c.name = std::move(name);
    c.hosts = std::move(hosts);
    c.enabled = enabled;
    return c;
}

TEST(HostPattern, BestCertificateTakesTheMostSpecificEnabledMatch)
{
    const auto wildcard = certificate("wildcard", { "*.example.com" });
    const auto exact = certificate("exact", { "api.example.com" });
    const auto first = certificate("first", { "same.org" });
    const auto second = certificate("second", { "same.org" });
    const auto withPort = certificate("withPort", { "svc.org:8443" });
    const auto withoutPort = certificate("withoutPort", { "svc.org" });
    const auto disabled = certificate("disabled", { "only.org" }, false);
    // The order is part of the test. The wildcard precedes the exact host and withoutPort precedes
    // withPort, so winning takes a higher rank; first and second rank alike, so there the earlier
    // one wins.
    const std::vector all { wildcard, exact, first, second, withoutPort, withPort, disabled };

    const auto best = [&](const char* host, std::optional<int> port) {
        const auto chosen = HostPattern::bestCertificate(host, port, all);
        return chosen ? chosen->name : std::string("<none>");
    };
    EXPECT_EQ(best("api.example.com", std::nullopt), "exact");
    EXPECT_EQ(best("www.example.com", std::nullopt), "wildcard");
    EXPECT_EQ(best("same.org", std::nullopt), "first");
    // Both svc.org certificates match port 8443 and the one that names it ranks higher. On 9000
    // that one no longer matches, which leaves the one without a port.
    EXPECT_EQ(best("svc.org", 8443), "withPort");
    EXPECT_EQ(best("svc.org", 9000), "withoutPort");
    EXPECT_EQ(best("only.org", std::nullopt), "<none>");
}

TEST(ClientCertificate, StoredFormRoundTripsAndRequiresItsKeys)
{
    auto original = certificate("Client", { "api.example.com", "*.example.org:8443" });
    original.fileName = "client.p12";
    original.expires = ClientCertificate::Clock::time_point(std::chrono::seconds(1'900'000'000));
    const Tree tree = original.toTree();
    EXPECT_EQ(*tree["id"]->stringValue(), original.id.text());
    // The stored number counts from a point 978,307,200 seconds after the Unix epoch, so
    // 1,900,000,000 is written as 921,692,800. Changing the offset would shift the dates already
    // stored.
    EXPECT_EQ(*tree["expires"]->doubleValue(), 1'900'000'000 - 978'307'200);
    EXPECT_EQ(ClientCertificate::fromTree(tree), original);

    auto noExpiry = original;
    noExpiry.expires.reset();
    // Without an expiry the key is left out, and reading accepts that.
    EXPECT_EQ(noExpiry.toTree()["expires"], nullptr);
    EXPECT_EQ(ClientCertificate::fromTree(noExpiry.toTree()), noExpiry);

    for (const char* key : { "id", "hosts", "name", "fileName", "enabled" }) {
        Tree broken = tree;
        // Setting nullopt takes the key out. Each of these five is required, unlike expires.
        broken.setValue(std::nullopt, key);
        EXPECT_THROW(ClientCertificate::fromTree(broken), DecodeError) << key;
    }
    Tree mistyped = tree;
    // A value of the wrong type is an error too; "yes" isn't turned into true.
    mistyped.setValue(Tree::string("yes"), "enabled");
    EXPECT_THROW(ClientCertificate::fromTree(mistyped), DecodeError);
}

}  // namespace
}  // namespace vellumbry
