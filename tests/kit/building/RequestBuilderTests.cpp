#include "building/BuildError.h"
#include "building/RequestBuilder.h"
#include "building/URLText.h"

#include "support/TempDir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace vellumbry {
namespace {

    using Headers = std::vector<Header>;
    using Names = std::vector<std::string>;
    namespace fs = std::filesystem;

    DynamicValues fixedValues()
    {
        return DynamicValues {
            [] { return std::chrono::system_clock::time_point(std::chrono::seconds(1700000000)); },
            [] { return *UUID::parse("0a1b2c3d-4e5f-4a6b-8c7d-8e9fa0b1c2d3"); },
            [] { return std::int64_t { 7 }; },
        };
    }

    class RequestBuilderTest : public ::testing::Test {
    protected:
        RequestBuilderTest()
        {
            context.root = folder.path();
            context.defaultTimeout = 30;
            context.dynamic = fixedValues();
            write("a.png", "PNG");
            write("notes.txt", "hello");
        }

        void write(const fs::path& relative, const std::string& bytes)
        {
            fs::create_directories((folder / relative).parent_path());
            std::ofstream(folder / relative, std::ios::binary) << bytes;
        }

        static APIRequest request(std::string url, std::string method = "GET")
        {
            return APIRequest("r.yml", "r", RequestKind::http, std::move(method), std::move(url));
        }

        PreparedRequest build(const APIRequest& request) const
        {
            return RequestBuilder::prepare(request, APICollection("c", { CollectionItem(request) }), context);
        }

        BuildError failure(const APIRequest& request) const
        {
            try {
                build(request);
            } catch (const BuildError& error) {
                return error;
            }
            ADD_FAILURE() << "the build succeeded";
            return BuildError(BuildError::Kind::invalidURL, "");
        }

        testing::TempDir folder;
        SendContext context;
    };

    TEST_F(RequestBuilderTest, FillsPathParametersAndSchemes)
    {
        context.environment = { { "base", "https://api.example.com" } };
        APIRequest users = request("{{base}}/users/:id\n");
        users.params = { Param("id", "a b", Param::Kind::path) };
        const PreparedRequest prepared = build(users);
        EXPECT_EQ(prepared.url, "https://api.example.com/users/a%20b");
        EXPECT_TRUE(prepared.unresolved.empty());

        EXPECT_EQ(build(request("example.com/x")).url, "http://example.com/x");
        APIRequest socket = request("example.com/x", "POST");
        socket.kind = RequestKind::websocket;
        const PreparedRequest opened = build(socket);
        EXPECT_EQ(opened.url, "ws://example.com/x");
        EXPECT_EQ(opened.method, "GET");
        EXPECT_EQ(opened.header("Accept"), std::nullopt);
    }

    TEST_F(RequestBuilderTest, MergesQueryParametersIntoTheURL)
    {
        APIRequest paged = request("https://h/p?page=2&a+b=1");
        paged.params = { Param("page", "3"), Param("a b", "2"), Param("q", "x y"), Param("", "nameless") };
        EXPECT_EQ(build(paged).url, "https://h/p?page=2&a+b=1&q=x%20y");

        paged.url = "https://h/p?api_key=old";
        paged.params = { Param("page", "1") };
        paged.auth = Auth::apikey("api_key", "new", Auth::Placement::query);
        EXPECT_EQ(build(paged).url, "https://h/p?api_key=old&page=1&api_key=new");
    }

