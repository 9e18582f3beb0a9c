/*
 * Feeds small inline JSON texts to the request side of the Postman importer and compares the model
 * objects that come back. Many tests go through convert, which runs the whole request conversion
 * and insists that it raises no notes. URL, auth and script conversion are also called directly,
 * which allows null pointers and malformed blocks as input. Notes go into a vector owned by the
 * caller, so the tests about unsupported auth and signed headers make the call themselves and read
 * it afterwards. Every test builds its own input, so their order doesn't matter.
 */
#include "importers/PostmanRequest.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {
namespace {

Tree json(std::string_view text)
{
    return Tree::parseJSON(text);
}

// Converts an item's `request` value the way the collection importer does.
APIRequest convert(std::string_view requestJSON, std::string_view itemJSON = "{}")
{
    std::vector<std::string> notes;
    APIRequest request = Postman::request(json(requestJSON), "R", json(itemJSON), notes);
    // Makes convert fit only for input that comes across without a note. A test that expects one
    // has to call Postman::request with its own vector.
    EXPECT_TRUE(notes.empty());
    return request;
}

TEST(PostmanRequest, PlainURLTextKeepsItsQueryAsParameters)
{
    // The request is a bare JSON string here, not an object. The second literal needs the
    // delimiter j because its script text contains a closing parenthesis followed by a quote,
    // which would end a plain raw string early.
    const APIRequest request
        = convert(R"("{{base}}/a?x=1")", R"j({"event":[{"listen":"test","script":{"exec":"pm.test()"}}]})j");
    EXPECT_EQ(request.method, "GET");
    EXPECT_EQ(request.url, "{{base}}/a?x=1");
    // The query is copied into rows while the URL keeps it as well, so x=1 appears in both.
    EXPECT_EQ(request.params, std::vector<Param> { Param("x", "1") });
    EXPECT_TRUE(request.headers.empty());
    EXPECT_EQ(request.body, Body());
    EXPECT_EQ(request.auth, Auth::inherit());
    EXPECT_EQ(request.scripts.tests, "pm.test()");
    EXPECT_EQ(request.kind, RequestKind::http);
    EXPECT_TRUE(request.id.empty());
}

TEST(PostmanRequest, QueryRowsThenPathParametersFromTheURLObject)
{
    // The URL names id and post. The first id entry wins over its duplicate, unused is dropped
    // because the URL has no such segment, and post gets an empty row because no entry describes
    // it. The query row without a key is dropped.
    const APIRequest request = convert(R"({
        "method": "delete",
        "url": {
            "raw": "{{base}}/users/:id/posts/:post?page=1",
            "query": [{"key": "page", "value": "1", "disabled": true, "description": "Page"}, {"value": "no key"}],
            "variable": [{"key": "id", "value": "7", "description": {"content": "Whose"}},
                {"key": "id", "value": "8", "description": "Not this one"}, {"key": "unused", "value": "u"}]
        }
    })");
    EXPECT_EQ(request.method, "DELETE");
    // The raw text is kept even though its page parameter is disabled in the list; the URL isn't
    // rebuilt from the rows.
    EXPECT_EQ(request.url, "{{base}}/users/:id/posts/:post?page=1");
    const std::vector<Param> expected {
        Param("page", "1", Param::Kind::query, false, "Page"),
        Param("id", "7", Param::Kind::path, true, "Whose"),
        Param("post", "", Param::Kind::path),
    };
    EXPECT_EQ(request.params, expected);
    EXPECT_FALSE(request.params[0].enabled);
    EXPECT_EQ(request.params[0].description, "Page");

    // An empty query list still counts as a list, so it overrides the x=1 in the raw text and no
    // parameters result.
    EXPECT_TRUE(convert(R"({"url":{"raw":"h/a?x=1","query":[]}})").params.empty());
    // When query isn't a list, the raw text is parsed instead. The empty piece between the two
    // ampersands is skipped, and y without "=" becomes a row with an empty value.
    EXPECT_EQ(convert(R"({"url":{"raw":"h/a?x=1&&y","query":"not a list"}})").params,
        (std::vector<Param> { Param("x", "1"), Param("y", "") }));
}

