/*
 * Covers the v4 format, a flat list of resources tied together by parentId, and the tree that
 * importData builds from it. Most tests pass a list to importResources and compare the items, the
 * environments and the full list of problems, so an extra or reordered note fails too. The later
 * tests feed in loops, repeated ids and very long parent chains, where a plain walk would never
 * end or would grow out of hand. One test calls childrenMap and children directly to pin the
 * sibling order.
 */
#include "importers/Insomnia.h"
#include "importers/InsomniaV4.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// Reduces a list of items to their names, so one comparison checks order, count and absence
// together. It doesn't look inside folders.
std::vector<std::string> names(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> out;
    for (const CollectionItem& item : items)
        out.push_back(item.name());
    return out;
}

// Wraps the text in an export header. The argument goes inside the list, so it must be objects
// separated by commas, without the brackets.
APICollection importResources(const std::string& resources)
{
    return Insomnia::importData(R"({"_type": "export", "__export_format": 4, "resources": [)" + resources + "]}");
}

TEST(InsomniaV4, OneWorkspaceIsTheCollection)
{
    // The second request comes before its workspace, so parents have to be found by id and not by
    // their place in the list.
    const APICollection collection = importResources(R"json(
        {"_id": "req_2", "parentId": "wrk_1", "_type": "request", "name": "Second", "metaSortKey": -1,
         "method": "post", "url": "{{ _.base }}/b", "preRequestScript": "console.log('pre')",
         "afterResponseScript": "", "settingEncodeUrl": false, "settingFollowRedirects": "off"},
        {"_id": "wrk_1", "parentId": null, "_type": "workspace", "name": "Shop", "description": "The shop"},
        {"_id": "fld_1", "parentId": "wrk_1", "_type": "request_group", "name": "Group", "metaSortKey": -2,
         "description": "About group", "environment": {"scoped": 1}, "preRequestScript": "  ",
         "headers": [{"name": "X-G", "value": "g"}], "authentication": {"type": "bearer", "token": "t"}},
        {"_id": "req_3", "parentId": "fld_1", "_type": "request", "name": "Inside"},
        {"_id": "req_1", "parentId": "wrk_1", "_type": "request", "name": "First", "metaSortKey": "-1.5"},
        {"_id": "req_orphan", "parentId": "fld_deleted", "_type": "request", "name": "Orphan"},
        {"_id": "req_root", "parentId": null, "_type": "request", "name": "Root level"},
        {"_id": "oth_1", "parentId": "wrk_1", "_type": "something_new", "name": "Unknown"}
    )json");
    EXPECT_EQ(collection.name, "Shop");
    EXPECT_EQ(collection.docs, "The shop");
    // The keys sort as -2, then the string "-1.5" read as a number, then -1. The resource of
    // unknown type adds neither an item nor a note, and the request with a null parentId isn't
    // placed in the collection.
    EXPECT_EQ(names(collection.items), (std::vector<std::string> { "Group", "First", "Second" }));
    const APIFolder& group = *collection.items[0].folder();
    EXPECT_EQ(group.docs, "About group");
    EXPECT_EQ(group.defaults.auth, Auth::bearer("t"));
    EXPECT_EQ(group.defaults.headers, std::vector<KeyValue> { KeyValue("X-G", "g") });
    // A number in an environment becomes the text of a variable's value.
    EXPECT_EQ(group.defaults.variables, std::vector<Variable> { Variable("scoped", "1") });
    EXPECT_EQ(names(group.items), std::vector<std::string> { "Inside" });
    const APIRequest& second = *collection.items[2].request();
    // The method is written in upper case whatever the file has.
    EXPECT_EQ(second.method, "POST");
    // The template loses its spaces and the "_." prefix, which turns it into a plain variable
    // reference.
    EXPECT_EQ(second.url, "{{base}}/b");
    EXPECT_EQ(second.scripts.beforeRequest, "console.log('pre')");
    EXPECT_FALSE(second.settings.encodeURL);
    // The string "off" switches a setting off just as the JSON value false does.
    EXPECT_FALSE(second.settings.followRedirects);
    // The request whose folder is gone, then the one script.
    ASSERT_EQ(collection.problems.size(), 2U);
    // The count is 1 because only req_orphan names a parent that the file doesn't hold. req_root
    // has a null parentId, so it has no lost parent to report.
    EXPECT_EQ(collection.problems[0],
        "1 request or folder in this file belongs to a workspace or folder that isn\u2019t in the file, so it and "
        "what it holds weren\u2019t imported.");
}

