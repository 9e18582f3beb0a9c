/*
 * Feeds small JSON texts to the Postman importer and checks the collection or environment that
 * comes back, or the error that is thrown. Each test builds its own input and shares no state with
 * the others, so they can run in any order. For collections and for environments alike, the first
 * test settles which documents are accepted, and later ones look at what was read from them. Two
 * helpers step from a place in the item tree to the request or folder expected there, which also
 * fixes the order of items. Error messages and import notes are compared in full, so a change of
 * their wording in the importer has to be made here too.
 */
#include "importers/Postman.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace vellumbry {
namespace {

using Postman::ImportError;

// at() throws for an index past the end, so a missing item fails the test instead of reading
// beyond the list. The result refers into the list, so the collection must stay alive while it is
// used.
const APIRequest& requestAt(const std::vector<CollectionItem>& items, std::size_t index)
{
    const APIRequest* request = items.at(index).request();
    EXPECT_NE(request, nullptr) << "item " << index << " is not a request";
    return *request;
}

// The items of the folder returned can be passed to either helper again, which is how the tests
// reach deeper levels. The result refers into the list, as with requestAt.
const APIFolder& folderAt(const std::vector<CollectionItem>& items, std::size_t index)
{
    const APIFolder* folder = items.at(index).folder();
    EXPECT_NE(folder, nullptr) << "item " << index << " is not a folder";
    return *folder;
}

TEST(PostmanCollection, DetectionAndRefusals)
{
    // The two refusals in the middle are kinds of ImportError, told apart by kind(). Text that
    // can't be read as JSON is a ParseError instead.
    enum class Outcome { imported, notACollection, oldFormat, notJSON };
    struct Case {
        std::string_view json;
        Outcome outcome;
    };
    // An info member together with an item list is enough, whatever info holds. With a Postman
    // schema in info, the item list may be missing or of another type; without one, "item":{} is
    // refused. A requests member means the old format only when there is no info: with info alone
    // the document is no collection, and with info and an item list it is imported. A list or a
    // string at the top is valid JSON but no collection, while text after the closing brace makes
    // it no JSON at all.
    const Case cases[] = {
        { R"({"info":"anything","item":[]})", Outcome::imported },
        { R"({"info":{"schema":"https://schema.getpostman.com/json/collection/v2.1.0/collection.json"}})",
            Outcome::imported },
        { R"({"info":{"schema":"https://schema.postman.com/json/collection/v2.1.0/collection.json"},"item":{}})",
            Outcome::imported },
        { R"({"item":[]})", Outcome::notACollection },
        { R"({"info":{},"item":{}})", Outcome::notACollection },
        { R"({"requests":[],"name":"v1"})", Outcome::oldFormat },
        { R"({"requests":[],"info":{}})", Outcome::notACollection },
        { R"({"requests":[],"info":{},"item":[]})", Outcome::imported },
        { R"([{"info":{},"item":[]}])", Outcome::notACollection },
        { R"("text")", Outcome::notACollection },
        { R"({"info":{},"item":[]} trailing)", Outcome::notJSON },
        { "", Outcome::notJSON },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        switch (test.outcome) {
        case Outcome::imported:
            EXPECT_NO_THROW(Postman::importCollection(test.json));
            break;
        case Outcome::notACollection:
            // This line catches the case where nothing is thrown. The try below has no failure of
            // its own for that and only looks at the error's kind and message.
            EXPECT_THROW(Postman::importCollection(test.json), ImportError);
            try {
                Postman::importCollection(test.json);
            } catch (const ImportError& error) {
                EXPECT_EQ(error.kind(), ImportError::Kind::notACollection);
                EXPECT_STREQ(error.what(), "This isn’t a Postman collection.");
            }
            break;
        case Outcome::oldFormat:
            try {
                Postman::importCollection(test.json);
                // Reached only when the import went through, which would otherwise pass unnoticed
                // because the checks sit in the catch.
                ADD_FAILURE() << "imported";
            } catch (const ImportError& error) {
                EXPECT_EQ(error, ImportError(ImportError::Kind::oldFormat));
                EXPECT_STREQ(
                    error.what(), "This is a Postman v1 collection. In Postman, export it again as Collection v2.1.");
            }
            break;
        case Outcome::notJSON:
            EXPECT_THROW(Postman::importCollection(test.json), ParseError);
            break;
        }
    }
}

TEST(PostmanCollection, NameDocsAndVariables)
{
    struct Case {
        std::string_view json;
        std::string_view name;
    };
    // A missing name and a null one get the default, but an empty name is kept as it is. A number
    // is turned into its text, so 12 becomes "12".
    const Case names[] = {
        { R"({"info":{"name":12},"item":[]})", "12" },
        { R"({"info":{},"item":[]})", "Postman Collection" },
        { R"({"info":{"name":""},"item":[]})", "" },
        { R"({"info":{"name":null},"item":[]})", "Postman Collection" },
    };
    for (const Case& test : names)
        EXPECT_EQ(Postman::importCollection(test.json).name, test.name) << test.json;

    const APICollection collection = Postman::importCollection(R"({
        "info": {"name": "Shop", "description": {"content": "# Shop API", "type": "text/markdown"}},
        "variable": [
            {"key": "base", "value": "https://shop.test"},
            {"id": "fromId", "value": 3},
            {"key": "off", "value": "x", "disabled": "TRUE"},
            {"key": "apiToken", "value": "s3cr3t", "type": "secret"},
            {"value": "no name"}, "text", null
        ],
        "item": [{"name": "F", "item": [], "description": "folder docs", "variable": [
            {"key": "page", "value": "1", "disabled": true},
            {"id": "dropped", "value": "2"}
        ]}]
    })");
    // A description can be an object with its text under content, as here, or a plain string, as
    // on the folder below.
    EXPECT_EQ(collection.docs, "# Shop API");
    EXPECT_EQ(collection.version, std::nullopt);
    EXPECT_EQ(collection.format, CollectionFormat::openCollection);
    // Seven entries give four variables. Without a key the id serves as the name, the number 3
    // becomes "3", and the text "TRUE" disables as the boolean would. The entry with neither key
    // nor id, the bare string and the null are dropped.
    const std::vector<Variable> expected {
        Variable("base", "https://shop.test"),
        Variable("fromId", "3"),
        Variable("off", "x", false),
        Variable("apiToken", "s3cr3t", true, true),
    };
    EXPECT_EQ(collection.defaults.variables, expected);
    for (const Variable& variable : collection.defaults.variables)
        EXPECT_EQ(variable.raw, std::nullopt);
    const APIFolder& folder = folderAt(collection.items, 0);
    EXPECT_EQ(folder.docs, "folder docs");
    // Folder variables are read by other rules than the collection's: an entry with only an id is
    // dropped, and disabled has no effect, so page comes out enabled.
    EXPECT_EQ(folder.defaults.variables, std::vector<Variable> { Variable("page", "1") });
}