TEST(PostmanRequest, URLTexts)
{
    // The url member is JSON source, so a plain address carries its own quotes inside the raw
    // literal.
    struct Case {
        std::string_view url;
        std::string_view text;
    };
    // A non-empty raw text wins; otherwise the URL is put together from its parts. In the long row
    // the host parts join with a dot, the port follows, and the path object without a value is
    // skipped. The disabled and keyless query rows drop out, and flag has no value, so it gets no
    // "=". In the row with the doubled slash, both slashes and the empty first segment collapse
    // into one "/", while the empty last segment keeps the closing one.
    const Case cases[] = {
        { R"("https://a.test/x")", "https://a.test/x" },
        { "42", "42" },
        { "true", "true" },
        { "null", "" },
        { "[1]", "" },
        { R"({"raw":"{{u}}","host":["ignored"]})", "{{u}}" },
        { R"({"raw":"","host":["{{sub}}","{{domain}}"],"port":"8080","path":["v1",{"value":"items"},{"x":1}],
              "query":[{"key":"off","value":"1","disabled":true},{"key":"on","value":"2"},{"key":"flag"},{"value":"v"}]})",
            "{{sub}}.{{domain}}:8080/v1/items?on=2&flag" },
        { R"({"protocol":"https","host":"api.test","path":"/v2/x"})", "https://api.test/v2/x" },
        { R"({"protocol":"","host":["h"],"port":443})", "://h:443" },
        { R"({"host":{"a":1},"path":[]})", "" },
        // Exactly one "/" between host and path, however the export writes either side.
        { R"({"protocol":"https","host":["api.example.com/"],"path":["v1","items"]})",
            "https://api.example.com/v1/items" },
        { R"({"host":"{{base}}/","path":"/v1/items"})", "{{base}}/v1/items" },
        { R"({"host":["{{base}}//"],"path":["","v1",""]})", "{{base}}/v1/" },
        { R"({"host":["h/"],"port":"8080","path":["a"]})", "h:8080/a" },
        { R"({"host":["h/"]})", "h/" },
        { R"({"protocol":"https","path":["a"]})", "https:///a" },
    };
    for (const Case& test : cases) {
        // The tree needs a name of its own because urlText takes a pointer to it.
        const Tree url = json(test.url);
        EXPECT_EQ(Postman::urlText(&url), test.text) << test.url;
    }
    // A request without any url passes a null pointer, which gives an empty text.
    EXPECT_EQ(Postman::urlText(nullptr), "");
}

TEST(PostmanRequest, RawBodyModeFollowsLanguageThenContentType)
{
    // The header member is a whole JSON object pasted into the header array, so an empty one
    // leaves the array empty.
    struct Case {
        std::string_view language; // empty: no options
        std::string_view header; // empty: no Content-Type header
        Body::Mode mode;
    };
    // JSON wins whichever side names it: language json beats an XML header, and a JSON header
    // beats language xml. An XML header in turn beats language text, even when that header is
    // disabled. Letter case is ignored, a "+json" suffix counts as JSON, and a language such as
    // javascript falls back to text.
    const Case cases[] = {
        { "json", R"({"key":"content-type","value":"text/xml"})", Body::Mode::json },
        { "", R"({"key":"Content-Type","value":"application/vnd.api+json"})", Body::Mode::json },
        { "xml", R"({"key":"Content-Type","value":"Application/JSON"})", Body::Mode::json },
        { "javascript", "", Body::Mode::text },
        { "XML", "", Body::Mode::xml },
        { "text", R"({"key":"CONTENT-TYPE","value":"text/xml","disabled":true})", Body::Mode::xml },
        { "", "", Body::Mode::text },
    };
    for (const Case& test : cases) {
        // The body object is left open here so that the options can be added before the final
        // braces close both it and the request.
        std::string request
            = R"({"method":"POST","header":[)" + std::string(test.header) + R"(],"body":{"mode":"raw","raw":"<a/>")";
        if (!test.language.empty())
            request += R"(,"options":{"raw":{"language":")" + std::string(test.language) + R"("}})";
        request += "}}";
        SCOPED_TRACE(request);
        const APIRequest converted = convert(request);
        EXPECT_EQ(converted.body.mode, test.mode);
        // The text is XML in the JSON rows too, which shows that the mode isn't guessed from the
        // content.
        EXPECT_EQ(converted.body.raw, "<a/>");
        // The header row is neither dropped when disabled nor added when missing.
        EXPECT_EQ(converted.headers.size(), test.header.empty() ? 0u : 1u);
    }
}