    // A reference that is a whole query item holds query text, items and all; one inside an
    // item's name or value is that name or value, whatever it holds. The rows the URL text holds
    // are never added again.
    TEST_F(RequestBuilderTest, AReferenceThatIsAWholeQueryItemIsQueryText)
    {
        context.environment = { { "baseUrl", "https://h" }, { "qs", "a=1&b=2" }, { "hash", "1#2" } };
        const struct {
            const char* url;
            const char* sent;
        } cases[] = {
            { "{{baseUrl}}/items?{{qs}}", "https://h/items?a=1&b=2" },
            { "{{baseUrl}}/items?{{qs}}&c=3", "https://h/items?a=1&b=2&c=3" },
            { "{{baseUrl}}/items?c=3&{{qs}}#top", "https://h/items?c=3&a=1&b=2#top" },
            { "{{baseUrl}}/items?x={{qs}}", "https://h/items?x=a=1%26b=2" },
            { "{{baseUrl}}/items?{{qs}}=v", "https://h/items?a%3D1%26b%3D2=v" },
            { "{{baseUrl}}/items?x={{hash}}&c=3", "https://h/items?x=1%232&c=3" },
            { "{{baseUrl}}/items?{{missing}}&c=3", "https://h/items?%7B%7Bmissing%7D%7D&c=3" },
        };
        for (const auto& test : cases) {
            APIRequest items = request(test.url);
            items.params = URLText::params(items.url, {});
            EXPECT_EQ(build(items).url, test.sent) << test.url;
        }
    }

    TEST_F(RequestBuilderTest, AddsAuth)
    {
        const auto authorization = [&](Auth auth, std::vector<KeyValue> headers = {}) {
            APIRequest authed = request("https://h");
            authed.auth = std::move(auth);
            authed.headers = std::move(headers);
            return build(authed).header("Authorization");
        };
        context.secrets = { { "token", "s3cret" } };
        EXPECT_EQ(authorization(Auth::bearer("{{token}}")), "Bearer s3cret");
        EXPECT_EQ(authorization(Auth::bearer("")), std::nullopt);
        EXPECT_EQ(authorization(Auth::bearer("t"), { KeyValue("authorization", "Mine") }), "Mine");
        EXPECT_EQ(authorization(Auth::basic("", "")), "Basic Og==");
        EXPECT_EQ(authorization(Auth::basic("user", "pass")), "Basic dXNlcjpwYXNz");

        APIRequest keyed = request("https://h");
        keyed.auth = Auth::apikey("X-Key", "{{token}}", Auth::Placement::header);
        EXPECT_EQ(build(keyed).header("x-key"), "s3cret");
        keyed.headers = { KeyValue("x-key", "own") };
        EXPECT_EQ(build(keyed).header("X-Key"), "own");

        APIRequest digest = request("https://h");
        digest.auth = Auth::basic("u", "{{token}}");
        digest.auth.mode = Auth::Mode::digest;
        const PreparedRequest prepared = build(digest);
        EXPECT_EQ(prepared.digest, (DigestCredentials { "u", "s3cret" }));
        EXPECT_EQ(prepared.header("Authorization"), std::nullopt);
    }

    TEST_F(RequestBuilderTest, MarksHeadersThatCarryACredentialTheirNamesDoNotAnnounce)
    {
        context.secrets = { { "token", "s3cret" } };
        context.environmentSecrets = { { "apiSecret", "sig-key" } };
        context.environment = { { "apiSecret", "sig-key" }, { "region", "eu" } };
        APIRequest keyed = request("https://h");
        keyed.auth = Auth::apikey("Ocp-Apim-Subscription-Key", "{{token}}", Auth::Placement::header);
        keyed.headers = { KeyValue("X-Request-Sig", "v1:{{apiSecret}}"), KeyValue("X-Region", "{{region}}"),
            KeyValue("X-Trace", "s3cre") };
        const PreparedRequest prepared = build(keyed);
        EXPECT_EQ(prepared.secretHeaderNames, (std::set<std::string> { "ocp-apim-subscription-key", "x-request-sig" }));
        EXPECT_TRUE(prepared.isSecretHeader("OCP-APIM-Subscription-Key"));
        EXPECT_TRUE(prepared.isSecretHeader("Cookie"));
        EXPECT_FALSE(prepared.isSecretHeader("X-Region"));
        // A part of a stored value gives nothing away.
        EXPECT_FALSE(prepared.isSecretHeader("X-Trace"));

        APIRequest bearer = request("https://h");
        bearer.auth = Auth::bearer("literal");
        EXPECT_EQ(build(bearer).secretHeaderNames, (std::set<std::string> { "authorization" }));
        EXPECT_TRUE(build(request("https://h")).secretHeaderNames.empty());
    }

