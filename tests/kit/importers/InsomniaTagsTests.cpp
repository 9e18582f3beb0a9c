/*
 * Checks the translation of Insomnia's template syntax into this app's variables. Whole texts go
 * through convertTemplates, which rewrites what it can and counts in the Tally what it has to
 * keep. The two helpers are tested directly: variablePath for the inside of a {{ }} reference and
 * convertTag for the inside of a {% %} tag. For both, nullopt means that no translation exists.
 */
#include "importers/InsomniaTags.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// The count covers closed references and tags that were kept as text, not those that were
// converted.
struct Conversion {
    std::string text;
    std::string expected;
    std::int64_t counted;
};

TEST(InsomniaTags, ReferencesAndKnownTagsBecomeOurs)
{
    // Whatever can't be translated is copied unchanged, spaces included, and counted once. An
    // opening mark without its close is copied but not counted, so the row ending in "{% unclosed"
    // still converts {{ _.a }} and counts zero. A reference inside a kept tag isn't touched or
    // counted separately, as the prompt row shows.
    const std::vector<Conversion> cases {
        { "https://example.com/plain", "https://example.com/plain", 0 },
        { "{{ _.base_url }}/users", "{{base_url}}/users", 0 },
        { "{{_.base_url}}", "{{base_url}}", 0 },
        { "{{ base_url }}", "{{base_url}}", 0 },
        { "{{ _['my key'] }}", "{{my key}}", 0 },
        { "{{ _[\"api-key\"] }}", "{{api-key}}", 0 },
        { "{{ _.a['b c'].d }}", "{{a.b c.d}}", 0 },
        { "{{\t_.tab\t}}", "{{tab}}", 0 },
        { "{{ _.héllo }}", "{{héllo}}", 0 },
        { "{{ _.trailing. }}", "{{trailing}}", 0 },
        { "{{ _.host }}{% uuid %}", "{{host}}{{$randomUUID}}", 0 },
        { "{% uuid %}", "{{$randomUUID}}", 0 },
        { "{% uuid 'v4' %}", "{{$randomUUID}}", 0 },
        { "{% now %}", "{{$isoTimestamp}}", 0 },
        { "{% now 'iso-8601' %}", "{{$isoTimestamp}}", 0 },
        { "{% now \"iso-8601\" %}", "{{$isoTimestamp}}", 0 },
        { "{% now 'unix' %}", "{{$timestamp}}", 0 },
        // The form Insomnia itself writes: format, then the custom pattern it ignores.
        { "{% now 'iso-8601', '' %}", "{{$isoTimestamp}}", 0 },
        { "{% now 'unix', '' %}", "{{$timestamp}}", 0 },
        { "{% now 'unix' , 'x' %}", "{{$timestamp}}", 0 },
        { "{% now 'custom', 'YYYY' %}", "{% now 'custom', 'YYYY' %}", 1 },
        { "{% now 'millis' %}", "{% now 'millis' %}", 1 },
        { "{% NOW %}", "{% NOW %}", 1 },
        { "{% response 'body', 'req_1', 'b64::JC5pZA==::46b', 'never', 60 %}",
            "{% response 'body', 'req_1', 'b64::JC5pZA==::46b', 'never', 60 %}", 1 },
        { "{% prompt 'Name', '{{ _.x }}' %}", "{% prompt 'Name', '{{ _.x }}' %}", 1 },
        { "{{ _.items[0] }}", "{{ _.items[0] }}", 1 },
        { "{{ _.a..b }}", "{{ _.a..b }}", 1 },
        { "{{ }}", "{{ }}", 1 },
        { "{{ _. }}", "{{ _. }}", 1 },
        { "{{ a b }}", "{{ a b }}", 1 },
        { "{{ _['x }}", "{{ _['x }}", 1 },
        { "{{ _['x'] }} and {% foo %} and {{ _.y }}", "{{x}} and {% foo %} and {{y}}", 1 },
        { "open {{ _.x without close", "open {{ _.x without close", 0 },
        { "{{ _.a }} then {% unclosed", "{{a}} then {% unclosed", 0 },
        { "{%%}", "{%%}", 1 },
    };
    for (const Conversion& test : cases) {
        Insomnia::Tally tally;
        EXPECT_EQ(Insomnia::convertTemplates(test.text, tally), test.expected) << test.text;
        EXPECT_EQ(tally.templateTagCount, test.counted) << test.text;
    }
}

TEST(InsomniaTags, VariablePaths)
{
    // An empty name and no name are different results: _[''] gives an empty string, while "_."
    // gives nullopt. One trailing dot is forgiven. Unquoted indexes and mismatched quotes are
    // refused.
    const std::vector<std::pair<std::string, std::optional<std::string>>> cases {
        { "_.base_url", "base_url" },
        { "_['a']['b']", "a.b" },
        { "_[ 'spaced' ].x", "spaced.x" },
        { "_['']", "" },
        { "_", "_" },
        { "$env-1", "$env-1" },
        { "_.a[0]", std::nullopt },
        { "_.a['b\"]", std::nullopt },
        { "_.a[b]", std::nullopt },
        { "_.a.b.", "a.b" },
        { "_.", std::nullopt },
        { "", std::nullopt },
        { "_.a/b", std::nullopt },
    };
    for (const auto& [inner, expected] : cases)
        EXPECT_EQ(Insomnia::variablePath(inner), expected) << inner;
}

TEST(InsomniaTags, OnlyTheSpaceSplitsATagName)
{
    // The input is the text between the marks. With a tab after it, uuid isn't recognised as the
    // tag name, so the result is nullopt.
    EXPECT_EQ(Insomnia::convertTag("uuid"), "{{$randomUUID}}");
    EXPECT_EQ(Insomnia::convertTag("uuid\t'v4'"), std::nullopt);
    EXPECT_EQ(Insomnia::convertTag("now\t'unix'"), std::nullopt);
    // An empty format means the same as none, which is the ISO timestamp.
    EXPECT_EQ(Insomnia::convertTag("now ''"), "{{$isoTimestamp}}");
}

} // namespace
} // namespace vellumbry
