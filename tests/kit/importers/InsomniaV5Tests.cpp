/*
 * Covers the v5 format, in which the file's type line gives its kind and requests, folders and
 * environments are nested instead of linked by id. The tests feed small YAML texts to the general
 * importer and compare the items, the environments and the exact list of problems. They also pin
 * which kinds are refused, how items are told apart as folders, sockets or gRPC calls, and how
 * sort keys are read. Two helpers of the importer, sortedBySortKey and jarCookieCount, are called
 * directly for odd input.
 */
#include "importers/Insomnia.h"
#include "importers/InsomniaV5.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// Looks at one level only, so the contents of a folder need a call of their own.
std::vector<std::string> names(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> out;
    for (const CollectionItem& item : items)
        out.push_back(item.name());
    return out;
}

// Goes through importData, so each text needs a type line that the importer recognises.
APICollection importYAML(std::string_view yaml)
{
    return Insomnia::importData(yaml);
}

// Catches only ImportError. Broken YAML would escape as an exception and fail the test, so it
// can't pass for a refusal.
std::string importMessage(std::string_view yaml)
{
    try {
        importYAML(yaml);
    } catch (const Insomnia::ImportError& error) {
        return error.what();
    }
    return "no error";
}

TEST(InsomniaV5, KindsWithoutRequestsAreRefused)
{
    // The message names the part of the type before the version.
    const auto refused = [](const std::string& kind) {
        return "This Insomnia file (" + kind + ") has no requests to import. Export the collection itself.";
    };
    // The mock kind is refused even though this file has a collection with an item in it.
    EXPECT_EQ(importMessage("type: mock.insomnia.rest/5.0\ncollection: [{name: r}]"), refused("mock.insomnia.rest"));
    EXPECT_EQ(importMessage("type: spec.insomnia.rest/5.0\nspec: {contents: {}}"), refused("spec.insomnia.rest"));
    // A spec without a collection and an environment file without environments are refused. The
    // next test shows both kinds being imported once they have that content.
    EXPECT_EQ(
        importMessage("type: environment.insomnia.rest/5.0\ncollection: []"), refused("environment.insomnia.rest"));
    // The kind is compared with case, so a capital C makes it an unknown one.
    EXPECT_EQ(importMessage("type: Collection.insomnia.rest/5.0"), refused("Collection.insomnia.rest"));
    EXPECT_EQ(importMessage("type: workspace.insomnia.rest/5.0\nenvironments: {}"), refused("workspace.insomnia.rest"));
    // Extra slashes don't change the kind that is read.
    EXPECT_EQ(importMessage("type: /collection.insomnia.rest//5.0"), "no error");
    EXPECT_EQ(Insomnia::ImportError::unknownType("a"), Insomnia::ImportError::unknownType("a"));
    EXPECT_NE(Insomnia::ImportError::unknownType("a"), Insomnia::ImportError::unknownType("b"));

    // An empty collection is no error, unlike a kind that is refused, and a file without a name
    // gets the default.
    const APICollection empty = importYAML("type: collection.insomnia.rest/5.0\ncollection: []");
    EXPECT_EQ(empty.name, "Insomnia Collection");
    EXPECT_TRUE(empty.items.empty());
    EXPECT_TRUE(empty.problems.empty());
}

TEST(InsomniaV5, EnvironmentAndSpecFiles)
{
    const APICollection environments = importYAML(R"(
type: environment.insomnia.rest/5.0
name: Shared
environments:
  data: {base_url: "https://api"}
  subEnvironments:
    - {name: Prod, color: "#ff0000", data: {base_url: "https://prod"}, meta: {sortKey: 2}}
    - {name: Dev, color: "", kvPairData: [{name: base_url, value: "http://localhost"}], meta: {sortKey: 1}}
    - {data: {}}
    - {name: Prod}
)");
    EXPECT_EQ(environments.name, "Shared");
    EXPECT_TRUE(environments.items.empty());
    EXPECT_EQ(environments.defaults.variables, std::vector<Variable> { Variable("base_url", "https://api") });
    ASSERT_EQ(environments.environments.size(), 4U);
    // Sub-environments stay in file order here: Prod with sort key 2 remains ahead of Dev with 1.
    EXPECT_EQ(environments.environments[0],
        APIEnvironment("Prod.yml", "Prod", "#ff0000", { Variable("base_url", "https://prod") }));
    // An empty color counts as none, and kvPairData supplies the variables where data is absent.
    EXPECT_EQ(environments.environments[1],
        APIEnvironment("Dev.yml", "Dev", std::nullopt, { Variable("base_url", "http://localhost") }));
    // An entry without a name gets this one, and its id follows from it.
    EXPECT_EQ(environments.environments[2], APIEnvironment("Environment.yml", "Environment"));
    // The id depends on the name alone, so both environments called Prod have the same one.
    EXPECT_EQ(environments.environments[3].id, "Prod.yml");

    // A design document that also has a collection gives its requests, and only the spec itself is
    // left to the note.
    const APICollection designDocument = importYAML(R"(
type: spec.insomnia.rest/5.0
name: Pets
spec: {contents: {openapi: 3.0.0}}
collection: [{name: List pets, url: "https://pets/list"}]
)");
    EXPECT_EQ(names(designDocument.items), std::vector<std::string> { "List pets" });
    EXPECT_EQ(designDocument.problems,
        std::vector<std::string> { "The design document isn\u2019t imported. In Insomnia, export it as OpenAPI and use "
                                   "Import > OpenAPI." });
}