    TEST_F(RequestBuilderTest, AddsDefaultHeadersAndSettings)
    {
        APIRequest json = request("https://h", "post");
        json.body = Body::json("{\"a\":1}");
        json.headers = { KeyValue("content-type", "text/plain") };
        json.settings.timeout = 2500;
        json.settings.maxRedirects = -3;
        json.settings.followRedirects = false;
        const PreparedRequest prepared = build(json);
        EXPECT_EQ(prepared.method, "POST");
        EXPECT_EQ(prepared.headers,
            (Headers { { "content-type", "text/plain" }, { "User-Agent", "Vellumbry/1.0" }, { "Accept", "*/*" } }));
        EXPECT_EQ(prepared.body, "{\"a\":1}");
        EXPECT_DOUBLE_EQ(prepared.timeout, 2.5);
        EXPECT_EQ(prepared.maxRedirects, 0);
        EXPECT_FALSE(prepared.followRedirects);

        for (const double setting : { 0.0, -5.0 }) {
            json.settings.timeout = setting;
            EXPECT_DOUBLE_EQ(build(json).timeout, 30);
        }
        EXPECT_EQ(build(request("https://h")).body, std::nullopt);
    }

    TEST_F(RequestBuilderTest, EncodesFormBodies)
    {
        APIRequest form = request("https://h", "POST");
        form.body.mode = Body::Mode::formURLEncoded;
        form.body.form = { KeyValue("a b", "c+d"), KeyValue("e", "{{v}}"), KeyValue("", "x") };
        context.runtime = { { "v", "f&g" } };
        const PreparedRequest prepared = build(form);
        EXPECT_EQ(prepared.body, "a+b=c%2Bd&e=f%26g");
        EXPECT_EQ(prepared.header("Content-Type"), "application/x-www-form-urlencoded");
    }

    TEST_F(RequestBuilderTest, SendsGraphQL)
    {
        APIRequest graphql("r.yml", "r", RequestKind::graphql, "GET", "https://h/graphql");
        graphql.method = "GET";
        graphql.graphql = GraphQLBody { "{ user(id: \"1\") { name } }", "{\n  \"a\": 1,\n  \"b\": [true, null]\n}" };
        PreparedRequest prepared = build(graphql);
        EXPECT_EQ(prepared.url,
            "https://h/graphql?query=%7B%20user%28id%3A%20%221%22%29%20%7B%20name%20%7D%20%7D"
            "&variables=%7B%22a%22%3A1%2C%22b%22%3A%5Btrue%2Cnull%5D%7D");
        EXPECT_EQ(prepared.body, std::nullopt);

        graphql.graphql.variables = " \n ";
        EXPECT_EQ(build(graphql).url, "https://h/graphql?query=%7B%20user%28id%3A%20%221%22%29%20%7B%20name%20%7D%20%7D");

        graphql.method = "POST";
        prepared = build(graphql);
        EXPECT_EQ(prepared.body, "{\"query\":\"{ user(id: \\\"1\\\") { name } }\",\"variables\":{}}");
        EXPECT_EQ(prepared.header("Content-Type"), "application/json");

        graphql.graphql.variables = "{a:1}";
        const BuildError error = failure(graphql);
        EXPECT_EQ(error.kind(), BuildError::Kind::badGraphQLVariables);
        EXPECT_TRUE(std::string(error.what()).starts_with("The GraphQL variables aren’t valid JSON: ")) << error.what();
    }

