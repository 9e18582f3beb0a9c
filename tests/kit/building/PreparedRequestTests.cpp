#include "building/PreparedRequest.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    TEST(PreparedRequest, HeaderLookupTakesTheLastMatchIgnoringCase)
    {
        PreparedRequest prepared;
        prepared.headers = { { "Accept", "a" }, { "X-Other", "o" }, { "accept", "b" } };
        EXPECT_EQ(prepared.header("ACCEPT"), "b");
        EXPECT_EQ(prepared.header("Missing"), std::nullopt);
    }

    TEST(PreparedRequest, SentCredentialsAreTheSecretHeadersWithoutTheirScheme)
    {
        PreparedRequest prepared;
        prepared.headers = { { "Authorization", "Basic dXNlcjpwYXNz" }, { "Proxy-Authorization", "bearer  tok " },
            { "X-Custom-Sig", "sig" }, { "Cookie", "sid=1" }, { "X-Api-Key", "Token" }, { "Accept", "*/*" },
            { "X-Session-Token", "  " } };
        prepared.secretHeaderNames = { "x-custom-sig" };
        EXPECT_EQ(
            prepared.sentCredentials(), (std::vector<std::string> { "dXNlcjpwYXNz", "tok", "sig", "sid=1", "Token" }));
    }

    TEST(Header, JSONFormRoundTripsAndRequiresBothTexts)
    {
        const Header header { "Set-Cookie", "a=1; \"q\"" };
        EXPECT_EQ(header.json().jsonString(), R"({"name":"Set-Cookie","value":"a=1; \"q\""})");
        EXPECT_EQ(Header::fromJSON(Tree::parseJSON(header.json().jsonString())), header);
        EXPECT_THROW(Header::fromJSON(Tree::parseJSON(R"({"name":"A"})")), ParseError);
        EXPECT_THROW(Header::fromJSON(Tree::parseJSON(R"({"name":"A","value":1})")), ParseError);
    }

}  // namespace
}  // namespace vellumbry
