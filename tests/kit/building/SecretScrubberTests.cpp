#include "building/MemorySecretStore.h"
#include "building/SecretScrubber.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    using Values = SecretScrubber::Values;
    using Names = SecretScrubber::Names;

    APIRequest request(std::string id = "r.yml")
    {
        return APIRequest(std::move(id), "r", RequestKind::http, "GET", "https://h");
    }

    APIRequest withHeader(std::string name, std::string value)
    {
        APIRequest own = request();
        own.headers = { KeyValue(std::move(name), std::move(value)) };
        return own;
    }

    TEST(SecretScrubber, ClassifiesNamesAndValues)
    {
        for (const auto& [name, secret] : std::vector<std::pair<std::string, bool>> { { "API_KEY", true },
                 { "X-Session-Id", true }, { "client-SECRET", true }, { "Authorization", false },
                 { "passphrase", false }, { "page", false } })
            EXPECT_EQ(SecretScrubber::looksSecret(name), secret) << name;
        for (const auto& [value, literal] : std::vector<std::pair<std::string, bool>> { { "abc", true },
                 { " \t\n", false }, { "", false }, { "Bearer {{t}}", false }, { "a}}b", false }, { "{x}", true } })
            EXPECT_EQ(SecretScrubber::isLiteral(value), literal) << value;
        for (const auto& [name, camel] : std::vector<std::pair<std::string, std::string>> { { "X-API-Key", "xApiKey" },
                 { "GITHUB_TOKEN", "githubToken" }, { "Authorization", "authorization" }, { "--", "secret" },
                 { "x-éclair-key", "xÉclairKey" } })
            EXPECT_EQ(SecretScrubber::camelCaseName(name), camel) << name;
    }

    TEST(SecretScrubber, RewritesCredentialHeaders)
    {
        const struct {
            std::string name;
            std::string value;
            std::string expected;
            Values moved;
        } cases[] = {
            { "authorization", "bearer   abc ", "Bearer {{token}}", { { "token", "abc" } } },
            { "Authorization", "Basic dXNlcjpwYXNz", "Basic {{basicCredentials}}",
                { { "basicCredentials", "dXNlcjpwYXNz" } } },
            { "Authorization", "Token t1", "Token {{token}}", { { "token", "t1" } } },
            { "Authorization", " Bearer abc", "{{authorization}}", { { "authorization", " Bearer abc" } } },
            { "Authorization", "Bearer", "Bearer", {} },
            { "Authorization", " basic ", " basic ", {} },
            { "Authorization", "   ", "   ", {} },
            { "Cookie", "sid=1", "{{cookie}}", { { "cookie", "sid=1" } } },
            { "X-API-Key", "k", "{{xApiKey}}", { { "xApiKey", "k" } } },
            // Headers with secret-looking names are moved too: the rule that keeps them from
            // following a redirect elsewhere and masks them in the history.
            { "X-Secret-Token", "k", "{{xSecretToken}}", { { "xSecretToken", "k" } } },
            { "X-Client-Secret", "c", "{{xClientSecret}}", { { "xClientSecret", "c" } } },
            { "X-Goog-Api-Key", "Bearer g", "Bearer {{token}}", { { "token", "g" } } },
            { "X-Request-Id", "7", "7", {} },
            { "X-API-Key", "{{key}}", "{{key}}", {} },
        };
        for (const auto& c : cases) {
            APIRequest own = withHeader(c.name, c.value);
            EXPECT_EQ(SecretScrubber::scrub(own, {}, std::nullopt, {}), c.moved) << c.value;
            EXPECT_EQ(own.headers[0].value, c.expected) << c.value;
        }
    }

    TEST(SecretScrubber, RewritesAuthVariablesAndServerEnvironment)
    {
        APIRequest own = withHeader("Authorization", "Bearer abc");
        own.auth = Auth::bearer("abc");
        own.variables = { Variable("apiToken", "lit"), Variable("sessionToken", "{{held}}"), Variable("page", "2") };
        own.mcp.env = { KeyValue("GITHUB_TOKEN", "ghp"), KeyValue("HOME", "/h") };
        const Values moved = SecretScrubber::scrub(own, {}, std::nullopt, {});
        EXPECT_EQ(moved, (Values { { "apiTokenValue", "lit" }, { "githubToken", "ghp" }, { "token", "abc" } }));
        EXPECT_EQ(own.auth.token, "{{token}}");
        EXPECT_EQ(own.headers[0].value, "Bearer {{token}}");
        EXPECT_EQ(own.variables[0].value, "{{apiTokenValue}}");
        EXPECT_FALSE(own.variables[0].secret);
        EXPECT_EQ(own.variables[1].value, "{{held}}");
        EXPECT_EQ(own.mcp.env[0].value, "{{githubToken}}");
        EXPECT_EQ(own.mcp.env[1].value, "/h");

        // Flagged secret by an importer: the writer would drop the value of a secret variable,
        // so the reference it gets in its place is written as a plain value.
        APIRequest flagged = request();
        flagged.variables = { Variable("ordersKey", "ok-1", true, true), Variable("held", "{{ordersKey}}", true, true) };
        EXPECT_EQ(SecretScrubber::scrub(flagged, {}, std::nullopt, {}), (Values { { "ordersKeyValue", "ok-1" } }));
        EXPECT_EQ(flagged.variables[0].value, "{{ordersKeyValue}}");
        EXPECT_FALSE(flagged.variables[0].secret);
        EXPECT_EQ(flagged.variables[1].value, "{{ordersKey}}");
        EXPECT_TRUE(flagged.variables[1].secret);

        const struct {
            Auth auth;
            Auth expected;
        } auths[] = {
            { Auth::basic("u", "{{pw}}"), Auth::basic("u", "{{pw}}") },
            { Auth::basic("u", "pw"), Auth::basic("u", "{{password}}") },
            { Auth::apikey("X-Key", "v", Auth::Placement::query), Auth::apikey("X-Key", "{{apiKey}}", Auth::Placement::query) },
            { [] { Auth none = Auth::none(); none.token = "left"; return none; }(),
                [] { Auth none = Auth::none(); none.token = "left"; return none; }() },
        };
        for (const auto& c : auths) {
            APIRequest authed = request();
            authed.auth = c.auth;
            SecretScrubber::scrub(authed, {}, std::nullopt, {});
            EXPECT_EQ(authed.auth, c.expected);
        }
    }

    TEST(SecretScrubber, ChoosesNamesAgainstStoredAndMovedValues)
    {
        APIRequest other = request();
        other.auth = Auth::bearer("new");
        EXPECT_EQ(SecretScrubber::scrub(other, { { "token", "old" } }, std::nullopt, {}), (Values { { "token2", "new" } }));
        EXPECT_EQ(other.auth.token, "{{token2}}");

        // Another request refers to {{token}} with nothing stored: the new value takes another name.
        APIRequest saved = request();
        saved.auth = Auth::bearer("new");
        EXPECT_EQ(SecretScrubber::scrub(saved, {}, std::nullopt, { "token" }), (Values { { "token2", "new" } }));

        APIRequest same = request();
        same.auth = Auth::bearer("stored");
        EXPECT_TRUE(SecretScrubber::scrub(same, { { "apiToken", "stored" } }, std::nullopt, {}).empty());
        EXPECT_EQ(same.auth.token, "{{apiToken}}");

        APIRequest first = request("a.yml");
        first.auth = Auth::bearer("one");
        APIRequest second = request("b.yml");
        second.auth = Auth::bearer("two");
        APICollection collection("c", { CollectionItem(first), CollectionItem(second) });
        const SecretScrubber::Result result = SecretScrubber::scrub(collection, {});
        EXPECT_EQ(result.collection, (Values { { "token", "one" }, { "token2", "two" } }));
        EXPECT_TRUE(result.environments.empty());
        EXPECT_EQ(result.movedCount(), 2u);
        EXPECT_EQ(collection.allRequests()[1]->auth.token, "{{token2}}");
    }

    TEST(SecretScrubber, ACollectionPassTakesNoNameTheCollectionAlreadyGivesAMeaning)
    {
        // {{password}} names nothing stored, and xApiKey is a variable of an environment: a
        // moved value under either name would reach requests that never held it.
        APIRequest literal = request("a.yml");
        literal.auth = Auth::basic("ada", "pw-1");
        literal.headers = { KeyValue("X-Api-Key", "key-1") };
        APIRequest referencing = request("b.yml");
        referencing.auth = Auth::basic("ada", "{{password}}");
        Variable variable;
        variable.name = "xApiKey";
        variable.value = "plain";
        APICollection collection("c", { CollectionItem(literal), CollectionItem(referencing) },
            { APIEnvironment("e.yml", "e", std::nullopt, { variable }) });
        const SecretScrubber::Result result = SecretScrubber::scrub(collection, {});
        EXPECT_EQ(result.collection, (Values { { "password2", "pw-1" }, { "xApiKey2", "key-1" } }));
        EXPECT_EQ(collection.allRequests()[0]->auth.password, "{{password2}}");
        EXPECT_EQ(collection.allRequests()[1]->auth.password, "{{password}}");
    }

    // One request saved on its own: a name a variable has in any scope (an environment's apiKey,
    // a request's token) is a layer above the stored secrets, so a reference under it would send
    // that variable's value. Neither a new name, nor a kept one, nor one the store holds the
    // value under may be such a name; the collection's variable names are all of them.
    TEST(SecretScrubber, ASavedRequestTakesNoNameAVariableHas)
    {
        Variable environmentKey("apiKey", "", true, true);
        Variable requestToken("token", "plain");
        APIRequest other = request("b.yml");
        other.variables = { requestToken };
        APICollection collection("c", { CollectionItem(request("a.yml")), CollectionItem(other) },
            { APIEnvironment("Dev.yml", "Dev", std::nullopt, { environmentKey }) });
        const Names shadowed = SecretScrubber::variableNames(collection);
        EXPECT_EQ(shadowed, (Names { "apiKey", "token" }));

        APIRequest typed = request("a.yml");
        typed.url = "https://h/echo?api_key=typed-999";
        typed.auth = Auth::bearer("typed-tok");
        EXPECT_EQ(SecretScrubber::scrub(typed, {}, std::nullopt, {}, shadowed),
            (Values { { "apiKey2", "typed-999" }, { "token2", "typed-tok" } }));
        EXPECT_EQ(typed.url, "https://h/echo?api_key={{apiKey2}}");
        EXPECT_EQ(typed.auth.token, "{{token2}}");

        // The store holds the token under the shadowed name already, and the last save kept it.
        APIRequest baseline = request("a.yml");
        baseline.auth = Auth::bearer("{{token}}");
        APIRequest again = baseline;
        again.auth.token = "typed-tok";
        EXPECT_EQ(SecretScrubber::scrub(again, { { "token", "typed-tok" } }, baseline, {}, shadowed),
            (Values { { "token2", "typed-tok" } }));
        EXPECT_EQ(again.auth.token, "{{token2}}");
    }

    TEST(SecretScrubber, KeepsTheNameOfAReplacedSecret)
    {
        APIRequest baseline = request();
        baseline.auth = Auth::bearer("{{token}}");
        const Values existing { { "token", "old" } };

        APIRequest edited = baseline;
        edited.auth.token = "new";
        EXPECT_EQ(SecretScrubber::scrub(edited, existing, baseline, {}), (Values { { "token", "new" } }));
        EXPECT_EQ(edited.auth.token, "{{token}}");

        APIRequest shared = baseline;
        shared.auth.token = "new";
        EXPECT_EQ(SecretScrubber::scrub(shared, existing, baseline, { "token" }), (Values { { "token2", "new" } }));

        RequestDefaults defaultsBaseline;
        defaultsBaseline.headers = { KeyValue("Authorization", "Bearer Token {{token}}") };
        RequestDefaults defaults = defaultsBaseline;
        defaults.headers[0].value = "Bearer fresh";
        EXPECT_EQ(SecretScrubber::scrub(defaults, existing, defaultsBaseline, {}), (Values { { "token", "fresh" } }));
    }

    // The password of the URL's user part is a secret wherever it is typed: a save names it, keeps
    // the name it had, and the history masks it; a reference, a user without a password and a
    // colon after the host stay.
    TEST(SecretScrubber, MovesAPasswordTypedIntoTheURL)
    {
        APIRequest own = request();
        own.url = "http://alice:PW-URL-555@127.0.0.1:18501/users?page=2";
        EXPECT_EQ(SecretScrubber::scrub(own, {}, std::nullopt, {}), (Values { { "password", "PW-URL-555" } }));
        EXPECT_EQ(own.url, "http://alice:{{password}}@127.0.0.1:18501/users?page=2");

        APIRequest baseline = request();
        baseline.url = "http://alice:{{urlPassword}}@127.0.0.1/users";
        APIRequest retyped = baseline;
        retyped.url = "http://alice:new-pw@127.0.0.1/users";
        EXPECT_EQ(SecretScrubber::scrub(retyped, { { "urlPassword", "old-pw" } }, baseline, {}),
            (Values { { "urlPassword", "new-pw" } }));
        EXPECT_EQ(retyped.url, baseline.url);

        APIRequest typed = request();
        typed.url = "http://alice:PW-URL-555@127.0.0.1/users";
        EXPECT_EQ(SecretScrubber::maskedForHistory(typed).url,
            "http://alice:" + std::string(SecretScrubber::mask) + "@127.0.0.1/users");

        for (const char* url :
            { "http://alice:{{pw}}@127.0.0.1/", "http://alice@127.0.0.1/", "http://127.0.0.1/a:b@c" }) {
            APIRequest kept = request();
            kept.url = url;
            EXPECT_TRUE(SecretScrubber::scrub(kept, {}, std::nullopt, {}).empty()) << url;
            EXPECT_EQ(kept.url, url);
            EXPECT_EQ(SecretScrubber::maskedForHistory(kept).url, url);
        }
    }

    TEST(SecretScrubber, MovesEnvironmentSecrets)
    {
        APIEnvironment environment("dev.yml", "Dev", std::nullopt,
            { Variable("ref", "{{x}}", true, true), Variable("password", "p1"), Variable("password", "p2", false),
                Variable("emptySecret", "", true, true), Variable("page", "1"), Variable("", "orphan", true, true) });
        environment.variables[1].raw = Tree::string("raw");
        EXPECT_EQ(SecretScrubber::scrub(environment), (Values { { "password", "p2" }, { "ref", "{{x}}" } }));
        for (const std::size_t index : { 0, 1, 2 }) {
            EXPECT_TRUE(environment.variables[index].secret);
            EXPECT_EQ(environment.variables[index].value, "");
        }
        EXPECT_FALSE(environment.variables[1].raw);
        EXPECT_EQ(environment.variables[4].value, "1");
        EXPECT_EQ(environment.variables[5].value, "orphan");
    }

    TEST(SecretScrubber, ListsReferencedNamesOutsideThePartBeingSaved)
    {
        APIRequest saved = request("saved.yml");
        saved.url = "{{own}}";
        APIRequest other = request("other.yml");
        other.url = "https://{{ host }}/{{}}";
        other.params = { Param("q", "{{param}}", Param::Kind::query, false) };
        other.mcp.args = { "--key={{arg}}" };
        other.scripts.beforeRequest = "{{script}}";
        APIFolder folder("f", "f", { CollectionItem(other) });
        folder.defaults.auth = Auth::basic("{{user}}", "");
        APICollection collection("c", { CollectionItem(saved), CollectionItem(folder) },
            { APIEnvironment("e.yml", "E", std::nullopt, { Variable("v", "{{envRef}}") }) });
        collection.defaults.headers = { KeyValue("X", "{{root}}") };

        EXPECT_EQ(SecretScrubber::referencedNames(collection, SecretScrubber::Part::request("saved.yml")),
            (Names { "arg", "envRef", "host", "param", "root", "user" }));
        EXPECT_EQ(SecretScrubber::referencedNames(collection, SecretScrubber::Part::folder("f")),
            (Names { "arg", "envRef", "host", "own", "param", "root" }));
        EXPECT_EQ(SecretScrubber::referencedNames(collection, SecretScrubber::Part::collection()),
            (Names { "arg", "envRef", "host", "own", "param", "user" }));
    }

    // A store that refuses the names it is given, as a full or unreachable keyring would.
    class RefusingStore final : public SecretStore {
    public:
        explicit RefusingStore(Names refused) : refused_(std::move(refused)) { }
        std::optional<std::string> get(const std::string& name, const std::string& scope) const override
        {
            return inner.get(name, scope);
        }
        void set(const std::optional<std::string>& value, const std::string& name, const std::string& scope) override
        {
            if (refused_.contains(name))
                throw SecretStoreError(SecretStoreError::Kind::unavailable, "The keyring isn’t available.");
            inner.set(value, name, scope);
        }
        std::vector<std::string> names(const std::string& scope) const override { return inner.names(scope); }

        MemorySecretStore inner;

    private:
        Names refused_;
    };

    TEST(SecretScrubber, CommitKeepsTheLiteralsItCouldNotStore)
    {
        APIRequest original = withHeader("Authorization", "Bearer abc");
        original.auth = Auth::bearer("abc");
        original.headers.push_back(KeyValue("X-API-Key", "k"));
        APIRequest rewritten = original;
        const Values moved = SecretScrubber::scrub(rewritten, {}, std::nullopt, {});

        RefusingStore store({ "token" });
        const auto report = SecretScrubber::commit(store, "S", moved, rewritten, original);
        EXPECT_FALSE(report.succeeded());
        ASSERT_EQ(report.failed.size(), 1u);
        EXPECT_EQ(report.failed[0].name, "token");
        EXPECT_EQ(report.failed[0].message, "The keyring isn’t available.");
        EXPECT_EQ(report.stored, std::vector<std::string> { "xApiKey" });
        EXPECT_EQ(rewritten.auth.token, "abc");
        EXPECT_EQ(rewritten.headers[0].value, "Bearer abc");
        EXPECT_EQ(rewritten.headers[1].value, "{{xApiKey}}");
        EXPECT_EQ(store.get("xApiKey", "S"), "k");

        APIRequest clean = original;
        const Values cleanMoved = SecretScrubber::scrub(clean, {}, std::nullopt, {});
        MemorySecretStore memory;
        EXPECT_TRUE(SecretScrubber::commit(memory, "S", cleanMoved, clean, original).succeeded());
        EXPECT_EQ(clean.auth.token, "{{token}}");
        EXPECT_EQ(memory.values("S"), cleanMoved);
    }

    TEST(SecretScrubber, CollectionCommitKeepsEnvironmentValuesItCouldNotStore)
    {
        APIRequest own = request();
        own.auth = Auth::bearer("abc");
        const APICollection original("c", { CollectionItem(own) },
            { APIEnvironment("dev.yml", "Dev", std::nullopt, { Variable("password", "p"), Variable("apiKey", "k") }) });
        APICollection rewritten = original;
        const SecretScrubber::Result result = SecretScrubber::scrub(rewritten, {});

        RefusingStore store({ "password", "token" });
        const auto report = SecretScrubber::commit(store, "S", result, rewritten, original);
        EXPECT_EQ(report.failedNames("S"), Names { "token" });
        EXPECT_EQ(report.failedNames("S/environments/Dev"), Names { "password" });
        EXPECT_EQ(rewritten.allRequests()[0]->auth.token, "abc");
        const auto& variables = rewritten.environments[0].variables;
        EXPECT_EQ(variables[0], Variable("password", "p"));
        EXPECT_EQ(variables[1], Variable("apiKey", "", true, true));
        EXPECT_EQ(store.get("apiKey", "S/environments/Dev"), "k");
    }

}  // namespace
}  // namespace vellumbry