    TEST_F(RequestBuilderTest, LaysOutMultipartForms)
    {
        APIRequest upload = request("https://h", "POST");
        upload.body.mode = Body::Mode::multipart;
        MultipartField files("fi\"le", "", { "a.png", "{{dir}}/notes.txt" }, true);
        MultipartField named("named", "", { "a.png" }, true, "image/x-custom", true, "{{name}}");
        MultipartField asText("plain", "", { "notes.txt" }, true, std::nullopt, true, std::nullopt, true);
        upload.body.multipart = { MultipartField("note", "{{name}}", {}, false, "text/x-note"), files, named, asText,
            MultipartField("", "nameless"), MultipartField("empty", "", {}, true) };
        context.environment = { { "dir", "." }, { "name", "n\"1" } };
        const PreparedRequest prepared = build(upload);
        const std::string boundary = "----VellumbryBoundary0A1B2C3D4E5F4A6B";
        EXPECT_EQ(prepared.header("Content-Type"), "multipart/form-data; boundary=" + boundary);
        const std::string expected = "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"note\"\r\nContent-Type: text/x-note\r\n\r\nn\"1\r\n"
            "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"fi%22le\"; filename=\"a.png\"\r\nContent-Type: image/png\r\n\r\nPNG\r\n"
            "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"fi%22le\"; filename=\"notes.txt\"\r\nContent-Type: text/plain\r\n\r\nhello\r\n"
            "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"named\"; filename=\"n%221\"\r\nContent-Type: image/x-custom\r\n\r\nPNG\r\n"
            "--" + boundary + "\r\n"
            "Content-Disposition: form-data; name=\"plain\"\r\n\r\nhello\r\n"
            "--" + boundary + "--\r\n";
        EXPECT_EQ(prepared.body, expected);
        // What the copies of the request write: the absolute paths of the files sent, which a copy
        // run in any folder reads.
        const std::string png = (folder / "a.png").string();
        const std::vector<PreparedPart> parts = {
            { "note", "n\"1", std::nullopt, std::nullopt, "text/x-note" },
            { "fi\"le", "", png, "a.png", "image/png" },
            { "fi\"le", "", (folder / "notes.txt").string(), "notes.txt", "text/plain" },
            { "named", "", png, "n\"1", "image/x-custom" },
            { "plain", "hello", std::nullopt, std::nullopt, std::nullopt },
        };
        EXPECT_EQ(prepared.multipartParts, parts);

        upload.body.multipart = {};
        EXPECT_EQ(build(upload).body, "--" + boundary + "--\r\n");

        upload.body.multipart = { MultipartField("f", "", { "a.png", "{{dir}}/missing.png" }, true) };
        const BuildError error = failure(upload);
        EXPECT_EQ(error, BuildError(BuildError::Kind::unreadableFile, "{{dir}}/missing.png"));
        EXPECT_STREQ(error.what(),
            "Vellumbry can’t read “{{dir}}/missing.png”. Choose the file again, or move it into the collection folder.");
    }

    // curl keeps a multipart type the user gave, with its own boundary, and sends the parts as
    // attachments unless the type is multipart/form-data.
    TEST_F(RequestBuilderTest, KeepsTheUsersMultipartType)
    {
        APIRequest upload = request("https://h", "POST");
        upload.body.mode = Body::Mode::multipart;
        upload.body.multipart = { MultipartField("a", "1") };
        const std::string boundary = "----VellumbryBoundary0A1B2C3D4E5F4A6B";
        const struct {
            std::string given;
            std::string sent;
            std::string disposition;
        } cases[] = {
            { "multipart/related; type=\"application/json\"",
                "multipart/related; type=\"application/json\"; boundary=" + boundary, "attachment" },
            { "Multipart/Mixed", "Multipart/Mixed; boundary=" + boundary, "attachment" },
            { "multipart/form-data; boundary=mine; charset=utf-8",
                "multipart/form-data; charset=utf-8; boundary=" + boundary, "form-data" },
        };
        for (const auto& c : cases) {
            upload.headers = { KeyValue("Content-Type", c.given) };
            const PreparedRequest prepared = build(upload);
            EXPECT_EQ(prepared.header("Content-Type"), c.sent) << c.given;
            EXPECT_EQ(prepared.body,
                "--" + boundary + "\r\nContent-Disposition: " + c.disposition + "; name=\"a\"\r\n\r\n1\r\n--" + boundary
                    + "--\r\n")
                << c.given;
        }
    }

