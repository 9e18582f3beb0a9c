/*
 * Resolves {{name}} references in text from the layers of a VariableScope and from dynamic values
 * such as a time, a UUID or a random number. Fixed dynamic sources make results exact where they
 * matter. Unknown references stay in the text as written, and further tests cover layer order,
 * listing of names, sole references and the limit on growth.
 */
#include "building/BuildError.h"
#include "building/Interpolator.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    using Layer = VariableScope::Layer;
    using Names = std::vector<std::string>;

    DynamicValues fixedValues()
    {
        // 1714555800250 ms gives 1714555800 for $timestamp, with the milliseconds dropped, and
        // 09:30:00.250Z for $isoTimestamp.
        return DynamicValues {
            [] { return std::chrono::system_clock::time_point(std::chrono::milliseconds(1714555800250)); },
            [] { return *UUID::parse("0A1B2C3D-4E5F-4A6B-8C7D-8E9FA0B1C2D3"); },
            [] { return std::int64_t { 42 }; },
        };
    }

    Interpolator interpolator(std::vector<Layer> layers)
    {
        return Interpolator(VariableScope { std::move(layers) }, fixedValues());
    }

    TEST(Interpolator, ResolvesReferences)
    {
        // Values may hold references in turn. The value of a refers to itself, so expansion has to
        // be bounded: six rounds each add an x, then the reference is left as it stands.
        const Interpolator resolver = interpolator({
            { { "token", "abc" }, { "$custom", "c" }, { "nested", "<{{token}}>" }, { "a", "x{{a}}" } },
        });
        // Spaces, tabs and no-break spaces around a name are trimmed, but a newline keeps the text
        // from being a reference. Names are case-sensitive, so $RandomInt is not $randomInt.
        const std::pair<std::string, std::string> cases[] = {
            { "{{ token }}", "abc" },
            { "{{\ttoken\u00a0}}", "abc" },
            { "{{token\n}}", "{{token\n}}" },
            { "{{missing}} and {{ missing }}", "{{missing}} and {{ missing }}" },
            { "a {{b", "a {{b" },
            { "{{a{{b}}}}", "{{a{{b}}}}" },
            { "{{}}{{ }}", "{{}}{{ }}" },
            { "[{{nested}}]", "[<abc>]" },
            { "{{a}}", "xxxxxx{{a}}" },
            { "{{$custom}}", "c" },
            { "{{$RandomInt}}", "{{$RandomInt}}" },
            { "{{$randomInt}}/{{$timestamp}}", "42/1714555800" },
            { "{{$isoTimestamp}}", "2024-05-01T09:30:00.250Z" },
            { "{{$randomUUID}}", "0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3" },
        };
        for (const auto& [text, expected] : cases)
            EXPECT_EQ(resolver.resolve(text), expected) << text;
    }

    TEST(Interpolator, AsksTheDynamicSourcesAnewForEachReference)
    {
        int next = 0;
        DynamicValues counting = fixedValues();
        // The counter moves on with every call, so 0 1 shows one call per reference and no reuse
        // of the first answer.
        counting.randomInt = [&] { return std::int64_t { next++ }; };
        const Interpolator resolver(VariableScope {}, counting);
        EXPECT_EQ(resolver.resolve("{{$randomInt}} {{$randomInt}}"), "0 1");
        const Interpolator live(VariableScope {}, DynamicValues::live());
        for (int draw = 0; draw < 50; ++draw) {
            const int value = std::stoi(live.resolve("{{$randomInt}}"));
            EXPECT_TRUE(value >= 0 && value <= 1000) << value;
        }
        EXPECT_NE(live.resolve("{{$guid}}"), live.resolve("{{$guid}}"));
    }

    TEST(Interpolator, FirstLayerHoldingANameWins)
    {
        // The first layer lacks b, so the second gives 2 and the third layer's 3 is not used;
        // flattened() has to agree with lookup().
        const VariableScope scope { { { { "a", "1" } }, { { "a", "2" }, { "b", "2" } }, { { "c", "3" }, { "b", "3" } } } };
        EXPECT_EQ(*scope.lookup("a"), "1");
        EXPECT_EQ(*scope.lookup("b"), "2");
        EXPECT_EQ(scope.lookup("d"), nullptr);
        EXPECT_EQ(scope.flattened(), (Layer { { "a", "1" }, { "b", "2" }, { "c", "3" } }));
    }

    TEST(Interpolator, LayersTakeEnabledNamedVariablesLaterWinning)
    {
        const std::vector<Variable> variables {
            Variable("a", "1"),
            Variable("a", "2"),
            Variable("b", "off", false),
            Variable("", "nameless"),
            Variable("s", "secret text", true, true),
        };
        EXPECT_EQ(VariableScope::values(variables), (Layer { { "a", "2" }, { "s", "secret text" } }));
    }

    TEST(Interpolator, ListsNamesAndUnresolvedNames)
    {
        const Interpolator resolver = interpolator({ { { "b", "{{inner}}" } } });
        EXPECT_EQ(Interpolator::names("{{a}} {{ b }} {{a}} {{}} {{$guid}}"), (Names { "a", "b", "$guid" }));
        // b counts as resolved because it has a value, even though that value holds the unknown
        // {{inner}}; $guid is dynamic, so only a is left.
        EXPECT_EQ(resolver.unresolvedNames("{{a}} {{b}} {{a}} {{$guid}}"), Names { "a" });
        // The list is added to, not replaced: z is there already and isn't repeated, and inner,
        // met only inside the value of b, is not reported.
        std::vector<std::string> collected { "z" };
        EXPECT_EQ(resolver.resolve("{{a}}/{{z}}/{{c}}/{{b}}", collected), "{{a}}/{{z}}/{{c}}/{{inner}}");
        EXPECT_EQ(collected, (Names { "z", "a", "c" }));
    }

    TEST(Interpolator, RecognisesSoleReferences)
    {
        const std::pair<std::string, bool> cases[] = {
            { " {{ token }}\t", true },
            { "{{a}}{{a}}", false },
            { "{{a}} x", false },
            { "{{ }}", false },
            { "Bearer {{t}}", false },
            { "\n{{t}}", false },
            { "{{a{{b}}", false },
        };
        for (const auto& [text, expected] : cases)
            EXPECT_EQ(Interpolator::isSoleReference(text), expected) << text;
    }

    TEST(Interpolator, StopsAnExpansionThatGrowsPastTheCap)
    {
        const std::string chunk(1 << 20, 'x');
        // Each round adds 1 MiB per reference and doubles the references, so six rounds would come
        // to 1+2+4+8+16+32 = 63 MiB. The error names the variable being expanded.
        const Interpolator resolver = interpolator({ { { "big", chunk + "{{big}}{{big}}" } } });
        try {
            resolver.resolve("{{big}}");
            FAIL() << "expected a BuildError";
        } catch (const BuildError& error) {
            EXPECT_EQ(error.kind(), BuildError::Kind::expansionTooLarge);
            EXPECT_EQ(error.payload(), "big");
        }
        const std::string large(20 << 20, 'y');
        // 20 MiB of literal text passes, since no expansion made it grow; the unresolved
        // {{missing}} adds its own 11 characters.
        EXPECT_EQ(resolver.resolve(large + "{{missing}}").size(), large.size() + 11);
    }

}  // namespace
}  // namespace vellumbry