TEST(PostmanCollection, DefaultAuthNeverInherits)
{
    // Each fragment brings its own comma, so the empty one still leaves valid JSON. Nothing stands
    // above a collection to inherit from, so "inherit" and a missing auth both end as none,
    // without a note.
    for (const std::string_view auth : { R"("auth":{"type":"inherit"},)", R"("auth":{"type":"noauth"},)", "" }) {
        const std::string json = R"({"info":{"name":"C"},)" + std::string(auth) + R"("item":[]})";
        const APICollection collection = Postman::importCollection(json);
        EXPECT_EQ(collection.defaults.auth, Auth::none()) << json;
        EXPECT_TRUE(collection.problems.empty());
    }
    const APICollection bearer = Postman::importCollection(
        R"({"info":{},"item":[],"auth":{"type":"bearer","bearer":[{"key":"token","value":"{{tok}}"}]},
            "event":[{"listen":"prerequest","script":{"exec":["a","b"]}}]})");
    EXPECT_EQ(bearer.defaults.auth, Auth::bearer("{{tok}}"));
    // The script's lines come as a list and are joined with a newline between them.
    EXPECT_EQ(bearer.defaults.scripts.beforeRequest, "a\nb");
}

// A folder that switches auth off must not let its requests pick up the collection's auth
// once written, since a folder of mode none passes inheritance on.
TEST(PostmanCollection, FoldersThatSwitchAuthOffGiveTheirRequestsNoAuth)
{
    const APICollection collection = Postman::importCollection(R"({
        "info": {"name": "C"},
        "auth": {"type": "basic", "basic": {"username": "u", "password": "p"}},
        "item": [
            {"name": "Open", "auth": {"type": "noauth"}, "item": [
                {"name": "Ping", "request": "{{base}}/ping"},
                {"name": "Own", "request": {"url": "x", "auth": {"type": "apikey", "apikey": []}}},
                {"name": "Deep", "item": [{"name": "Deeper", "request": {"url": "d"}}]},
                {"name": "Secure", "auth": {"type": "bearer", "bearer": [{"key": "token", "value": "t"}]}, "item": [
                    {"name": "Me", "request": {"url": "me"}}
                ]}
            ]},
            {"name": "Signed", "auth": {"type": "oauth2", "oauth2": []}, "item": [
                {"name": "A", "request": {"url": "a"}},
                {"name": "B", "request": {"url": "b", "auth": {"type": "inherit"}}}
            ]},
            {"name": "Top", "request": {"url": "t"}}
        ]
    })");
    const APIFolder& open = folderAt(collection.items, 0);
    EXPECT_EQ(open.defaults.auth, Auth::none());
    // Ping sets no auth. Left on inherit it would reach past the folder and send the collection's
    // basic auth, so it has to say none itself.
    EXPECT_EQ(requestAt(open.items, 0).auth, Auth::none());
    // A request's own auth wins over the folder's. The empty apikey list also shows the defaults:
    // the name X-API-Key, an empty value, sent as a header.
    EXPECT_EQ(requestAt(open.items, 1).auth, Auth::apikey("X-API-Key", "", Auth::Placement::header));
    // The folder between them sets no auth either, so the switch-off has to be carried down
    // through it to the request.
    EXPECT_EQ(requestAt(folderAt(open.items, 2).items, 0).auth, Auth::none());
    const APIFolder& secure = folderAt(open.items, 3);
    EXPECT_EQ(secure.defaults.auth, Auth::bearer("t"));
    // Secure sets an auth of its own, which ends the effect of the outer folder. Its request can
    // inherit again and gets the bearer token.
    EXPECT_EQ(requestAt(secure.items, 0).auth, Auth::inherit());

    const APIFolder& signed_ = folderAt(collection.items, 1);
    // An auth that can't be imported becomes none and then acts like one switched off. Both
    // requests in the folder are set to none, even the one that asks for inherit, or they would
    // send the collection's basic auth.
    EXPECT_EQ(signed_.defaults.auth, Auth::none());
    EXPECT_EQ(requestAt(signed_.items, 0).auth, Auth::none());
    EXPECT_EQ(requestAt(signed_.items, 1).auth, Auth::none());
    // No folder stands between this request and the collection, so inheriting is right here.
    EXPECT_EQ(requestAt(collection.items, 2).auth, Auth::inherit());
    // The folder is reported once. Its two requests lose their auth for the same reason and add no
    // notes.
    EXPECT_EQ(collection.problems,
        std::vector<std::string> {
            "“Signed” uses OAuth 2.0 auth, which Vellumbry doesn’t import yet. It’s set to No Auth." });
}

