/*
 * Checks Base64 encoding with padding and without line breaks.
 */
#include "base/Base64.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    TEST(Base64, EncodesTheRFC4648Vectors)
    {
        // The last input gives its length, since a plain literal would end at the NUL.
        const std::pair<std::string, std::string> cases[] = {
            { "", "" },
            { "f", "Zg==" },
            { "fo", "Zm8=" },
            { "foo", "Zm9v" },
            { "foobar", "Zm9vYmFy" },
            { ":", "Og==" },
            { std::string("\0\xff", 2), "AP8=" },
        };
        for (const auto& [bytes, text] : cases)
            EXPECT_EQ(base64Encode(bytes), text);
        // 100 bytes become 136 characters, long enough for a line-wrapping encoder to break them.
        EXPECT_EQ(base64Encode(std::string(100, 'a')).find('\n'), std::string::npos);
    }

}  // namespace
}  // namespace vellumbry