TEST(InsomniaV4, EnvironmentsHangFromTheFirstBase)
{
    // Two environments hang from the workspace. The one with the lower metaSortKey is the base and
    // gives the collection its variables; the other is ignored. Only environments directly under
    // the base are listed, so neither env_deeper nor the request under env_base appears.
    const APICollection collection = importResources(R"json(
        {"_id": "wrk_1", "_type": "workspace"},
        {"_id": "env_base", "parentId": "wrk_1", "_type": "environment", "name": "Base Environment",
         "data": {"base_url": "https://api", "auth": {"token": "{{ _.secret }}"}}, "metaSortKey": 1},
        {"_id": "env_other_base", "parentId": "wrk_1", "_type": "environment", "name": "Ignored", "metaSortKey": 2},
        {"_id": "env_prod", "parentId": "env_base", "_type": "environment", "name": "Production", "color": "#7d69cb",
         "kvPairData": [{"name": "key", "type": "secret"}], "metaSortKey": 5},
        {"_id": "env_dev", "parentId": "env_base", "_type": "environment", "name": "Dev", "color": null,
         "data": {"base_url": "http://localhost"}, "metaSortKey": 4},
        {"_id": "env_deeper", "parentId": "env_dev", "_type": "environment", "name": "Too deep"},
        {"_id": "not_env", "parentId": "env_base", "_type": "request", "name": "Not an environment"}
    )json");
    // The workspace has no name, so the collection gets this default.
    EXPECT_EQ(collection.name, "Insomnia Collection");
    EXPECT_TRUE(collection.items.empty());
    // Nested objects are flattened with dots, so token inside auth becomes auth.token, and
    // templates in values are rewritten as they are in a URL.
    EXPECT_EQ(collection.defaults.variables,
        (std::vector<Variable> { { "base_url", "https://api" }, { "auth.token", "{{secret}}" } }));
    ASSERT_EQ(collection.environments.size(), 2U);
    // Dev comes first because its key 4 is below Production's 5. A null color is the same as none,
    // and the id is the name with ".yml" added.
    EXPECT_EQ(collection.environments[0],
        APIEnvironment("Dev.yml", "Dev", std::nullopt, { Variable("base_url", "http://localhost") }));
    // The secret keeps its place with an empty value, and its name is passed on to the note
    // checked below.
    EXPECT_EQ(collection.environments[1],
        APIEnvironment("Production.yml", "Production", "#7d69cb", { Variable("key", "", true, true) }));
    EXPECT_EQ(collection.problems,
        std::vector<std::string> {
            "Insomnia doesn\u2019t export the values of vault secrets (key). Type them again in the environment." });
}