// Postman sends nothing for an empty raw text or form either: no body, and so no Content-Type.
TEST(PostmanRequest, BodiesThatGiveNoBody)
{
    // Mode names must match exactly, so "RAW" gives no body. A JSON language without any text
    // doesn't make a JSON body, and a form whose only row has no key counts as empty.
    for (const std::string_view body : { R"({"mode":"raw","raw":"x","disabled":true})", R"({"mode":"none"})",
             R"({"mode":"RAW","raw":"x"})", R"({"raw":"x"})", R"("raw")", R"({"mode":"raw","raw":""})",
             R"({"mode":"raw","options":{"raw":{"language":"json"}}})", R"({"mode":"urlencoded","urlencoded":[]})",
             R"({"mode":"urlencoded","urlencoded":[{"value":"no key"}]})", R"({"mode":"formdata"})",
             R"({"mode":"formdata","formdata":[]})" }) {
        const APIRequest request = convert(R"({"header":[{"key":"A","value":"1"}],"body":)" + std::string(body) + "}");
        EXPECT_EQ(request.body, Body()) << body;
        // The unrelated header stays and no Content-Type joins it.
        EXPECT_EQ(request.headers.size(), 1u);
    }
}

TEST(PostmanRequest, FormFileAndGraphQLBodies)
{
    // An empty description counts as absent, a missing value becomes an empty text, and the row
    // without a key is dropped.
    const APIRequest form = convert(R"({"method":"POST","body":{"mode":"urlencoded","urlencoded":[
        {"key":"a","value":"1","description":""},{"key":"b","disabled":true,"description":"Optional"},
        {"value":"no key"}]}})");
    EXPECT_EQ(form.body.mode, Body::Mode::formURLEncoded);
    EXPECT_EQ(form.body.form, (std::vector<KeyValue> { KeyValue("a", "1"), KeyValue("b", "", false, "Optional") }));

    // A file row's src may be a list or a single text. The null inside the list is skipped, and an
    // object gives a file row with no files.
    const APIRequest multipart = convert(R"({"method":"POST","body":{"mode":"formdata","formdata":[
        {"key":"note","value":"hi","type":"text","contentType":"text/plain"},
        {"key":"photos","type":"file","src":["/tmp/a.png",null,"b.png"]},
        {"key":"one","type":"file","src":"c.txt","disabled":true},
        {"key":"none","type":"file","src":{"x":1},"contentType":""},
        {"type":"file","src":"lost.txt"}]}})");
    // Five rows go in and four come out, because the last has no key. The check also guards the
    // indexed reads below.
    ASSERT_EQ(multipart.body.multipart.size(), 4u);
    const MultipartField& note = multipart.body.multipart[0];
    EXPECT_FALSE(note.isFile);
    EXPECT_EQ(note.value, "hi");
    EXPECT_EQ(note.contentType, "text/plain");
    const MultipartField& photos = multipart.body.multipart[1];
    EXPECT_TRUE(photos.isFile);
    EXPECT_EQ(photos.value, "");
    EXPECT_EQ(photos.files, (std::vector<std::string> { "/tmp/a.png", "b.png" }));
    // An absent content type stays unset, while the empty one on the last row is kept as an empty
    // text.
    EXPECT_EQ(photos.contentType, std::nullopt);
    EXPECT_EQ(photos.fileName, std::nullopt);
    EXPECT_EQ(photos.asText, std::nullopt);
    EXPECT_EQ(multipart.body.multipart[2].files, std::vector<std::string> { "c.txt" });
    EXPECT_FALSE(multipart.body.multipart[2].enabled);
    EXPECT_TRUE(multipart.body.multipart[3].files.empty());
    EXPECT_EQ(multipart.body.multipart[3].contentType, "");

    const APIRequest file = convert(R"({"method":"PUT","body":{"mode":"file","file":{"src":"/data/upload.bin"}}})");
    EXPECT_EQ(file.body.mode, Body::Mode::file);
    EXPECT_EQ(file.body.files, std::vector<FileVariant> { FileVariant("/data/upload.bin", "", true) });
    EXPECT_TRUE(file.body.files[0].selected);
    // Without a file chosen yet it stays a file body, so the user sees what to choose.
    for (const std::string_view body : { R"({"mode":"file","file":{"src":null}})", R"({"mode":"file"})" }) {
        const APIRequest unchosen = convert(R"({"method":"PUT","body":)" + std::string(body) + "}");
        EXPECT_EQ(unchosen.body.mode, Body::Mode::file) << body;
        EXPECT_EQ(unchosen.body.files, std::vector<FileVariant> { FileVariant("", "", true) }) << body;
    }

    // The variables are an object here instead of text, so they are dropped and the result is
    // empty.
    const APIRequest graphql = convert(R"({"method":"GET","body":{"mode":"graphql",
        "graphql":{"query":"{ me { id } }","variables":{"dropped":true}}}})");
    EXPECT_EQ(graphql.kind, RequestKind::graphql);
    // GraphQL doesn't force POST: the method from the export stands.
    EXPECT_EQ(graphql.method, "GET");
    EXPECT_EQ(graphql.graphql.query, "{ me { id } }");
    EXPECT_EQ(graphql.graphql.variables, "");
    // The query lives in the graphql member alone, so the ordinary body must stay empty.
    EXPECT_EQ(graphql.body.mode, Body::Mode::none);
}

