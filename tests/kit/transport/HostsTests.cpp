/*
 * Checks how host texts are sorted into loopback, private and local, and the normalizing and
 * address parsing beside it. One table drives all three questions for each host, so a row also
 * fixes how the answers relate: loopback and private exclude each other, and either one implies
 * local. Everything works on the text alone; no name is looked up.
 */
#include "transport/Hosts.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

struct HostCase {
    const char* host;
    bool loopback;
    bool isPrivate;
    // True for each loopback or private row, and also for names such as "nas.lan" that are
    // neither.
    bool local;
};

class HostsClassification : public ::testing::TestWithParam<HostCase> { };

TEST_P(HostsClassification, SortsTheHostIntoItsKinds)
{
    const auto& c = GetParam();
    EXPECT_EQ(Hosts::isLoopback(c.host), c.loopback) << c.host;
    EXPECT_EQ(Hosts::isPrivate(c.host), c.isPrivate) << c.host;
    EXPECT_EQ(Hosts::isLocal(c.host), c.local) << c.host;
}

INSTANTIATE_TEST_SUITE_P(Hosts, HostsClassification,
    ::testing::Values(
        // Loopback names and addresses are local but never private.
        HostCase { "LOCALHOST", true, false, true }, HostCase { "localhost.", true, false, true },
        HostCase { "api.localhost", true, false, true }, HostCase { "127.0.0.1", true, false, true },
        HostCase { "127.255.255.254", true, false, true }, HostCase { "::1", true, false, true },
        HostCase { "[::1]", true, false, true },
        // Texts that only look local.
        HostCase { "localhost.example", false, false, false }, HostCase { "127.1", false, false, false },
        HostCase { "::ffff:127.0.0.1", false, false, false }, HostCase { "example.org", false, false, false },
        HostCase { "", false, false, false },
        // Private IPv4 ranges and their neighbours.
        HostCase { "10.1.2.3", false, true, true }, HostCase { "172.16.0.1", false, true, true },
        HostCase { "172.31.255.255", false, true, true }, HostCase { "192.168.1.20", false, true, true },
        HostCase { "169.254.10.10", false, true, true }, HostCase { "172.32.0.1", false, false, false },
        HostCase { "192.169.0.1", false, false, false }, HostCase { "11.0.0.1", false, false, false },
        // Link-local and unique-local IPv6, with zones and brackets.
        HostCase { "fe80::1", false, true, true }, HostCase { "FE80::1%en0", false, true, true },
        HostCase { "[fe80::1%en0]", false, true, true }, HostCase { "febf::1", false, true, true },
        HostCase { "fec0::1", false, false, false }, HostCase { "fd00::1", false, true, true },
        HostCase { "fc00::1", false, true, true }, HostCase { "2a01::1", false, false, false },
        // Names.
        HostCase { "printer", false, true, true }, HostCase { "printer.local", false, true, true },
        HostCase { "PRINTER.LOCAL.", false, true, true }, HostCase { "nas.lan", false, false, true },
        HostCase { "app.test", false, false, true }, HostCase { "svc.internal", false, false, true },
        HostCase { "router.home.arpa", false, false, true }));

TEST(Hosts, NormalizedRemovesOneBracketPairAndOneTrailingDot)
{
    EXPECT_EQ(Hosts::normalized("[FE80::1]"), "fe80::1");
    // Only the last of the two dots goes, so the result still ends in one.
    EXPECT_EQ(Hosts::normalized("Example.ORG.."), "example.org.");
    EXPECT_EQ(Hosts::normalized("[[::1]]"), "[::1]");
}

TEST(Hosts, IPv6ParsingDropsTheZone)
{
    EXPECT_TRUE(Hosts::ipv6Bytes("fe80::1%eth0").has_value());
    // Nothing stands before the percent sign here, yet the text still gives an address.
    EXPECT_TRUE(Hosts::ipv6Bytes("%fe80::1").has_value());
    EXPECT_FALSE(Hosts::ipv6Bytes("printer").has_value());
    // IPv4 needs all four parts; three are not filled up with a zero.
    EXPECT_FALSE(Hosts::ipv4Bytes("1.2.3").has_value());
}

}  // namespace
}  // namespace vellumbry