TEST(InsomniaV4, SeveralWorkspacesBecomeFolders)
{
    // Both workspaces have a sub-environment called Staging, and two items hang from no workspace
    // at all, which tests both name clashes and loose items.
    const APICollection collection = importResources(R"json(
        {"_id": "wrk_a", "_type": "workspace", "name": "Alpha"},
        {"_id": "wrk_b", "_type": "workspace", "name": "Beta/Two", "description": "Second"},
        {"_id": "req_a", "parentId": "wrk_a", "_type": "request", "name": "A request",
         "authentication": {"type": "oauth1"}},
        {"_id": "env_a", "parentId": "wrk_a", "_type": "environment", "data": {"a": "1"}},
        {"_id": "env_a1", "parentId": "env_a", "_type": "environment", "name": "Staging"},
        {"_id": "env_b", "parentId": "wrk_b", "_type": "environment"},
        {"_id": "env_b1", "parentId": "env_b", "_type": "environment", "name": "Staging"},
        {"_id": "jar_b", "parentId": "wrk_b", "_type": "cookie_jar", "cookies": [{"key": "c"}]},
        {"_id": "req_root", "_type": "request", "name": "Loose"},
        {"_id": "grp_root", "parentId": null, "_type": "request_group", "name": "Loose group"}
    )json");
    // No single workspace can name the collection, so it gets a fixed name. The export without
    // workspaces further down gets the same one.
    EXPECT_EQ(collection.name, "Insomnia Export");
    EXPECT_EQ(collection.docs, "");
    // Items without a parent are placed after the workspace folders.
    EXPECT_EQ(names(collection.items), (std::vector<std::string> { "Alpha", "Beta/Two", "Loose", "Loose group" }));
    // Each base environment belongs to its own workspace, so its variables go on that folder and
    // not on the whole collection.
    EXPECT_EQ(collection.items[0].folder()->defaults.variables, std::vector<Variable> { Variable("a", "1") });
    EXPECT_EQ(collection.items[1].folder()->docs, "Second");
    ASSERT_EQ(collection.environments.size(), 2U);
    // The workspace name in front keeps the two Staging environments apart.
    EXPECT_EQ(collection.environments[0].name, "Alpha \u2013 Staging");
    EXPECT_EQ(collection.environments[0].id, "Alpha \u2013 Staging.yml");
    EXPECT_EQ(collection.environments[1].name, "Beta/Two \u2013 Staging");
    // The slash becomes a hyphen in the id, which has the form of a file name, while the name
    // itself keeps the slash.
    EXPECT_EQ(collection.environments[1].id, "Beta-Two \u2013 Staging.yml");
    // The order is fixed: first the note on workspaces, then notes on single items, then the
    // totals from the tally.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "This file has 2 Insomnia workspaces; each is a folder here.",
            "\u201CA request\u201D uses OAuth 1.0 auth, which Vellumbry doesn\u2019t import yet. It\u2019s set to No "
            "Auth.",
            "1 cookie in Insomnia\u2019s cookie jar wasn\u2019t imported." }));

    // Without a workspace the items that have no parent form the top level, and groups still
    // collect their children by id.
    const APICollection none = importResources(R"json(
        {"_id": "req_root", "_type": "request", "name": "Loose"},
        {"_id": "grp", "_type": "request_group", "name": "Group"},
        {"_id": "req_in", "parentId": "grp", "_type": "request", "name": "In group"}
    )json");
    EXPECT_EQ(none.name, "Insomnia Export");
    EXPECT_EQ(names(none.items), (std::vector<std::string> { "Loose", "Group" }));
    EXPECT_EQ(names(none.items[1].folder()->items), std::vector<std::string> { "In group" });
    EXPECT_TRUE(none.problems.empty());
}

// An export made without its workspace: everything hangs from an id the file doesn't hold, so
// nothing is reached, and the user learns how much was left behind.
TEST(InsomniaV4, ItemsWithoutTheirParentAreCounted)
{
    // Three items point straight at the absent workspace: the group, the request Ping and the
    // socket. "List users" falls under what the group holds, the environment is neither a request
    // nor a folder, and "Under a request" has a parent that is in the file, so none of those adds
    // to the count.
    const APICollection collection = importResources(R"json(
        {"_id": "fld_1", "parentId": "wrk_missing", "_type": "request_group", "name": "Users"},
        {"_id": "req_1", "parentId": "fld_1", "_type": "request", "name": "List users"},
        {"_id": "req_2", "parentId": "wrk_missing", "_type": "request", "name": "Ping"},
        {"_id": "ws_1", "parentId": "wrk_missing", "_type": "websocket_request", "name": "Events"},
        {"_id": "env_1", "parentId": "wrk_missing", "_type": "environment", "name": "Base"},
        {"_id": "req_3", "parentId": "req_2", "_type": "request", "name": "Under a request"}
    )json");
    EXPECT_EQ(collection.name, "Insomnia Export");
    EXPECT_TRUE(collection.items.empty());
    EXPECT_EQ(collection.problems,
        std::vector<std::string> { "3 requests and folders in this file belong to a workspace or folder that "
                                   "isn\u2019t in the file, so they and what they hold weren\u2019t imported." });
}