    TEST_F(RequestBuilderTest, SendsFileBodies)
    {
        APIRequest upload = request("https://h", "PUT");
        upload.body.mode = Body::Mode::file;
        const struct {
            std::string path;
            std::string contentType;
            std::optional<std::string> expected;
        } cases[] = {
            { "a.png", "", "image/png" },
            { "notes.txt", "NONE", std::nullopt },
            { "notes.txt", "text/x-mine", "text/x-mine" },
        };
        for (const auto& c : cases) {
            upload.body.files = { FileVariant(c.path, c.contentType, true) };
            const PreparedRequest prepared = build(upload);
            EXPECT_EQ(prepared.header("Content-Type"), c.expected) << c.path;
            EXPECT_TRUE(prepared.body && !prepared.body->empty());
        }
        write("data.unknownext", "?");
        upload.body.files = { FileVariant("data.unknownext", "") };
        EXPECT_EQ(build(upload).header("Content-Type"), "application/octet-stream");

        write("form.txt", "a=1\r\n&b=2\n\n");
        upload.body.files = { FileVariant("form.txt", "application/x-www-form-urlencoded", true) };
        EXPECT_EQ(build(upload).body, "a=1\r\n&b=2\n\n");
        upload.body.files[0].stripLineBreaks = true;
        EXPECT_EQ(build(upload).body, "a=1&b=2");
    }

    // A body file is read only from where the user put it: a file they picked, or the collection folder.
    TEST_F(RequestBuilderTest, ReadsBodyFilesOnlyFromSafePlaces)
    {
        testing::TempDir outside;
        std::ofstream(outside / "secret.txt") << "private";
        fs::create_symlink(outside / "secret.txt", folder / "link.txt");
        fs::create_directory(folder / "sub");
        const std::string absolute = (outside / "secret.txt").string();
        const struct {
            const char* what;
            std::string path;
            bool picked;
            bool readable;
        } cases[] = {
            { "inside the folder", "notes.txt", false, true },
            { "a detour that stays inside", "sub/../notes.txt", false, true },
            { "dot-dot out of the folder", "../" + outside.path().filename().string() + "/secret.txt", false, false },
            { "a symbolic link out of the folder", "link.txt", false, false },
            { "an absolute path nobody picked", absolute, false, false },
            { "an absolute path the user picked", absolute, true, true },
            { "a folder", "sub", false, false },
        };
        for (const auto& c : cases) {
            SendContext safe = context;
            if (c.picked)
                safe.pickedFiles.insert(outside / "secret.txt");
            EXPECT_EQ(RequestBuilder::readBodyFile(c.path, safe).has_value(), c.readable) << c.what;
        }
        SendContext rootless = context;
        rootless.root.reset();
        EXPECT_EQ(RequestBuilder::readBodyFile("notes.txt", rootless), std::nullopt);

        APIRequest upload = request("https://h", "PUT");
        upload.body.mode = Body::Mode::file;
        upload.body.files = { FileVariant(absolute, "") };
        EXPECT_EQ(failure(upload), BuildError(BuildError::Kind::unchosenFile, absolute));
        // Chosen once and gone since: chosen all the same.
        SendContext chosen = context;
        chosen.pickedFiles.insert(outside / "gone.txt");
        EXPECT_FALSE(RequestBuilder::isUnchosen((outside / "gone.txt").string(), chosen));
        EXPECT_TRUE(RequestBuilder::isUnchosen(absolute, chosen));
        EXPECT_FALSE(RequestBuilder::isUnchosen("notes.txt", chosen));
    }

    TEST_F(RequestBuilderTest, RefusesHeadersThatWouldSplit)
    {
        context.environment = { { "evil", "x\r\nX-Injected: 1" } };
        const std::vector<std::pair<std::vector<KeyValue>, Auth>> cases {
            { { KeyValue("X-A", "{{evil}}") }, Auth::none() },
            { { KeyValue("X-{{evil}}", "v") }, Auth::none() },
            { { KeyValue("X-A", std::string("a\0b", 3)) }, Auth::none() },
            { {}, Auth::bearer("{{evil}}") },
        };
        for (const auto& [headers, auth] : cases) {
            APIRequest split = request("https://h");
            split.headers = headers;
            split.auth = auth;
            EXPECT_EQ(failure(split).kind(), BuildError::Kind::invalidHeader);
        }
    }

