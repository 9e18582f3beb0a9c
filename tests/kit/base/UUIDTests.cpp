/*
 * Checks UUIDs through their text form: random ones have the right shape and read back to the same
 * value, many drawn on several threads are all distinct, and parsing takes the hyphenated form in
 * either case and answers nullopt for the malformed texts.
 */
#include "base/UUID.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

namespace vellumbry {
namespace {

TEST(UUID, RandomIdentifiersAreVersion4InUpperCaseAndReadBack)
{
    const UUID uuid = UUID::random();
    const std::string text = uuid.text();
    ASSERT_EQ(text.size(), 36u);
    // The version digit opens the third group, at index 14.
    EXPECT_EQ(text[14], '4');
    // Index 19 opens the fourth group; its top two bits are the variant, binary 10, which leaves
    // 8, 9, A or B.
    EXPECT_NE(std::string("89AB").find(text[19]), std::string::npos);
    for (const char c : text)
        EXPECT_FALSE(c >= 'a' && c <= 'z') << text;
    EXPECT_EQ(UUID::parse(text), uuid);
    EXPECT_FALSE(uuid.isNil());
}

TEST(UUID, ManyRandomIdentifiersAcrossThreadsAreDistinct)
{
    // Each thread draws from its own pool; crossing pool refills must not repeat bytes.
    std::vector<std::vector<UUID>> drawn(4);
    std::vector<std::thread> threads;
    // drawn already has its four lists, so the references the threads hold stay valid, and each
    // thread fills a list of its own without a lock.
    for (auto& list : drawn)
        threads.emplace_back([&list] {
            for (int index = 0; index < 5000; ++index)
                list.push_back(UUID::random());
        });
    for (auto& thread : threads)
        thread.join();
    // A set drops repeats, so only 4 × 5000 distinct values give 20000.
    std::set<UUID> unique;
    for (const auto& list : drawn)
        unique.insert(list.begin(), list.end());
    EXPECT_EQ(unique.size(), 20000u);
}

TEST(UUID, ParsingAcceptsEitherCaseAndRejectsEverythingElse)
{
    const auto upper = UUID::parse("E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    const auto lower = UUID::parse("e621e1f8-c36c-495a-93fc-0c247a3e6e5f");
    ASSERT_TRUE(upper);
    EXPECT_EQ(upper, lower);
    EXPECT_EQ(lower->text(), "E621E1F8-C36C-495A-93FC-0C247A3E6E5F");
    EXPECT_EQ(UUID::parse("00000000-0000-0000-0000-000000000000"), UUID());

    const char* invalid[] = {
        "",
        "E621E1F8C36C495A93FC0C247A3E6E5F",        // no hyphens
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5",     // one digit short
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5F0",   // one digit long
        "E621E1F8-C36C-495A-93FC-0C247A3E6E5G",    // not hexadecimal
        "E621E1F-8C36C-495A-93FC-0C247A3E6E5F",    // hyphen out of place
        "{E621E1F8-C36C-495A-93FC-0C247A3E6E5F}",  // braces
        " E621E1F8-C36C-495A-93FC-0C247A3E6E5F",
    };
    for (const char* text : invalid)
        EXPECT_EQ(UUID::parse(text), std::nullopt) << text;
}

}  // namespace
}  // namespace vellumbry