TEST(InsomniaV4, WebSocketsSuitesAndExtras)
{
    // The payloads are listed out of order, one is empty, and one hangs from a plain request. The
    // two suites differ in having no tests and three tests.
    const APICollection collection = importResources(R"json(
        {"_id": "wrk", "_type": "workspace", "name": "W"},
        {"_id": "ws-req_1", "parentId": "wrk", "_type": "websocket_request", "name": "Socket", "url": "wss://h",
         "method": "POST", "preRequestScript": "not read", "settingEncodeUrl": "false"},
        {"_id": "p3", "parentId": "ws-req_1", "_type": "websocket_payload", "name": "Third", "value": "3",
         "metaSortKey": 3},
        {"_id": "p1", "parentId": "ws-req_1", "_type": "websocket_payload", "name": "First", "value": "{}",
         "mode": "application/json", "metaSortKey": 1},
        {"_id": "p2", "parentId": "ws-req_1", "_type": "websocket_payload", "name": "Second", "value": "2",
         "metaSortKey": 2},
        {"_id": "p0", "parentId": "ws-req_1", "_type": "websocket_payload", "name": "Empty", "value": ""},
        {"_id": "p_other", "parentId": "req_1", "_type": "websocket_payload", "value": "stray"},
        {"_id": "req_1", "parentId": "wrk", "_type": "request", "name": "Plain"},
        {"_id": "ws-req_2", "parentId": "wrk", "_type": "websocket_request", "name": "Quiet"},
        {"_id": "greq_1", "parentId": "wrk", "_type": "grpc_request"},
        {"_id": "uts_1", "parentId": "wrk", "_type": "unit_test_suite"},
        {"_id": "uts_2", "parentId": "wrk", "_type": "unit_test_suite"},
        {"_id": "ut_1", "parentId": "uts_2", "_type": "unit_test"},
        {"_id": "ut_2", "parentId": "uts_2", "_type": "unit_test"},
        {"_id": "ut_3", "parentId": "uts_2", "_type": "unit_test"},
        {"_id": "spc_blank", "parentId": "wrk", "_type": "api_spec", "contents": " \n\t"},
        {"_id": "jar", "parentId": "wrk", "_type": "cookie_jar"},
        {"_id": "mock", "parentId": "wrk", "_type": "mock_server"},
        {"_id": "mock2", "parentId": "wrk", "_type": "mock_server"}
    )json");
    EXPECT_EQ(names(collection.items), (std::vector<std::string> { "Socket", "Plain", "Quiet" }));
    const APIRequest& socket = *collection.items[0].request();
    EXPECT_EQ(socket.kind, RequestKind::websocket);
    // The file says POST, but a WebSocket request gets GET. Its script isn't read either, so the
    // problems below hold no note about scripts.
    EXPECT_EQ(socket.method, "GET");
    EXPECT_EQ(socket.scripts, Scripts());
    // The string "false" turns the setting off, as "off" does elsewhere.
    EXPECT_FALSE(socket.settings.encodeURL);
    // The empty payload is dropped and the others follow their keys 1, 2 and 3. The JSON mode
    // gives the kind json, and a payload without a mode is text. Only the first message has its
    // last field set to true.
    const std::vector<WSMessage> messages { { "First", WSMessage::Kind::json, "{}", true },
        { "Second", WSMessage::Kind::text, "2", false }, { "Third", WSMessage::Kind::text, "3", false } };
    EXPECT_EQ(socket.messages, messages);
    // The stray payload names this request as its parent, but a plain request takes no messages.
    EXPECT_TRUE(collection.items[1].request()->messages.empty());
    EXPECT_TRUE(collection.items[2].request()->messages.empty());
    // A suite without tests counts as one, so 1 + 3 makes 4. The blank api_spec and the jar
    // without cookies leave no note, and two mock servers share one.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "1 gRPC request was skipped (Vellumbry doesn\u2019t send gRPC).",
            "Insomnia\u2019s unit tests (4) were skipped. Write them as tests on each request.",
            "Mock servers aren\u2019t imported." }));

    // The counterpart to the blank spec above: one with text in it does raise the note.
    const APICollection designDocument = importResources(R"json(
        {"_id": "wrk", "_type": "workspace"},
        {"_id": "spc", "parentId": "wrk", "_type": "api_spec", "contents": "openapi: 3.0.0"}
    )json");
    EXPECT_EQ(designDocument.problems,
        std::vector<std::string> { "The design document isn\u2019t imported. In Insomnia, export it as OpenAPI and use "
                                   "Import > OpenAPI." });
}