TEST(InsomniaV5, CollectionTreeInSortKeyOrder)
{
    const APICollection collection = importYAML(R"yaml(
type: collection.insomnia.rest/5.0
name: Shop
meta: {id: wrk_1, description: The shop API}
collection:
  - name: Last
    meta: {sortKey: 10}
  - name: Keyless
  - name: Folder A
    meta: {id: fld_1, sortKey: -5, description: About A}
    headers: [{name: X-A, value: a}]
    authentication: {type: basic, username: u, password: p}
    environment: {scoped: "yes"}
    scripts: {preRequest: "insomnia.environment.set('a', 1);", afterResponse: "  "}
    children:
      - {name: Second, meta: {sortKey: "2"}}
      - {name: First, meta: {sortKey: "1e0"}}
      - {name: Spaced key, meta: {sortKey: " -1"}}
      - {name: Negative, meta: {sortKey: -1.5}}
  - name: First sibling
    meta: {sortKey: -10}
  - name: Same as first sibling
    meta: {sortKey: -10}
  - name: Stream
    meta: {id: ws-req_1}
    url: http://not-a-socket
  - name: Loud socket
    url: WSS://h/s
  - name: Call
    meta: {id: greq_1}
  - {name: Reflect, reflectionApi: null}
  - {name: Proto, protoMethodName: /a.B/C}
  - name: Empty folder with a gRPC id
    meta: {id: greq_2}
    children: []
  - name: Children not a list
    meta: {id: greq_3}
    children: {}
  - 42
  - name: Settings
    settings: {encodeUrl: "False", followRedirects: "off"}
    scripts: {preRequest: "\n\n  console.log('kept as written')", afterResponse: [not text]}
)yaml");
    EXPECT_EQ(collection.name, "Shop");
    EXPECT_EQ(collection.docs, "The shop API");
    // The order is -10 twice in file order, then -5, then the items without a usable key, which
    // count as 0 and keep their file order, then 10. The bare 42 becomes a request called
    // Untitled. An item with a list of children is a folder even when its id starts with greq_.
    EXPECT_EQ(names(collection.items),
        (std::vector<std::string> { "First sibling", "Same as first sibling", "Folder A", "Keyless", "Stream",
            "Loud socket", "Empty folder with a gRPC id", "Untitled", "Settings", "Last" }));

    const APIFolder& folder = *collection.items[2].folder();
    // The file's own id and sort key aren't carried over to the folder.
    EXPECT_EQ(folder.id, "");
    EXPECT_EQ(folder.docs, "About A");
    EXPECT_EQ(folder.seq, std::nullopt);
    EXPECT_EQ(folder.defaults.headers, std::vector<KeyValue> { KeyValue("X-A", "a") });
    EXPECT_EQ(folder.defaults.auth, Auth::basic("u", "p"));
    EXPECT_EQ(folder.defaults.variables, std::vector<Variable> { Variable("scoped", "yes") });
    EXPECT_EQ(folder.defaults.scripts.beforeRequest, "insomnia.environment.set('a', 1);");
    EXPECT_EQ(folder.defaults.scripts.afterResponse, "");
    // " -1" is no number, so its key is 0.
    EXPECT_EQ(names(folder.items), (std::vector<std::string> { "Negative", "Spaced key", "First", "Second" }));

    // The ws-req_ id alone makes this a socket, although its URL starts with http. The next item
    // has no id and is recognised by its scheme, in upper case.
    EXPECT_EQ(collection.items[4].request()->kind, RequestKind::websocket);
    EXPECT_EQ(collection.items[5].request()->kind, RequestKind::websocket);
    EXPECT_EQ(collection.items[3].request()->kind, RequestKind::http);
    EXPECT_TRUE(collection.items[6].isFolder());
    const APIRequest& settings = *collection.items[8].request();
    EXPECT_FALSE(settings.settings.encodeURL);
    EXPECT_FALSE(settings.settings.followRedirects);
    EXPECT_EQ(settings.scripts.beforeRequest, "\n\n  console.log('kept as written')");
    // A list in place of the script text counts as no script.
    EXPECT_EQ(settings.scripts.afterResponse, "");

    // The four are Call by its id, Reflect by a key that is present though null, Proto by its
    // method name, and the greq_3 item, whose children are a mapping and so don't make it a
    // folder. The two scripts are the folder's and the one on Settings; the blank one isn't
    // counted.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "4 gRPC requests were skipped (Vellumbry doesn\u2019t send gRPC).",
            "2 scripts came across. Vellumbry runs insomnia.test, expect, environment and response as Postman\u2019s "
            "pm does; insomnia.sendRequest and require don\u2019t run. Check them." }));
}