TEST(PostmanRequest, HeadersDocsAndMethod)
{
    // Header names keep their spaces and both X-Off rows survive in order. The text "true"
    // disables a row just as the boolean would, and the number 2 becomes the text "2". The row
    // without a key and the bare string are dropped.
    const APIRequest request = convert(R"({
        "method": "post",
        "description": {"content": "Creates it", "type": "text/markdown"},
        "header": [
            {"key": " Accept ", "value": "*/*", "description": {"content": "what we take"}},
            {"key": "X-Off", "value": "1", "disabled": "true", "description": ""},
            {"key": "X-Off", "value": 2},
            {"value": "no key"}, "text"
        ]
    })");
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.docs, "Creates it");
    const std::vector<KeyValue> expected {
        KeyValue(" Accept ", "*/*", true, "what we take"),
        KeyValue("X-Off", "1", false),
        KeyValue("X-Off", "2"),
    };
    EXPECT_EQ(request.headers, expected);
    EXPECT_EQ(request.headers[0].description, "what we take");
    // An empty description is stored as none at all, not as an empty text.
    EXPECT_EQ(request.headers[1].description, std::nullopt);
    EXPECT_EQ(convert(R"({"url":"u"})").method, "GET");
    // Even a null request gives a usable one with the default method.
    EXPECT_EQ(convert("null").method, "GET");
}