// The text includes the folder's name, so each group that is meant to produce this note has to be
// called Loop.
const std::string repeatedNote = "\u201CLoop\u201D repeats an id met earlier in this file (a loop or a copy); "
                                 "it\u2019s an empty folder here, and its contents came across once.";

TEST(InsomniaV4, ParentLoopsEndWithANote)
{
    // A group that carries its workspace's id would list itself among its own children.
    const APICollection selfParent = importResources(R"json(
        {"_id": "wrk", "_type": "workspace"},
        {"_id": "wrk", "parentId": "wrk", "_type": "request_group", "name": "Loop"},
        {"_id": "req", "parentId": "wrk", "_type": "request", "name": "Kept"}
    )json");
    // The id wrk is already being walked for the workspace when the group with the same id is met.
    // The group therefore stays empty, and "Kept" appears once, beside it.
    EXPECT_EQ(names(selfParent.items), (std::vector<std::string> { "Loop", "Kept" }));
    EXPECT_TRUE(selfParent.items[0].folder()->items.empty());
    EXPECT_EQ(selfParent.problems, std::vector<std::string> { repeatedNote });

    // Without workspaces, a group with no id is listed under the empty id it walks.
    const APICollection noID = importResources(R"json(
        {"_type": "request_group", "name": "Loop"},
        {"_type": "request", "name": "Kept"}
    )json");
    EXPECT_EQ(names(noID.items), (std::vector<std::string> { "Loop", "Kept" }));
    EXPECT_EQ(noID.problems, std::vector<std::string> { repeatedNote });

    // Two groups under each other that never hang from a workspace are named, not lost in silence.
    const APICollection unreachable = importResources(R"json(
        {"_id": "wrk", "_type": "workspace"},
        {"_id": "a", "parentId": "b", "_type": "request_group", "name": "A"},
        {"_id": "b", "parentId": "a", "_type": "request_group", "name": "B"},
        {"_id": "c", "parentId": "c", "_type": "request_group", "name": "C"},
        {"_id": "d", "parentId": "a", "_type": "request_group", "name": "Below the loop"},
        {"_id": "req", "parentId": "a", "_type": "request", "name": "In A"}
    )json");
    EXPECT_TRUE(unreachable.items.empty());
    // Only folders that are part of a loop are named: A and B hold each other, and C holds itself.
    // "Below the loop" and the request merely hang from A. Each parentId here is in the file, so
    // the note on absent parents doesn't appear.
    EXPECT_EQ(unreachable.problems,
        std::vector<std::string> { "These folders are inside each other in a loop in this file, so they and what "
                                   "they hold weren\u2019t imported: \u201CA\u201D, \u201CB\u201D, \u201CC\u201D." });
}

TEST(InsomniaV4, RepeatedIDsAreWalkedOnce)
{
    // Each level holds two groups with one id: walking each copy would double the work per level.
    std::string resources = R"({"_id": "wrk", "_type": "workspace"})";
    std::string parent = "wrk";
    // Both copies at a level name the same parent. If each copy were walked, the 40th level alone
    // would be listed 2^40 times, about a trillion.
    for (int level = 0; level < 40; ++level) {
        const std::string id = "g" + std::to_string(level);
        for (int copy = 0; copy < 2; ++copy)
            resources += R"(, {"_id": ")" + id + R"(", "parentId": ")" + parent
                + R"(", "_type": "request_group", "name": "Loop"})";
        parent = id;
    }
    const APICollection collection = importResources(resources);
    std::size_t folders = collection.allFolders().size();
    // 40 levels with two copies each. The first copy at a level holds the next level, and the
    // second is an empty folder.
    EXPECT_EQ(folders, 80U);
    // One note for each second copy, hence one per level.
    EXPECT_EQ(collection.problems, std::vector<std::string>(40, repeatedNote));
}

