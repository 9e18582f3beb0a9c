#include "building/MaskedValues.h"

#include "building/SecretScrubber.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// A copy the masking made of a request typed with secrets everywhere, taken back over the request
// as its file holds it: every masked value is the file's, and where the file has none the value
// goes; what was not masked stays as typed.
TEST(MaskedValues, EveryMaskedValueIsTakenFromTheFallbackOrGoes)
{
    APIRequest typed("Users.yml", "Users", RequestKind::http, "GET",
        "https://alice:typed-pw@api.test/users?api_key=typed-key&page=2");
    typed.auth = Auth::bearer("typed-token");
    typed.headers = { KeyValue("Authorization", "Bearer typed-header"), KeyValue("X-Api-Key", "typed-new"),
        KeyValue("Accept", "json") };
    typed.variables = { Variable("clientSecret", "typed-variable") };
    const APIRequest masked = SecretScrubber::maskedForHistory(typed);
    ASSERT_EQ(masked.auth.token, std::string(SecretScrubber::mask));

    APIRequest file("Users.yml", "Users", RequestKind::http, "GET",
        "https://alice:{{password}}@api.test/users?api_key={{apiKey}}&page=1");
    file.auth = Auth::bearer("{{token}}");
    file.headers = { KeyValue("Authorization", "Bearer {{token}}") };
    file.variables = { Variable("clientSecret", std::string(SecretScrubber::mask)) };

    const APIRequest back = MaskedValues::unmasked(masked, file);
    EXPECT_EQ(back.url, "https://alice:{{password}}@api.test/users?api_key={{apiKey}}&page=2");
    EXPECT_EQ(back.auth.token, "{{token}}");
    ASSERT_EQ(back.headers.size(), 2u);
    EXPECT_EQ(back.headers[0].value, "Bearer {{token}}");
    EXPECT_EQ(back.headers[1].name, "Accept");
    EXPECT_TRUE(back.variables.empty());
    for (const KeyValue& header : back.headers)
        EXPECT_FALSE(MaskedValues::holdsMask(header.value)) << header.name;
}

} // namespace
} // namespace vellumbry