TEST(PostmanRequest, AuthBlocks)
{
    // The lambda is called on the spot so that digest can be const although its mode is changed
    // after construction.
    const auto digest = [] {
        Auth auth = Auth::basic("d", "pw");
        auth.mode = Auth::Mode::digest;
        return auth;
    }();
    // An empty optional means that the block names no auth type, which is different from an
    // explicit none.
    struct Case {
        std::string_view block;
        std::optional<Auth> auth;
    };
    // Attributes may be a list of key and value pairs in any order or a plain object; extra ones
    // such as realm are ignored. An API key with an empty name falls back to X-API-Key, and only
    // the exact text "query" moves it out of the header. An OAuth prefix is trimmed and compared
    // without case, so " bearer " gives bearer auth, while "JWT" needs an Authorization header
    // holding "JWT abc". A type that is missing, null or a list gives no auth value.
    const Case cases[] = {
        { R"({"type":"noauth"})", Auth::none() },
        { R"({"type":"inherit"})", Auth::inherit() },
        { R"({"type":"bearer","bearer":[{"key":"token","value":"{{t}}","type":"string"}]})", Auth::bearer("{{t}}") },
        { R"({"type":"bearer","bearer":{"token":"{{t}}"}})", Auth::bearer("{{t}}") },
        { R"({"type":"bearer","bearer":"text"})", Auth::bearer("") },
        { R"({"type":"basic","basic":[{"key":"password","value":"p"},{"key":"username","value":"u"}]})",
            Auth::basic("u", "p") },
        { R"({"type":"digest","digest":[{"key":"username","value":"d"},{"key":"password","value":"pw"},
              {"key":"realm","value":"r"}]})",
            digest },
        { R"({"type":"apikey","apikey":[{"key":"in","value":"header"},{"key":"key","value":""}]})",
            Auth::apikey("X-API-Key", "", Auth::Placement::header) },
        { R"({"type":"apikey","apikey":{"key":"api_key","value":"{{k}}","in":"query"}})",
            Auth::apikey("api_key", "{{k}}", Auth::Placement::query) },
        { R"({"type":"apikey","apikey":{"key":"k","in":"Query"}})", Auth::apikey("k", "", Auth::Placement::header) },
        // OAuth 2.0 that holds a token sends it as Postman does; getting one is not imported.
        { R"({"type":"oauth2","oauth2":[{"key":"accessToken","value":"{{t}}"},{"key":"addTokenTo","value":"header"},
              {"key":"grant_type","value":"client_credentials"}]})",
            Auth::bearer("{{t}}") },
        { R"({"type":"oauth2","oauth2":{"accessToken":"abc","headerPrefix":" bearer "}})", Auth::bearer("abc") },
        { R"({"type":"oauth2","oauth2":{"accessToken":"abc","headerPrefix":"JWT"}})",
            Auth::apikey("Authorization", "JWT abc", Auth::Placement::header) },
        { R"({"type":"oauth2","oauth2":[{"key":"addTokenTo","value":"queryParams"},{"key":"accessToken","value":"abc"}]})",
            Auth::apikey("access_token", "abc", Auth::Placement::query) },
        { "{}", std::nullopt },
        { R"({"bearer":[]})", std::nullopt },
        { R"({"type":null})", std::nullopt },
        { R"({"type":["bearer"]})", std::nullopt },
        { R"("bearer")", std::nullopt },
    };
    for (const Case& test : cases) {
        const Tree block = json(test.block);
        std::vector<std::string> notes;
        EXPECT_EQ(Postman::auth(&block, "R", notes), test.auth) << test.block;
        EXPECT_TRUE(notes.empty());
    }

    struct NoteCase {
        std::string_view type;
        std::string_view displayName;
    };
    // An unknown type is shown under its own name, as with custom. "Bearer" lands here too,
    // because type names are matched with their case.
    const NoteCase notImported[] = { { "oauth2", "OAuth 2.0" }, { "oauth1", "OAuth 1.0" }, { "awsv4", "AWS Signature" },
        { "hawk", "Hawk" }, { "ntlm", "NTLM" }, { "akamai", "Akamai EdgeGrid" }, { "edgegrid", "Akamai EdgeGrid" },
        { "jwt", "JWT" }, { "asap", "ASAP" }, { "custom", "custom" }, { "Bearer", "Bearer" } };
    for (const NoteCase& test : notImported) {
        const Tree block = Tree::object({ { "type", Tree::string(std::string(test.type)) } });
        // The entry already present must survive: the conversion appends to the caller's notes and
        // doesn't replace them.
        std::vector<std::string> notes { "earlier" };
        EXPECT_EQ(Postman::auth(&block, "Login", notes), Auth::none());
        EXPECT_EQ(notes,
            (std::vector<std::string> { "earlier",
                "“Login” uses " + std::string(test.displayName)
                    + " auth, which Vellumbry doesn’t import yet. It’s set to No Auth." }));
    }
    // An empty access token counts as no token, so this takes the same path as OAuth 2.0 without
    // one: no auth and one note.
    const Tree noToken = json(R"({"type":"oauth2","oauth2":[{"key":"accessToken","value":""},{"key":"tokenType",
        "value":"Bearer"}]})");
    std::vector<std::string> noTokenNotes;
    EXPECT_EQ(Postman::auth(&noToken, "Login", noTokenNotes), Auth::none());
    EXPECT_EQ(noTokenNotes.size(), 1u);
    // A boolean type is treated as an unknown type and noted, unlike null or a list, which give no
    // auth value and no note.
    const Tree boolType = json(R"({"type":true})");
    std::vector<std::string> notes;
    EXPECT_EQ(Postman::auth(&boolType, "X", notes), Auth::none());
    EXPECT_EQ(notes.size(), 1u);
}

TEST(PostmanRequest, RequestAuthKeepsInheritAndNotesCarryTheRequestName)
{
    std::vector<std::string> notes;
    // Called directly because convert would fail on the note, and because the name passed in has
    // to appear in it.
    const APIRequest login = Postman::request(json(R"({"auth":{"type":"oauth2"}})"), "Login", json("{}"), notes);
    EXPECT_EQ(login.auth, Auth::none());
    EXPECT_EQ(notes,
        std::vector<std::string> {
            "“Login” uses OAuth 2.0 auth, which Vellumbry doesn’t import yet. It’s set to No Auth." });
    EXPECT_EQ(convert(R"({"auth":{"type":"inherit"}})").auth, Auth::inherit());
}