TEST(InsomniaV4, RepeatedIDsHandTheirChildrenToTheFirstOnly)
{
    // Workspaces, WebSocket requests and unit test suites each occur twice with one id, and each
    // pair has children that could go to either copy.
    const APICollection collection = importResources(R"json(
        {"_id": "w", "_type": "workspace", "name": "One"},
        {"_id": "w", "_type": "workspace", "name": "Copy"},
        {"_id": "e", "parentId": "w", "_type": "environment"},
        {"_id": "e1", "parentId": "e", "_type": "environment", "name": "Env"},
        {"_id": "ws", "parentId": "w", "_type": "websocket_request", "name": "Socket", "metaSortKey": 1},
        {"_id": "ws", "parentId": "w", "_type": "websocket_request", "name": "Socket copy", "metaSortKey": 2},
        {"_id": "p", "parentId": "ws", "_type": "websocket_payload", "value": "hello"},
        {"_id": "s", "parentId": "w", "_type": "unit_test_suite", "metaSortKey": 3},
        {"_id": "s", "parentId": "w", "_type": "unit_test_suite", "metaSortKey": 4},
        {"_id": "t1", "parentId": "s", "_type": "unit_test"},
        {"_id": "t2", "parentId": "s", "_type": "unit_test"}
    )json");
    EXPECT_EQ(names(collection.items), (std::vector<std::string> { "One", "Copy" }));
    const APIFolder& one = *collection.items[0].folder();
    // Both requests are kept as items. The copy with the lower metaSortKey is met first and takes
    // the payload.
    EXPECT_EQ(names(one.items), (std::vector<std::string> { "Socket", "Socket copy" }));
    EXPECT_EQ(one.items[0].request()->messages.size(), 1U);
    EXPECT_TRUE(one.items[1].request()->messages.empty());
    EXPECT_TRUE(collection.items[1].folder()->items.empty());
    // Both workspaces could claim the base environment through the id w, but its sub-environment
    // comes across once.
    EXPECT_EQ(collection.environments.size(), 1U);
    // The first suite takes both tests and counts 2. The second finds none left and counts 1 like
    // an empty suite, which makes 3. The note on the socket precedes the one on the workspace copy
    // because the first workspace is walked to its end before the second.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "This file has 2 Insomnia workspaces; each is a folder here.",
            "\u201CSocket copy\u201D repeats an id met earlier in this file (a loop or a copy); its messages came "
            "across once.",
            "\u201CCopy\u201D repeats an id met earlier in this file (a loop or a copy); it\u2019s an empty folder "
            "here, and its contents came across once.",
            "Insomnia\u2019s unit tests (3) were skipped. Write them as tests on each request." }));

    // Thousands of copies of one WebSocket request don't each get the thousands of payloads.
    std::string resources = R"({"_id": "w", "_type": "workspace"})";
    // Giving 2000 payloads to each of 2000 requests would make 4,000,000 messages.
    for (int copy = 0; copy < 2000; ++copy) {
        resources += R"(, {"_id": "ws", "parentId": "w", "_type": "websocket_request"})";
        resources += R"(, {"parentId": "ws", "_type": "websocket_payload", "value": "x"})";
    }
    const APICollection copies = importResources(resources);
    std::size_t messages = 0;
    for (const APIRequest* request : copies.allRequests())
        messages += request->messages.size();
    // The payloads have no id, and that doesn't make them repeats of each other: all 2000 arrive,
    // once each.
    EXPECT_EQ(messages, 2000U);
}