TEST(InsomniaV5, CountsWhatDoesNotComeAcrossInOrder)
{
    const APICollection collection = importYAML(R"(
type: collection.insomnia.rest/5.0
name: Counted
collection:
  - name: Folder
    authentication: {type: oauth2}
    children:
      - name: Inner
        authentication: {type: apikey, key: sid, addTo: cookie}
        url: "{% response 'body', 'req_1' %}"
  - name: Outer
    authentication: {type: ntlm}
environments:
  kvPairData: [{name: base_secret, type: secret}]
  subEnvironments:
    - name: Prod
      kvPairData: [{name: prod_secret, type: secret}, {name: base_secret, type: secret}]
cookieJar:
  cookies: [{key: a}, {key: b}]
testSuites:
  - {name: Suite, tests: [{name: t1}, {name: t2}]}
  - {name: Empty, tests: []}
  - {name: No tests}
  - just text
)");
    // Notes on single items come first, in the order of the tree, so Inner stands between Folder
    // and Outer. The totals follow. Secret names are listed from the base environment first, then
    // from Prod, and a name used in both appears twice.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "\u201CFolder\u201D uses OAuth 2.0 auth, which Vellumbry doesn\u2019t import yet. "
                                    "It\u2019s set to No Auth.",
            "\u201CInner\u201D sends its API key as a cookie; it\u2019s a Cookie header here.",
            "\u201COuter\u201D uses NTLM auth, which Vellumbry doesn\u2019t import yet. It\u2019s set to No Auth.",
            "Insomnia\u2019s unit tests (4) were skipped. Write them as tests on each request.",
            "1 template tag ({% \u2026 %}, like response or prompt) was kept as text; replace it with a value or a "
            "variable.",
            "2 cookies in Insomnia\u2019s cookie jar weren\u2019t imported.",
            "Insomnia doesn\u2019t export the values of vault secrets (base_secret, prod_secret, base_secret). Type "
            "them again in the environment." }));
    ASSERT_EQ(collection.environments.size(), 1U);
    EXPECT_TRUE(collection.environments[0].variables[0].secret);
    EXPECT_TRUE(collection.defaults.variables[0].secret);
    // A secret in the base environment arrives as a variable too, marked secret and without a
    // value.
    EXPECT_EQ(collection.defaults.variables[0].value, "");
}

TEST(InsomniaV5, SortKeysReadAsNumbers)
{
    // Wraps a key the way an item in a file holds it, under meta.
    const auto item = [](Tree key) {
        return Tree::object({ { "meta", Tree::object({ { "sortKey", std::move(key) } }) } });
    };
    // The keys read as 1000, 0, -1000, 1000, minus infinity and 0: underscores in a number are
    // skipped, "nan" counts as 0, and so does an element with no meta at all.
    const Tree::Array list { item(Tree::number("1_000")), item(Tree::string("nan")), item(Tree::number("-1_000")),
        item(Tree::string("1e3")), item(Tree::string("-inf")), Tree::string("keyless") };
    std::vector<std::size_t> order;
    // The result points into the list, so subtracting its start gives an element's original index.
    // That tells apart elements with equal keys and shows that ties keep their order.
    for (const Tree* element : Insomnia::sortedBySortKey(list))
        order.push_back(static_cast<std::size_t>(element - list.data()));
    EXPECT_EQ(order, (std::vector<std::size_t> { 4, 2, 1, 5, 0, 3 }));
}

TEST(InsomniaV5, DeeplyNestedFoldersEnd)
{
    // Writes 400 folders inside each other in flow style, each opened by "[{" and closed by "}]"
    // around the empty innermost list.
    std::string yaml = "type: collection.insomnia.rest/5.0\ncollection: ";
    const int depth = 400;
    for (int level = 0; level < depth; ++level)
        yaml += "[{name: f, children: ";
    yaml += "[]";
    for (int level = 0; level < depth; ++level)
        yaml += "}]";
    const APICollection collection = importYAML(yaml);
    // A lower bound only: the import has to finish and keep more than 100 folders, but the test
    // doesn't fix where the nesting ends.
    EXPECT_GT(collection.allFolders().size(), 100U);
}

TEST(InsomniaV5, CookieJarsAndSuitesOfTheWrongShapeCountNothingOrOne)
{
    Insomnia::Tally tally;
    // Cookies given as a mapping instead of a list count as none, and so does an absent jar,
    // passed as a null pointer.
    const Tree jar = Tree::parseYAML("{cookies: {a: 1}}");
    EXPECT_EQ(Insomnia::jarCookieCount(&jar), 0);
    EXPECT_EQ(Insomnia::jarCookieCount(nullptr), 0);
    // The shapes are swapped, with a list for the jar and a mapping for the suites. Neither raises
    // an error or leaves a note.
    const APICollection collection = importYAML("type: collection.insomnia.rest/5.0\ncookieJar: [1]\ntestSuites: {}");
    EXPECT_TRUE(collection.problems.empty());
}

} // namespace
} // namespace vellumbry