// Postman leaves out the body of a GET or HEAD request unless the nearest collection, folder or
// item that sets disableBodyPruning turns pruning off. A GraphQL query is no leftover body.
TEST(PostmanCollection, GETAndHEADBodiesFollowTheNearestBodyPruningSetting)
{
    const APICollection collection = Postman::importCollection(R"({
        "info": {"name": "C"}, "protocolProfileBehavior": {"disableBodyPruning": true},
        "item": [
            {"name": "Kept", "request": {"method": "GET", "body": {"mode": "raw", "raw": "a"}}},
            {"name": "F", "protocolProfileBehavior": {"disableBodyPruning": false}, "item": [
                {"name": "Dropped", "request": {"method": "get", "body": {"mode": "raw", "raw": "b"}}},
                {"name": "Own", "protocolProfileBehavior": {"disableBodyPruning": "true"},
                    "request": {"method": "HEAD", "body": {"mode": "raw", "raw": "c"}}},
                {"name": "Query", "request": {"method": "GET", "body": {"mode": "graphql", "graphql": {"query": "{ a }"}}}}
            ]}
        ]
    })");
    const APIFolder& folder = folderAt(collection.items, 1);
    // Neither the request nor a folder says anything, so the collection's true applies and the
    // body stays.
    EXPECT_EQ(requestAt(collection.items, 0).body.raw, "a");
    // The folder's false is nearer than the collection's true. The method is written "get" in the
    // input, so the rule must not depend on letter case.
    EXPECT_EQ(requestAt(folder.items, 0).body, Body());
    // The item's own setting beats the folder's, and the text "true" counts like the boolean.
    EXPECT_EQ(requestAt(folder.items, 1).body.raw, "c");
    EXPECT_EQ(requestAt(folder.items, 2).kind, RequestKind::graphql);
    EXPECT_EQ(requestAt(folder.items, 2).graphql.query, "{ a }");
    // Only the body "b" was dropped, so the count is one and the note is in the singular. The
    // GraphQL query is not counted.
    EXPECT_EQ(collection.problems,
        std::vector<std::string> { "1 request body wasn’t imported: Postman doesn’t send a body with GET or HEAD." });
}