    TEST_F(RequestBuilderTest, RefusesURLsItCannotSend)
    {
        const struct {
            std::string url;
            std::string payload;
            std::string message;
        } cases[] = {
            { "", "", "Enter a URL to send the request to." },
            { "  \n", "", "Enter a URL to send the request to." },
            { "http://", "http://", "“http://” isn’t a URL Vellumbry can send to." },
            { "file:///etc/passwd", "file:///etc/passwd", "“file:///etc/passwd” isn’t a URL Vellumbry can send to." },
            { "ftp://h/x", "ftp://h/x", "“ftp://h/x” isn’t a URL Vellumbry can send to." },
        };
        for (const auto& c : cases) {
            const BuildError error = failure(request(c.url));
            EXPECT_EQ(error, BuildError(BuildError::Kind::invalidURL, c.payload)) << c.url;
            EXPECT_EQ(error.what(), c.message);
        }
        APIRequest withQuery = request("");
        withQuery.params = { Param("a", "1") };
        EXPECT_EQ(failure(withQuery), BuildError(BuildError::Kind::invalidURL, "?a=1"));

        APIRequest badBodyAndURL("r.yml", "r", RequestKind::graphql, "POST", "");
        badBodyAndURL.graphql.variables = "[";
        EXPECT_EQ(failure(badBodyAndURL).kind(), BuildError::Kind::badGraphQLVariables);
    }

    TEST_F(RequestBuilderTest, ListsUnresolvedNamesOnceInOrder)
    {
        APIRequest loose = request("https://h/{{a}}/{{b}}", "POST");
        loose.headers = { KeyValue("X-{{c}}", "{{a}}{{d}}") };
        loose.body = Body::json("{{d}}{{e}}{{b}}");
        loose.auth = Auth::bearer("{{f}}");
        EXPECT_EQ(build(loose).unresolved, (Names { "a", "b", "c", "d", "f", "e" }));
    }

    TEST_F(RequestBuilderTest, LayersVariablesByPrecedence)
    {
        APIRequest own("outer/inner/r.yml", "r", RequestKind::http, "GET", "https://h/{{v}}");
        own.variables = { Variable("v", "request"), Variable("w", "request") };
        APIFolder inner("outer/inner", "inner", { CollectionItem(own) });
        inner.defaults.variables = { Variable("x", "inner") };
        APIFolder outer("outer", "outer", { CollectionItem(inner) });
        outer.defaults.variables = { Variable("x", "outer"), Variable("y", "outer") };
        APICollection collection("c", { CollectionItem(outer) });
        collection.defaults.variables = { Variable("y", "collection"), Variable("z", "collection") };
        context.runtime = { { "v", "runtime" } };
        context.environment = { { "z", "environment" } };
        context.secrets = { { "z", "secret" }, { "s", "secret" } };

        const RequestBuilder::Layers layers = RequestBuilder::variableLayers(own, collection, context);
        ASSERT_EQ(layers.size(), 7u);
        const VariableScope scope { layers };
        EXPECT_EQ(scope.flattened(),
            (VariableScope::Layer { { "s", "secret" }, { "v", "runtime" }, { "w", "request" }, { "x", "inner" },
                { "y", "outer" }, { "z", "environment" } }));
        EXPECT_EQ(RequestBuilder::prepare(own, collection, context).url, "https://h/runtime");
        EXPECT_EQ(RequestBuilder::variableLayers(request("x"), APICollection("c"), context).size(), 5u);
    }

    TEST(RequestBuilder, ResolvesFilePaths)
    {
        const fs::path root = "/collections/api";
        EXPECT_EQ(RequestBuilder::fileURL("/tmp/a.png", root), fs::path("/tmp/a.png"));
        EXPECT_EQ(RequestBuilder::fileURL("files/a.png", root), fs::path("/collections/api/files/a.png"));
        EXPECT_EQ(RequestBuilder::fileURL("~/a.png", root).filename(), "a.png");
        EXPECT_NE(RequestBuilder::fileURL("~/a.png", root).string().front(), '~');
        EXPECT_EQ(RequestBuilder::mimeType("x/photo.JPG"), "image/jpeg");
        EXPECT_EQ(RequestBuilder::mimeType("x/data.json"), "application/json");
        EXPECT_EQ(RequestBuilder::mimeType("x/noextension"), "application/octet-stream");
    }

}  // namespace
}  // namespace vellumbry
