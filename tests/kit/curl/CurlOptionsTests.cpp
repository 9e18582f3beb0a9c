#include "curl/CurlOptions.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <regex>
#include <string>

namespace vellumbry {
namespace {

std::string curlHelp()
{
    FILE* pipe = popen("curl --help all 2>/dev/null", "r");
    if (pipe == nullptr)
        return {};
    std::string output;
    char buffer[4096];
    for (std::size_t got; (got = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, got);
    pclose(pipe);
    return output;
}

// The installed curl says which of its options take an argument ("--name <arg>" or
// "--name [arg]"); each of them must be in our tables, or its value would be read as the URL.
TEST(CurlOptions, EveryOptionOfTheInstalledCurlThatTakesAValueIsKnown)
{
    const std::string help = curlHelp();
    ASSERT_NE(help.find("--url"), std::string::npos) << "curl --help all gave nothing";
    const std::regex line(R"(^ *(?:-([A-Za-z0-9:#]), )?(--[a-z0-9-]+)( [<\[])?)", std::regex::multiline);
    int withValue = 0;
    for (auto it = std::sregex_iterator(help.begin(), help.end(), line); it != std::sregex_iterator(); ++it) {
        const auto& match = *it;
        const bool takesValue = match[3].matched;
        EXPECT_EQ(Curl::takesValue(match[2].str()), takesValue) << match[2];
        if (match[1].matched) {
            EXPECT_EQ(Curl::takesValue(match[1].str()[0]), takesValue) << match[1];
        }
        withValue += takesValue ? 1 : 0;
    }
    EXPECT_GT(withValue, 100);
}

TEST(CurlOptions, ShortLettersMapToTheLongNamesTheReaderActsOn)
{
    EXPECT_EQ(Curl::longName('X'), "--request");
    EXPECT_EQ(Curl::longName('G'), "--get");
    EXPECT_EQ(Curl::longName('g'), "--globoff");
    EXPECT_EQ(Curl::longName('r'), "--range");
    EXPECT_EQ(Curl::longName('s'), "-s");
    EXPECT_TRUE(Curl::takesValue("--variable"));
    EXPECT_FALSE(Curl::takesValue("--get"));
    EXPECT_FALSE(Curl::takesValue('G'));
}

}  // namespace
}  // namespace vellumbry