TEST(PostmanCollection, ItemsKeepTheirOrderAndUnreadableOnesAreDropped)
{
    const APICollection collection = Postman::importCollection(R"({
        "info": {},
        "item": [
            "text", 4, {"name": "no request"}, {"name": "item not a list", "item": {}},
            {"name": "Same", "request": "a"},
            {"request": null},
            {"name": "Same", "request": "b", "item": "not a folder"},
            {"name": "Empty folder", "item": []}
        ]
    })");
    // Eight entries give four items. The string, the number, the object without a request and the
    // one whose item is not a list are dropped without moving the rest out of order. The size is
    // asserted because the lines below rely on these positions.
    ASSERT_EQ(collection.items.size(), 4u);
    EXPECT_EQ(requestAt(collection.items, 0).url, "a");
    // A null request is still a request: it gets the default name and method instead of being
    // dropped.
    EXPECT_EQ(requestAt(collection.items, 1).name, "Untitled");
    EXPECT_EQ(requestAt(collection.items, 1).method, "GET");
    // Two requests may share a name, and neither is renamed or merged. The item member of this one
    // is a string, so the entry is read as a request and not as a folder.
    EXPECT_EQ(requestAt(collection.items, 2).name, "Same");
    EXPECT_EQ(requestAt(collection.items, 2).url, "b");
    EXPECT_TRUE(folderAt(collection.items, 3).items.empty());
    // The importer leaves id and seq unset, so the place in the list is what gives the order.
    for (const APIRequest* request : collection.allRequests()) {
        EXPECT_TRUE(request->id.empty());
        EXPECT_EQ(request->seq, std::nullopt);
    }
}

TEST(PostmanCollection, NotesFollowTheDocumentDepthFirst)
{
    const APICollection collection = Postman::importCollection(R"({
        "info": {"name": "Root"}, "auth": {"type": "hawk"},
        "item": [
            {"name": "F", "auth": {"type": "awsv4"}, "item": [{"name": "R1", "request": {"auth": {"type": "ntlm"}}}]},
            {"name": "R2", "request": {"auth": {"type": "custom"}}}
        ]
    })");
    // A folder's note comes before those of its contents, and these before the next sibling's, so
    // R1 precedes R2; going level by level would swap them. A type the importer has no title for
    // appears as it was written, here "custom".
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> {
            "“Root” uses Hawk auth, which Vellumbry doesn’t import yet. It’s set to No Auth.",
            "“F” uses AWS Signature auth, which Vellumbry doesn’t import yet. It’s set to No Auth.",
            "“R1” uses NTLM auth, which Vellumbry doesn’t import yet. It’s set to No Auth.",
            "“R2” uses custom auth, which Vellumbry doesn’t import yet. It’s set to No Auth.",
        }));
}