// A signature made for one send (against a nonce, a time or the request itself) is stale by the
// next one: the header is kept as written, and the user learns to renew it.
TEST(PostmanRequest, SignedAuthorizationHeadersAreKeptWithANote)
{
    struct Case {
        std::string_view header;
        std::optional<std::string_view> kind; // in the note; none: no note
    };
    // The scheme word alone doesn't decide for OAuth: the row with a signature is noted and the
    // one with a bare token isn't. The header name is matched without case, and a space before the
    // scheme is allowed. A disabled header gives no note, nor does a name that merely ends in
    // Authorization.
    const Case cases[] = {
        { R"({"key":"Authorization","value":"Digest username=\"u\", nonce=\"n\", response=\"r\""})", "Digest" },
        { R"({"key":"authorization","value":" AWS4-HMAC-SHA256 Credential=A/20240101/us-east-1/s3/aws4_request, Signature=ab"})",
            "AWS Signature" },
        { R"({"key":"Authorization","value":"OAuth oauth_consumer_key=\"k\", oauth_signature=\"s%3D\""})",
            "OAuth 1.0" },
        { R"({"key":"Authorization","value":"OAuth ya29.token"})", std::nullopt },
        { R"({"key":"Authorization","value":"Bearer {{token}}"})", std::nullopt },
        { R"({"key":"Authorization","value":"Digest response=\"r\"","disabled":true})", std::nullopt },
        { R"({"key":"X-Authorization","value":"Digest response=\"r\""})", std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.header);
        std::vector<std::string> notes;
        const Tree value = json(R"({"method":"PUT","header":[)" + std::string(test.header) + "]}");
        const APIRequest request = Postman::request(value, "Upload", json("{}"), notes);
        // The expected row comes from converting the same header on its own, so adding a note must
        // not alter the header. The dereference needs every header in the table to convert.
        EXPECT_EQ(request.headers, std::vector<KeyValue> { *Postman::header(json(test.header)) });
        if (!test.kind) {
            EXPECT_TRUE(notes.empty());
            // The remaining check reads the kind, which the rows without a note don't have.
            continue;
        }
        EXPECT_EQ(notes,
            std::vector<std::string> { "“Upload” has an Authorization header signed for one earlier send ("
                + std::string(*test.kind) + "); it’s kept, but renew it before sending." });
    }
}

TEST(PostmanRequest, ScriptsFromEvents)
{
    // A later event for the same hook replaces the earlier one, so "first" is gone. The lines of a
    // list are joined with line breaks: 2 and true become text and null is skipped. Disabled
    // events and those with an unknown or missing hook are ignored.
    const Tree events = json(R"([
        {"listen": "prerequest", "script": {"exec": ["first"]}},
        {"listen": "prerequest", "script": {"exec": ["line 1", 2, null, true], "type": "text/javascript"}},
        {"listen": "test", "script": {"exec": "ignored"}, "disabled": true},
        {"listen": "other", "script": {"exec": "x"}},
        {"script": {"exec": "no listen"}},
        "not an event"
    ])");
    const Scripts scripts = Postman::scripts(&events);
    EXPECT_EQ(scripts.beforeRequest, "line 1\n2\ntrue");
    EXPECT_EQ(scripts.tests, "");
    EXPECT_EQ(scripts.afterResponse, "");
    EXPECT_TRUE(scripts.other.empty());

    // The later event replaces the earlier script even though it holds no usable one, so the
    // result is empty and not "a".
    const Tree emptied
        = json(R"([{"listen":"test","script":{"exec":"a"}},{"listen":"test","script":"not an object"}])");
    EXPECT_EQ(Postman::scripts(&emptied).tests, "");
    // An item without events gives a default Scripts value.
    EXPECT_EQ(Postman::scripts(nullptr), Scripts());

    // Scripts inside `request` are not Postman's: only the item's events count.
    const APIRequest request = convert(R"({"event":[{"listen":"test","script":{"exec":"inner"}}]})");
    EXPECT_EQ(request.scripts.tests, "");
}

} // namespace
} // namespace vellumbry