TEST(InsomniaV4, ChildrenInMetaSortKeyOrder)
{
    // Mixes numeric, string, unusable and absent sort keys, along with elements that have no
    // usable parentId.
    const Tree resources = Tree::parseJSON(R"([
        {"_id": "a", "parentId": "p", "metaSortKey": 3},
        {"_id": "b", "parentId": "p"},
        {"_id": "c", "parentId": "p", "metaSortKey": "-2"},
        {"_id": "d", "parentId": "p", "metaSortKey": "NaN"},
        {"_id": "e", "parentId": "p", "metaSortKey": -2},
        {"_id": "f", "parentId": {"p": 1}},
        "not an object"
    ])");
    const Insomnia::ChildrenMap map = Insomnia::childrenMap(&resources);
    std::string order;
    // Each child of p has a string _id, which this dereference relies on.
    for (const Tree* child : Insomnia::children("p", map))
        order += *(*child)["_id"]->stringValue();
    // c and e share the key -2, although c has it as a string, and keep their file order. b has no
    // key and d has "NaN"; both count as 0 and stay in file order too. a comes last with 3.
    EXPECT_EQ(order, "cebda");
    // An object as parentId and an element that is no object at all are both filed under the empty
    // id.
    EXPECT_EQ(Insomnia::children("", map).size(), 2U);
    EXPECT_TRUE(Insomnia::children("nobody", map).empty());
}

TEST(InsomniaV4, LongParentChainsKeepTheirRequestsInTheDeepestFolder)
{
    // Builds a single chain of 5000 groups, each named after its level, far beyond the depth that
    // is kept as folders.
    std::string resources = R"({"_id": "wrk", "_type": "workspace"})";
    std::string parent = "wrk";
    const int depth = 5000;
    for (int level = 1; level <= depth; ++level) {
        const std::string id = "g" + std::to_string(level);
        resources += R"(, {"_id": ")" + id + R"(", "parentId": ")" + parent
            + R"(", "_type": "request_group", "name": ")" + std::to_string(level) + R"("})";
        // Puts a request at levels 1000, 2000 and so on, five in all, each of them below the
        // limit.
        if (level % 1000 == 0)
            resources += R"(, {"parentId": ")" + id + R"(", "_type": "request", "name": "At )" + std::to_string(level)
                + R"("})";
        parent = id;
    }
    const APICollection collection = importResources(resources);
    const std::vector<const APIFolder*> folders = collection.allFolders();
    // Folders stop at the maximum depth, and the groups below it vanish as folders.
    ASSERT_EQ(folders.size(), static_cast<std::size_t>(Insomnia::maximumFolderDepth));
    // In a single chain the last folder listed is also the deepest.
    const APIFolder& deepest = *folders.back();
    EXPECT_EQ(deepest.name, "100");
    // No request is lost: those from the cut levels move up into the last folder, in the order of
    // their levels.
    EXPECT_EQ(
        names(deepest.items), (std::vector<std::string> { "At 1000", "At 2000", "At 3000", "At 4000", "At 5000" }));
    // One note covers the whole cut, however many levels lie below it.
    EXPECT_EQ(collection.problems,
        std::vector<std::string> {
            "\u201C100\u201D holds folders nested more than 100 deep; their requests are all in it here." });

    // A workspace folder counts as one level.
    const APICollection twoWorkspaces = importResources(resources + R"(, {"_id": "other", "_type": "workspace"})");
    // Two workspace folders and 99 groups make 101. The first workspace is at index 0 and group n
    // is at index n, so the deepest group, "99", is at index 99. The second workspace comes last.
    const std::vector<const APIFolder*> nested = twoWorkspaces.allFolders();
    ASSERT_EQ(nested.size(), static_cast<std::size_t>(Insomnia::maximumFolderDepth) + 1);
    EXPECT_EQ(nested[Insomnia::maximumFolderDepth - 1]->name, "99");
    EXPECT_EQ(nested[Insomnia::maximumFolderDepth - 1]->items.size(), 5U);
}

} // namespace
} // namespace vellumbry