TEST(PostmanCollection, BadBytesAreRepairedNotRefused)
{
    // The byte E9 followed by a quote is not valid UTF-8. It sits in an ordinary literal between
    // two raw ones, since a raw string would keep the backslash as text. It comes back as EF BF
    // BD, the UTF-8 form of the replacement character U+FFFD.
    const std::string bytes = std::string(R"({"info":{"name":"Caf)") + "\xE9" + R"("},"item":[]})";
    EXPECT_EQ(Postman::importCollection(bytes).name, "Caf\xEF\xBF\xBD");
}

TEST(PostmanEnvironment, DetectionAndRefusals)
{
    struct Case {
        std::string_view json;
        bool accepted;
    };
    // The name must be present but may be null, and values must be a list. An item member rules
    // the document out even when both are there.
    const Case cases[] = {
        { R"({"name":"Staging","values":[]})", true },
        { R"({"name":null,"values":[]})", true },
        { R"({"values":[]})", false },
        { R"({"name":"C","values":[],"item":[]})", false },
        { R"({"name":"C","values":{}})", false },
        { R"({"info":{},"item":[]})", false },
        { R"([])", false },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.json);
        if (test.accepted) {
            EXPECT_NO_THROW(Postman::importEnvironment(test.json));
            // The rest of the loop body is for refused documents only.
            continue;
        }
        try {
            Postman::importEnvironment(test.json);
            ADD_FAILURE() << "imported";
        } catch (const ImportError& error) {
            EXPECT_EQ(error.kind(), ImportError::Kind::notAnEnvironment);
            EXPECT_STREQ(error.what(), "This isn’t a Postman environment.");
        }
    }
    // Broken JSON is told apart from a document of the wrong kind, as it is for collections.
    EXPECT_THROW(Postman::importEnvironment("{"), ParseError);
}

TEST(PostmanEnvironment, ValuesNamesAndSecrets)
{
    const APIEnvironment environment = Postman::importEnvironment(R"({
        "id": "5f1c", "name": "Prod: EU/West", "_postman_variable_scope": "environment",
        "values": [
            {"key": "off", "value": "1", "enabled": false},
            {"key": "offText", "value": "2", "enabled": "FALSE"},
            {"key": "zero", "value": "3", "enabled": 0},
            {"key": "missing"},
            {"key": "token", "value": "s3cr3t", "type": "secret", "enabled": true},
            {"key": "notSecret", "value": "v", "type": "Secret"},
            {"key": 5, "value": 6},
            {"key": {"a": 1}, "value": "dropped"},
            {"value": "no key"}
        ]
    })");
    EXPECT_EQ(environment.name, "Prod: EU/West");
    // The id is a file name made from the environment's name and not Postman's own id. The colon
    // and the slash each become a hyphen and the space stays.
    EXPECT_EQ(environment.id, "Prod- EU-West.yml");
    EXPECT_EQ(environment.color, std::nullopt);
    // Nine entries give seven variables. The boolean false and the text "FALSE" switch a variable
    // off, but the number 0 does not. The type must be exactly "secret", so "Secret" stays an
    // ordinary variable. A missing value becomes empty and the number key 5 becomes "5", while an
    // object as key or no key at all drops the entry.
    const std::vector<Variable> expected {
        Variable("off", "1", false),
        Variable("offText", "2", false),
        Variable("zero", "3", true),
        Variable("missing", "", true),
        Variable("token", "s3cr3t", true, true),
        Variable("notSecret", "v", true, false),
        Variable("5", "6"),
    };
    EXPECT_EQ(environment.variables, expected);

    // A null name gets a default, and the id follows from it. An empty name gets no such default,
    // so its id below falls back to Untitled.yml.
    const APIEnvironment unnamed = Postman::importEnvironment(R"({"name":null,"values":[]})");
    EXPECT_EQ(unnamed.name, "Environment");
    EXPECT_EQ(unnamed.id, "Environment.yml");
    EXPECT_EQ(Postman::importEnvironment(R"({"name":"","values":[]})").id, "Untitled.yml");
}

} // namespace
} // namespace vellumbry
