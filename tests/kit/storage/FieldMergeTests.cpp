#include "storage/FieldMerge.h"

#include "building/SecretScrubber.h"

#include <gtest/gtest.h>

#include <functional>

namespace vellumbry {

void PrintTo(const FieldConflict& conflict, std::ostream* out)
{
    *out << conflict.field << ": " << conflict.mine.value_or("<removed>") << " | " << conflict.file.value_or("<removed>");
}

namespace {

using Side = FieldMerge::Side;
using Rows = std::vector<std::pair<std::string, std::string>>;

// The name and value of each row, in order.
template <class Row> Rows rowsOf(const std::vector<Row>& rows)
{
    Rows pairs;
    for (const Row& row : rows)
        pairs.emplace_back(row.name, row.value);
    return pairs;
}

template <class Row> std::vector<Row> made(const Rows& pairs)
{
    std::vector<Row> rows;
    for (const auto& [name, value] : pairs)
        rows.emplace_back(name, value);
    return rows;
}

APIRequest request(const std::string& method, const std::string& url, const Rows& headers = {})
{
    APIRequest result("Users.yml", "Users", RequestKind::http, method, url);
    result.headers = made<KeyValue>(headers);
    return result;
}

APIEnvironment environment(const std::string& name, const Rows& variables)
{
    return APIEnvironment("Staging.yml", name, std::nullopt, made<Variable>(variables));
}

const APIRequest base = request("GET", "https://api.test/profile", { { "Accept", "json" }, { "X-Team", "core" } });

TEST(FieldMerge, aRequestMergesFieldByFieldAndNamesWhatBothSidesChanged)
{
    struct Case {
        const char* name;
        APIRequest mine;
        APIRequest file;
        std::vector<FieldConflict> conflicts;
        // The result when the user keeps their version, and when they keep the file's.
        std::pair<std::string, Rows> keepingMine;
        std::pair<std::string, Rows> keepingFile;
    };
    const std::vector<Case> cases {
        { "the user typed into the URL, the file changed a header",
            request("GET", "https://api.test/profile/x", { { "Accept", "json" }, { "X-Team", "core" } }),
            request("GET", "https://api.test/profile", { { "Accept", "json" }, { "X-Team", "platform" } }), {},
            { "https://api.test/profile/x", { { "Accept", "json" }, { "X-Team", "platform" } } },
            { "https://api.test/profile/x", { { "Accept", "json" }, { "X-Team", "platform" } } } },
        { "both changed the URL, the file also a header",
            request("GET", "https://api.test/profile/x", { { "Accept", "json" }, { "X-Team", "core" } }),
            request("GET", "https://api.test/v2/profile", { { "Accept", "json" }, { "X-Team", "platform" } }),
            { { "URL", "https://api.test/profile/x", "https://api.test/v2/profile" } },
            { "https://api.test/profile/x", { { "Accept", "json" }, { "X-Team", "platform" } } },
            { "https://api.test/v2/profile", { { "Accept", "json" }, { "X-Team", "platform" } } } },
        { "both changed the URL alike",
            request("GET", "https://api.test/v2/profile", { { "Accept", "json" }, { "X-Team", "core" } }),
            request("GET", "https://api.test/v2/profile", { { "Accept", "json" }, { "X-Team", "core" } }), {},
            { "https://api.test/v2/profile", { { "Accept", "json" }, { "X-Team", "core" } } },
            { "https://api.test/v2/profile", { { "Accept", "json" }, { "X-Team", "core" } } } },
        { "each side added a header: the user's follows the row it follows in the edit",
            request("GET", "https://api.test/profile", { { "Accept", "json" }, { "X-Mine", "1" }, { "X-Team", "core" } }),
            request("GET", "https://api.test/profile", { { "Accept", "json" }, { "X-Team", "core" }, { "X-File", "2" } }),
            {}, { "https://api.test/profile", { { "Accept", "json" }, { "X-Mine", "1" }, { "X-Team", "core" }, { "X-File", "2" } } },
            { "https://api.test/profile", { { "Accept", "json" }, { "X-Mine", "1" }, { "X-Team", "core" }, { "X-File", "2" } } } },
        { "the user removed a header the file left alone; the file removed one the user left alone",
            request("GET", "https://api.test/profile", { { "X-Team", "core" } }),
            request("GET", "https://api.test/profile", { { "Accept", "json" } }), {},
            { "https://api.test/profile", {} }, { "https://api.test/profile", {} } },
        { "the user removed a header the file changed",
            request("GET", "https://api.test/profile", { { "Accept", "json" } }),
            request("GET", "https://api.test/profile", { { "Accept", "json" }, { "X-Team", "platform" } }),
            { { "Header \u201CX-Team\u201D", std::nullopt, "platform" } },
            { "https://api.test/profile", { { "Accept", "json" } } },
            { "https://api.test/profile", { { "Accept", "json" }, { "X-Team", "platform" } } } },
        { "the user reordered the headers, the file added one",
            request("GET", "https://api.test/profile", { { "X-Team", "core" }, { "Accept", "json" } }),
            request("GET", "https://api.test/profile", { { "Accept", "json" }, { "X-Team", "core" }, { "X-File", "2" } }),
            {}, { "https://api.test/profile", { { "X-Team", "core" }, { "X-File", "2" }, { "Accept", "json" } } },
            { "https://api.test/profile", { { "X-Team", "core" }, { "X-File", "2" }, { "Accept", "json" } } } },
        { "a secret-looking header value is not shown",
            request("GET", "https://api.test/profile",
                { { "Accept", "json" }, { "X-Team", "core" }, { "Authorization", "Bearer mine-secret" } }),
            request("GET", "https://api.test/profile",
                { { "Accept", "json" }, { "X-Team", "core" }, { "Authorization", "Bearer {{token}}" } }),
            { { "Header \u201CAuthorization\u201D", "a secret value", "Bearer {{token}}" } },
            { "https://api.test/profile",
                { { "Accept", "json" }, { "X-Team", "core" }, { "Authorization", "Bearer mine-secret" } } },
            { "https://api.test/profile",
                { { "Accept", "json" }, { "X-Team", "core" }, { "Authorization", "Bearer {{token}}" } } } },
    };
    const FieldMerge::Hides literalAuthorization = [](std::string_view name, std::string_view value) {
        return name == "Authorization" && value.find("{{") == std::string_view::npos;
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FieldMerge keepingMine(Side::mine, literalAuthorization);
        const APIRequest mine = keepingMine.request(base, test.mine, test.file);
        EXPECT_EQ(keepingMine.conflicts(), test.conflicts);
        EXPECT_EQ(mine.url, test.keepingMine.first);
        EXPECT_EQ(rowsOf(mine.headers), test.keepingMine.second);

        FieldMerge keepingFile(Side::file, literalAuthorization);
        const APIRequest file = keepingFile.request(base, test.mine, test.file);
        EXPECT_EQ(keepingFile.conflicts(), test.conflicts);
        EXPECT_EQ(file.url, test.keepingFile.first);
        EXPECT_EQ(rowsOf(file.headers), test.keepingFile.second);
    }
}

// Rows are paired by what they are: the row the user's editor kept (its id), an equal row, then
// the next row of the same name (a header's in any case); never by their place among rows that
// share a name.
TEST(FieldMerge, rowsThatShareANameOrDifferInCaseAreKnownByWhatTheyAre)
{
    struct Case {
        const char* name;
        Rows base;
        std::function<void(std::vector<KeyValue>&)> edit; // the user's, in the editor
        Rows file;
        Rows merged; // whichever side is kept on a conflict, where there is none
        std::vector<FieldConflict> conflicts;
    };
    const std::vector<Case> cases {
        { "the user deleted the first Accept, the file edited the second",
            { { "Accept", "json" }, { "Accept", "xml" } },
            [](std::vector<KeyValue>& rows) { rows.erase(rows.begin()); },
            { { "Accept", "json" }, { "Accept", "text/xml" } }, { { "Accept", "text/xml" } }, {} },
        { "the user edited the second Accept, the file deleted the first",
            { { "Accept", "json" }, { "Accept", "xml" } }, [](std::vector<KeyValue>& rows) { rows[1].value = "html"; },
            { { "Accept", "xml" } }, { { "Accept", "html" } }, {} },
        { "both edited the second Accept", { { "Accept", "json" }, { "Accept", "xml" } },
            [](std::vector<KeyValue>& rows) { rows[1].value = "mine"; },
            { { "Accept", "json" }, { "Accept", "theirs" } }, {},
            { { "Header \u201CAccept\u201D (2nd)", "mine", "theirs" } } },
        { "the user renamed a header in case, the file changed its value",
            { { "accept", "json" }, { "X-Team", "core" } },
            [](std::vector<KeyValue>& rows) { rows[0].name = "Accept"; }, { { "accept", "xml" }, { "X-Team", "core" } },
            { { "Accept", "xml" }, { "X-Team", "core" } }, {} },
        { "the file renamed a header in case, the user added one", { { "accept", "json" } },
            [](std::vector<KeyValue>& rows) { rows.emplace_back("X-Mine", "1"); }, { { "Accept", "json" } },
            { { "Accept", "json" }, { "X-Mine", "1" } }, {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const APIRequest start = request("GET", "https://api.test/profile", test.base);
        APIRequest mine = start;
        test.edit(mine.headers);
        const APIRequest file = request("GET", "https://api.test/profile", test.file);
        for (const Side side : { Side::mine, Side::file }) {
            FieldMerge merge(side);
            const APIRequest merged = merge.request(start, mine, file);
            EXPECT_EQ(merge.conflicts(), test.conflicts);
            if (test.conflicts.empty()) {
                EXPECT_EQ(rowsOf(merged.headers), test.merged);
            }
        }
    }
}

TEST(FieldMerge, theMergeStartsFromTheFileAndKeepsTheRowsTheUserHas)
{
    APIRequest file = request("GET", "https://api.test/profile", { { "Accept", "json" }, { "X-Team", "platform" } });
    file.source = Tree::object({ { "meta", Tree::string("the teammate's") } });
    APIRequest mine = base;
    mine.method = "PUT";
    mine.scripts.tests = "test('ok', () => {});";
    FieldMerge merge(Side::mine);
    const APIRequest merged = merge.request(base, mine, file);

    EXPECT_TRUE(merge.conflicts().empty());
    EXPECT_EQ(merged.method, "PUT");
    EXPECT_EQ(rowsOf(merged.headers), (Rows { { "Accept", "json" }, { "X-Team", "platform" } }));
    EXPECT_EQ(merged.scripts.tests, "test('ok', () => {});");
    EXPECT_EQ(merged.source, file.source);
    ASSERT_EQ(merged.headers.size(), 2u);
    EXPECT_EQ(merged.headers[0].id, mine.headers[0].id);
    EXPECT_EQ(merged.headers[1].id, mine.headers[1].id);
}

TEST(FieldMerge, fieldsOfOtherKindsAreNamedWithoutTheirSecrets)
{
    APIRequest mine = base;
    APIRequest file = base;
    mine.auth = Auth::bearer("typed-token");
    file.auth = Auth::basic("ci", "password");
    mine.body = Body::json("{\"page\": 2}");
    file.body = Body::json("{\"page\": 3}");
    mine.settings.timeout = 5000;
    file.settings.timeout = 30000;
    mine.settings.followRedirects = false;
    mine.params = { Param("page", "2") };
    file.params = { Param("page", "3", Param::Kind::query, false) };
    FieldMerge merge(Side::file);
    const APIRequest merged = merge.request(base, mine, file);

    const std::vector<FieldConflict> expected {
        { "Parameter \u201Cpage\u201D", "2", "3 (off)" },
        { "Body", "{\"page\": 2}", "{\"page\": 3}" },
        { "Auth", "Bearer Token", "Basic Auth as ci" },
        { "Time-out", "5000 ms", "30000 ms" },
    };
    EXPECT_EQ(merge.conflicts(), expected);
    EXPECT_EQ(merged.auth, file.auth);
    EXPECT_FALSE(merged.settings.followRedirects);
}

// With the app's rule for what is secret, a question names every secret a value holds "a secret
// value": credential headers whatever their scheme, secret query values inside a URL and in the
// rows, a password before the host, secret-looking variables; other values show as they are.
TEST(FieldMerge, aQuestionNamesEverySecretItWouldShowASecretValue)
{
    APIRequest mine = base;
    APIRequest file = base;
    mine.url = "https://api.test/orders?token=sk-MINE-SECRET-111&page=2";
    file.url = "https://api.test/v2/orders?token=sk-THEIRS-SECRET-999&page=2";
    mine.headers = { KeyValue("Authorization", "Bearer sk-MINE-HDR-222"), KeyValue("Cookie", "sid=MINE-COOKIE") };
    file.headers = { KeyValue("Authorization", "Bearer sk-THEIRS-HDR-999"), KeyValue("Cookie", "sid=THEIRS-COOKIE") };
    mine.params = { Param("code", "MINE-CODE"), Param("page", "2") };
    file.params = { Param("code", "THEIRS-CODE"), Param("page", "3") };
    mine.variables = { Variable("clientSecret", "MINE-VAR"), Variable("region", "eu") };
    file.variables = { Variable("clientSecret", "{{theirs}}"), Variable("region", "us") };
    APIRequest withPassword = base;
    withPassword.url = "https://ci:MINE-PASS@api.test/profile";

    FieldMerge merge(Side::file, SecretScrubber::isSecretValue);
    merge.request(base, mine, file);
    const std::vector<FieldConflict> expected {
        { "URL", "https://api.test/orders?token=(a secret value)&page=2",
            "https://api.test/v2/orders?token=(a secret value)&page=2" },
        { "Parameter \u201Ccode\u201D", "a secret value", "a secret value" },
        { "Parameter \u201Cpage\u201D", "2", "3" },
        { "Header \u201CAuthorization\u201D", "a secret value", "a secret value" },
        { "Header \u201CCookie\u201D", "a secret value", "a secret value" },
        { "Variable \u201CclientSecret\u201D", "a secret value", "{{theirs}}" },
        { "Variable \u201Cregion\u201D", "eu", "us" },
    };
    EXPECT_EQ(merge.conflicts(), expected);

    FieldMerge password(Side::file, SecretScrubber::isSecretValue);
    password.request(base, withPassword, file);
    ASSERT_FALSE(password.conflicts().empty());
    EXPECT_EQ(password.conflicts().front().mine, "https://ci:(a secret value)@api.test/profile");
}

// One kind of auth on both sides merges field by field: a token both changed is named "Token",
// never shown; a password the user changed and a username the file changed are both kept; what the
// user alone changed is listed, for a question to name what giving the edit up gives up.
TEST(FieldMerge, anAuthOfOneKindMergesFieldByFieldAndNamesTheSecretField)
{
    struct Case {
        const char* name;
        Auth base;
        Auth mine;
        Auth file;
        Auth merged;
        std::vector<FieldConflict> conflicts;
        std::vector<FieldConflict> editedAlone;
    };
    const std::vector<Case> cases {
        { "both changed the token", Auth::bearer("{{token2}}"), Auth::bearer("MINE-TYPED-2"),
            Auth::bearer("{{teamToken}}"), Auth::bearer("{{teamToken}}"),
            { { "Token", "a secret value", "{{teamToken}}" } }, {} },
        { "the user changed the password, the file the username", Auth::basic("ada", "{{password}}"),
            Auth::basic("ada", "MINE-PW"), Auth::basic("ci", "{{password}}"), Auth::basic("ci", "MINE-PW"), {},
            { { "Password", "a secret value", "{{password}}" } } },
        { "the user typed a token, the file took another kind", Auth::bearer("{{token}}"), Auth::bearer("MINE"),
            Auth::basic("ci", "{{password}}"), Auth::basic("ci", "{{password}}"),
            { { "Auth", "Bearer Token", "Basic Auth as ci" } }, {} },
        { "the user alone took a token", Auth::inherit(), Auth::bearer("MINE"), Auth::inherit(), Auth::bearer("MINE"),
            {}, { { "Auth", "Bearer Token", "Inherit" }, { "Token", "a secret value", "" } } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        APIRequest before = base;
        APIRequest mine = base;
        APIRequest file = base;
        before.auth = test.base;
        mine.auth = test.mine;
        file.auth = test.file;
        FieldMerge merge(Side::file, SecretScrubber::isSecretValue);
        EXPECT_EQ(merge.request(before, mine, file).auth, test.merged);
        EXPECT_EQ(merge.conflicts(), test.conflicts);
        EXPECT_EQ(merge.editedAlone(), test.editedAlone);
    }
}

TEST(FieldMerge, anEnvironmentMergesByVariableName)
{
    const APIEnvironment start = environment("Staging", { { "baseUrl", "https://staging.test" }, { "user", "ci" } });
    struct Case {
        const char* name;
        APIEnvironment mine;
        APIEnvironment file;
        Side side;
        std::string mergedName;
        Rows merged;
        std::vector<FieldConflict> conflicts;
    };
    const std::vector<Case> cases {
        { "the user changed a value, a teammate added a variable",
            environment("Staging", { { "baseUrl", "https://staging.test/v2" }, { "user", "ci" } }),
            environment("Staging", { { "baseUrl", "https://staging.test" }, { "user", "ci" }, { "region", "eu" } }),
            Side::file, "Staging", { { "baseUrl", "https://staging.test/v2" }, { "user", "ci" }, { "region", "eu" } },
            {} },
        { "the user renamed the environment, a teammate removed a variable",
            environment("Stage", { { "baseUrl", "https://staging.test" }, { "user", "ci" } }),
            environment("Staging", { { "baseUrl", "https://staging.test" } }), Side::file, "Stage",
            { { "baseUrl", "https://staging.test" } }, {} },
        { "both changed one value, the user's kept",
            environment("Staging", { { "baseUrl", "https://mine.test" }, { "user", "ci" } }),
            environment("Staging", { { "baseUrl", "https://theirs.test" }, { "user", "ci" }, { "region", "eu" } }),
            Side::mine, "Staging", { { "baseUrl", "https://mine.test" }, { "user", "ci" }, { "region", "eu" } },
            { { "Variable \u201CbaseUrl\u201D", "https://mine.test", "https://theirs.test" } } },
        { "both changed one value, the file's kept",
            environment("Staging", { { "baseUrl", "https://mine.test" }, { "user", "ci" } }),
            environment("Staging", { { "baseUrl", "https://theirs.test" }, { "user", "ci" }, { "region", "eu" } }),
            Side::file, "Staging", { { "baseUrl", "https://theirs.test" }, { "user", "ci" }, { "region", "eu" } },
            { { "Variable \u201CbaseUrl\u201D", "https://mine.test", "https://theirs.test" } } },
        { "the base a continued edit stands on: the user's fields stay as they were read",
            environment("Staging", { { "baseUrl", "https://mine.test" }, { "user", "ci" } }),
            environment("Prod", { { "baseUrl", "https://theirs.test" }, { "user", "cd" } }), Side::base, "Prod",
            { { "baseUrl", "https://staging.test" }, { "user", "cd" } }, {} },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        FieldMerge merge(test.side);
        const APIEnvironment merged = merge.environment(start, test.mine, test.file);
        EXPECT_EQ(merged.name, test.mergedName);
        EXPECT_EQ(rowsOf(merged.variables), test.merged);
        EXPECT_EQ(merge.conflicts(), test.conflicts);
    }
}

TEST(FieldMerge, settingsMergeTheirRowsAuthScriptsAndDocs)
{
    RequestDefaults start;
    start.headers = { KeyValue("X-Team", "core") };
    start.scripts.beforeRequest = "req.setHeader('X-Trace', '1');";
    RequestDefaults mine = start;
    mine.headers.emplace_back("X-Mine", "1");
    mine.auth = Auth::bearer("{{token}}");
    RequestDefaults file = start;
    file.scripts.beforeRequest = "req.setHeader('X-Trace', '2');";
    file.auth = Auth::apikey("X-Key", "{{key}}", Auth::Placement::header);
    FieldMerge merge(Side::file);
    const RequestDefaults merged = merge.defaults(start, mine, file);
    const std::string docs = merge.text("Docs", "# API", "# API\nmine", "# The API");

    ASSERT_EQ(merged.headers.size(), 2u);
    EXPECT_EQ(merged.headers[1].name, "X-Mine");
    EXPECT_EQ(merged.scripts.beforeRequest, "req.setHeader('X-Trace', '2');");
    EXPECT_EQ(merged.auth, file.auth);
    EXPECT_EQ(docs, "# The API");
    const std::vector<FieldConflict> expected {
        { "Auth", "Bearer Token", "API Key X-Key in the header" },
        { "Docs", "# API\nmine", "# The API" },
    };
    EXPECT_EQ(merge.conflicts(), expected);
}

} // namespace
} // namespace vellumbry
