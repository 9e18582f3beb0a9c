/*
 * Imports whole Insomnia export files from the fixtures folder and checks the finished
 * APICollection: its folder tree, requests, variables, environments and the list of problems shown
 * to the user. The bytes go straight to Insomnia::importData, so reading the export, building the
 * tree and converting the parts are tested together. One fixture is a v5 export, one a v4 JSON
 * export and one a v4 YAML export with two workspaces. Expected values repeat the fixture
 * contents, so a fixture and its test have to change together.
 */
#include "ImportFiles.h"
#include "importers/Insomnia.h"

#include "building/URLText.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

// EXPECT is used because ASSERT returns without a value and can't be used in a function that
// returns one. With an unreadable fixture the name is reported and the import still runs.
APICollection importFixture(const std::string& name)
{
    const std::string bytes = testing::fileBytes(testing::importFixture("insomnia/" + name));
    EXPECT_FALSE(bytes.empty()) << name;
    return Insomnia::importData(bytes);
}

// Lists one level only, in order, so a test names the children of a folder separately.
std::vector<std::string> names(const std::vector<CollectionItem>& items)
{
    std::vector<std::string> out;
    for (const CollectionItem& item : items)
        out.push_back(item.name());
    return out;
}

// Has to match the importer's note character for character, including the curly quotes and
// apostrophes. The owner is the request's name.
std::string notImported(const std::string& owner, const std::string& label)
{
    return "\u201C" + owner + "\u201D uses " + label
        + " auth, which Vellumbry doesn\u2019t import yet. It\u2019s set to No Auth.";
}

// Follows a count such as "3 scripts", so it starts with a space and doesn't depend on the number.
const std::string scriptNoteTail
    = " came across. Vellumbry runs insomnia.test, expect, environment and response as "
      "Postman\u2019s pm does; insomnia.sendRequest and require don\u2019t run. Check them.";

TEST(InsomniaFixture, V5CollectionExport)
{
    const APICollection collection = importFixture("acme-store.v5.yaml");
    EXPECT_EQ(collection.name, "Acme Store API");
    EXPECT_EQ(collection.docs, "Orders, customers and media of the Acme store.");
    // The extra parentheses are needed: the preprocessor doesn't treat braces as grouping, so the
    // commas in the list would otherwise split the macro's arguments.
    EXPECT_EQ(names(collection.items),
        (std::vector<std::string> { "Auth", "Orders", "Customer by id", "Upload product image", "Health",
            "Partner sync", "Signed S3 fetch", "Netrc host", "Live order feed", "Daily report" }));
    // Requests inside folders count as well: eight at the top level, three in Auth, three directly
    // in Orders and two in Attachments make 16.
    EXPECT_EQ(collection.allRequests().size(), 16U);

    // Folders and requests are bound by reference into the collection, so it has to stay alive and
    // unmodified while they are used.
    const APIFolder& auth = *collection.items[0].folder();
    EXPECT_EQ(auth.docs, "Token endpoints");
    EXPECT_EQ(names(auth.items), (std::vector<std::string> { "Get token", "Refresh token", "Legacy login" }));
    EXPECT_TRUE(auth.defaults.isEmpty());
    const APIRequest& token = *auth.items[0].request();
    EXPECT_EQ(token.method, "POST");
    EXPECT_EQ(token.url, "{{base_url}}/oauth/token");
    EXPECT_EQ(token.body.mode, Body::Mode::formURLEncoded);
    EXPECT_EQ(token.body.form,
        (std::vector<KeyValue> { { "grant_type", "client_credentials" }, { "scope", "orders:read orders:write" } }));
    EXPECT_EQ(token.auth, Auth::basic("{{client_id}}", "{{client_secret}}"));
    EXPECT_EQ(token.scripts.afterResponse,
        "const body = insomnia.response.json();\ninsomnia.environment.set(\"access_token\", body.access_token);");
    const APIRequest& refresh = *auth.items[1].request();
    EXPECT_EQ(refresh.auth.mode, Auth::Mode::digest);
    EXPECT_EQ(refresh.body.mode, Body::Mode::json);
    // The timestamp placeholder stands without quotes, so this text isn't valid JSON until it is
    // filled in. The body therefore has to be carried over as text and not parsed and written
    // again.
    EXPECT_EQ(refresh.body.raw,
        "{\n  \"requested_at\": \"{{$isoTimestamp}}\",\n  \"nonce\": \"{{$randomUUID}}\",\n  \"issued\": "
        "{{$timestamp}}\n}");
    // NTLM isn't supported, so this becomes No Auth and gives the first entry in the problems
    // list.
    EXPECT_EQ(auth.items[2].request()->auth, Auth::none());

    const APIFolder& orders = *collection.items[1].folder();
    // What the folder sets goes into its defaults and isn't copied into its requests; "List
    // orders" below keeps Auth::inherit() to pick it up.
    EXPECT_EQ(orders.defaults.headers, std::vector<KeyValue> { KeyValue("X-Store-Id", "{{store_id}}") });
    EXPECT_EQ(orders.defaults.auth, Auth::bearer("{{access_token}}"));
    // The collection has its own page_size of 25. Both are kept, each at its own level.
    EXPECT_EQ(orders.defaults.variables, std::vector<Variable> { Variable("page_size", "50") });
    EXPECT_EQ(
        orders.defaults.scripts.beforeRequest, "insomnia.request.setHeader(\"X-Request-Id\", crypto.randomUUID());");
    EXPECT_EQ(
        names(orders.items), (std::vector<std::string> { "List orders", "Get order", "Create order", "Attachments" }));
    const APIRequest& list = *orders.items[0].request();
    EXPECT_EQ(list.url, "{{base_url}}/orders?status=open&limit={{page_size}}");
    // The disabled cursor row is listed here but is absent from the URL above.
    EXPECT_EQ(list.params,
        (std::vector<Param> {
            { "status", "open" }, { "limit", "{{page_size}}" }, { "cursor", "", Param::Kind::query, false } }));
    EXPECT_EQ(list.auth, Auth::inherit());
    const APIRequest& get = *orders.items[1].request();
    EXPECT_EQ(get.params, std::vector<Param> { Param("orderId", "1001", Param::Kind::path) });
    EXPECT_EQ(get.docs, "Fetches one order with its lines.");
    const APIRequest& create = *orders.items[2].request();
    EXPECT_EQ(create.auth, Auth::apikey("X-Api-Key", "{{api_key}}", Auth::Placement::header));
    // The response tag can't be translated and stays inside the body. It is one of the two tags
    // counted in the problems below; the other is the prompt tag in the "Partner sync" URL.
    EXPECT_TRUE(
        create.body.raw.find("{% response 'body', 'req_0a1b2c3d4e5f40718293a4b5c6d7e8f9'") != std::string::npos);
    const APIFolder& attachments = *orders.items[3].folder();
    const APIRequest& upload = *attachments.items[0].request();
    EXPECT_EQ(upload.body.mode, Body::Mode::multipart);
    // The path is carried over exactly as the exporting machine wrote it.
    EXPECT_EQ(upload.body.multipart,
        (std::vector<MultipartField> { MultipartField("note", "Paid at the counter"),
            MultipartField("file", "", { "/home/dana/receipts/1001.pdf" }, true) }));
    EXPECT_EQ(upload.auth, Auth::apikey("api_key", "{{api_key}}", Auth::Placement::query));
    // A cookie key has no placement of its own, so it is written as a Cookie header, and the user
    // is told so in the problems.
    EXPECT_EQ(attachments.items[1].request()->auth,
        Auth::apikey("Cookie", "session={{session_id}}", Auth::Placement::header));

    const APIRequest& graphql = *collection.items[2].request();
    EXPECT_EQ(graphql.kind, RequestKind::graphql);
    EXPECT_EQ(graphql.method, "POST");
    EXPECT_EQ(graphql.graphql.query, "query Customer($id: ID!) {\n  customer(id: $id) { name email }\n}");
    // The variables were re-indented on import, so the line breaks here come from the importer's
    // formatting.
    EXPECT_EQ(graphql.graphql.variables, "{\n  \"id\": \"{{customer_id}}\"\n}");
    const APIRequest& image = *collection.items[3].request();
    EXPECT_EQ(image.body.mode, Body::Mode::file);
    // at() throws when the list is empty, which gives a failed test instead of an invalid read.
    EXPECT_EQ(image.body.files.at(0).path, "/home/dana/Pictures/shoe-42.png");
    EXPECT_EQ(image.body.files.at(0).contentType, "image/png");
    const APIRequest& health = *collection.items[4].request();
    EXPECT_EQ(health.method, "GET");
    EXPECT_EQ(health.auth, Auth::none());
    EXPECT_FALSE(health.settings.encodeURL);
    EXPECT_FALSE(health.settings.followRedirects);
    EXPECT_TRUE(health.scripts.isBlank());
    EXPECT_EQ(collection.items[5].request()->url,
        "{{base_url}}/partners/{% prompt 'Partner', 'Partner id', '', '', false, true %}/sync");
    EXPECT_EQ(collection.items[8].request()->kind, RequestKind::websocket);
    // A bearer prefix other than Bearer can't be kept in bearer mode, so it turns into a plain
    // Authorization header.
    EXPECT_EQ(collection.items[9].request()->auth,
        Auth::apikey("Authorization", "Token {{report_token}}", Auth::Placement::header));

    // The base environment becomes the collection's own variables. The nested region object is
    // flattened into dotted names, and its zones list is kept as compact JSON.
    EXPECT_EQ(collection.defaults.variables,
        (std::vector<Variable> { { "base_url", "https://api.acme.test/v2" }, { "client_id", "acme-cli" },
            { "store_id", "42" }, { "page_size", "25" }, { "region.name", "eu" },
            { "region.zones", "[\"a\",\"b\"]" } }));
    ASSERT_EQ(collection.environments.size(), 2U);
    // The first argument is the file name, made from the environment's name plus ".yml", followed
    // by the name and its colour.
    EXPECT_EQ(collection.environments[0],
        APIEnvironment("Staging.yml", "Staging", "#7d69cb",
            { { "base_url", "https://staging.acme.test/v2" }, { "report_token", "{{client_id}}-report" } }));
    // The secret keeps its name but has an empty value. The disabled debug row is kept with its
    // flag off and not dropped.
    EXPECT_EQ(collection.environments[1],
        APIEnvironment("Production.yml", "Production", "#e5493a",
            { { "base_url", "https://api.acme.test/v2" }, { "client_secret", "", true, true },
                { "debug", "true", false } }));
    // The vault's encrypted text stays behind; the row is flagged so the app keeps it in the keyring.
    EXPECT_TRUE(collection.environments[1].variables[1].secret);

    // The order is part of the check. Notes about single requests come first, in tree order with
    // folders entered where they stand, then the summed-up notes. That is why "Download invoice",
    // deep inside Orders, comes before "Customer by id".
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { notImported("Legacy login", "NTLM"),
            "\u201CDownload invoice\u201D sends its API key as a cookie; it\u2019s a Cookie header here.",
            notImported("Customer by id", "OAuth 2.0"), notImported("Upload product image", "Hawk"),
            notImported("Partner sync", "Atlassian ASAP"), notImported("Signed S3 fetch", "AWS IAM"),
            notImported("Netrc host", "Netrc"), "1 gRPC request was skipped (Vellumbry doesn\u2019t send gRPC).",
            "Insomnia\u2019s unit tests (3) were skipped. Write them as tests on each request.",
            "2 template tags ({% \u2026 %}, like response or prompt) were kept as text; replace them with a value or "
            "a variable.",
            "3 scripts" + scriptNoteTail, "2 cookies in Insomnia\u2019s cookie jar weren\u2019t imported.",
            "Insomnia doesn\u2019t export the values of vault secrets (client_secret). Type them again in the "
            "environment." }));
}

TEST(InsomniaFixture, V4JSONExport)
{
    const APICollection collection = importFixture("payments.v4.json");
    EXPECT_EQ(collection.name, "Payments (legacy)");
    EXPECT_EQ(collection.docs, "The old payments API, kept for the migration.");
    EXPECT_EQ(names(collection.items),
        (std::vector<std::string> {
            "Charges", "Ping", "Old OAuth token", "Webhook echo", "Merchant (GraphQL)", "Charge events" }));
    // Five requests at the top level, two in Charges and one in Refunds make eight. The gRPC
    // request and the entry whose parent is absent from the file aren't among them.
    EXPECT_EQ(collection.allRequests().size(), 8U);

    const APIFolder& charges = *collection.items[0].folder();
    EXPECT_EQ(charges.docs, "Card charges");
    // The dotted names refer to members of the nested merchant object, which the collection's
    // variables below hold under the same flattened names.
    EXPECT_EQ(charges.defaults.auth, Auth::basic("{{merchant.id}}", "{{merchant.key}}"));
    EXPECT_EQ(charges.defaults.variables, std::vector<Variable> { Variable("currency", "eur") });
    EXPECT_FALSE(charges.defaults.scripts.beforeRequest.empty());
    EXPECT_EQ(names(charges.items), (std::vector<std::string> { "Create charge", "List charges", "Refunds" }));
    const APIRequest& create = *charges.items[0].request();
    EXPECT_EQ(create.docs, "Charges a card. Amount in cents.");
    EXPECT_EQ(create.body.raw,
        "{\n  \"amount\": 1999,\n  \"currency\": \"eur\",\n  \"merchant\": \"{{merchant.id}}\",\n  \"idempotency\": "
        "\"{{$randomUUID}}\",\n  \"created\": {{$timestamp}}\n}");
    // The third argument is the enabled flag and the fourth the description. The uuid tag in the
    // value became a built-in variable, so it isn't counted as kept.
    EXPECT_EQ(create.headers[1], KeyValue("Idempotency-Key", "{{$randomUUID}}", true, "one per attempt"));
    EXPECT_EQ(create.auth, Auth::inherit());
    const APIRequest& list = *charges.items[1].request();
    EXPECT_EQ(list.url, "{{base_url}}/charges?expand=customer&limit=20");
    // Disabled rows are kept in the list, so starting_after can be switched on later although the
    // URL leaves it out.
    EXPECT_EQ(list.params,
        (std::vector<Param> { { "expand", "customer" }, { "limit", "20" },
            { "starting_after", "{{charge_id}}", Param::Kind::query, false } }));
    const APIFolder& refunds = *charges.items[2].folder();
    EXPECT_EQ(refunds.defaults.auth, Auth::bearer("{{refund_token}}"));
    const APIRequest& refund = *refunds.items.at(0).request();
    EXPECT_EQ(refund.body.form, (std::vector<KeyValue> { { "amount", "500" }, { "reason", "requested_by_customer" } }));
    // The path parameter's value is itself a variable reference and is converted like any other
    // field.
    EXPECT_EQ(refund.params, std::vector<Param> { Param("chargeId", "{{charge_id}}", Param::Kind::path) });

    const APIRequest& ping = *collection.items[1].request();
    EXPECT_EQ(ping.method, "HEAD");
    EXPECT_EQ(ping.auth, Auth::none());
    EXPECT_FALSE(ping.settings.encodeURL);
    EXPECT_FALSE(ping.settings.followRedirects);
    // A tag that can't be translated is kept whole, so the reference inside it also keeps
    // Insomnia's "_." form. This is the one tag the problems list counts.
    EXPECT_EQ(collection.items[3].request()->body.raw, "signature={% hash 'sha256', 'hex', '{{ _.merchant.key }}' %}");
    const APIRequest& graphql = *collection.items[4].request();
    EXPECT_EQ(graphql.kind, RequestKind::graphql);
    EXPECT_EQ(graphql.graphql.query, "{ merchant(id: \"{{merchant.id}}\") { name } }");
    EXPECT_EQ(graphql.graphql.variables, "");
    const APIRequest& events = *collection.items[5].request();
    EXPECT_EQ(events.kind, RequestKind::websocket);
    // The last flag is true for the first message and false for the second. Insomnia::wsMessage
    // sets it on a message converted alone, so the import has to clear it on the later one.
    EXPECT_EQ(events.messages,
        (std::vector<WSMessage> { { "Subscribe", WSMessage::Kind::json,
                                      "{\"subscribe\": \"charges\", \"merchant\": \"{{merchant.id}}\"}", true },
            { "Ping", WSMessage::Kind::text, "ping", false } }));

    // The merchant key is an ordinary empty variable here; the Live environment below holds it as
    // a flagged secret.
    EXPECT_EQ(collection.defaults.variables,
        (std::vector<Variable> { { "base_url", "https://api.payments.test/v1" }, { "merchant.id", "m_1001" },
            { "merchant.key", "" }, { "currencies", "[\"eur\",\"usd\"]" } }));
    ASSERT_EQ(collection.environments.size(), 2U);
    EXPECT_EQ(collection.environments[0],
        APIEnvironment("Sandbox.yml", "Sandbox", "#38bdf8", { { "base_url", "https://sandbox.payments.test/v1" } }));
    EXPECT_EQ(collection.environments[1],
        APIEnvironment("Live.yml", "Live", "#ef4444",
            { { "base_url", "https://api.payments.test/v1" }, { "merchant.key", "", true, true } }));

    // Counts of one need their own wording, "1 cookie" with "wasn't" and "replace it", where the
    // v5 test covers the plural forms. An entry whose parent isn't in the file is reported and
    // left out, not moved to the top level.
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { notImported("Old OAuth token", "OAuth 2.0"),
            "1 request or folder in this file belongs to a workspace or folder that isn\u2019t in the file, so it and "
            "what it holds weren\u2019t imported.",
            "1 gRPC request was skipped (Vellumbry doesn\u2019t send gRPC).",
            "Insomnia\u2019s unit tests (2) were skipped. Write them as tests on each request.",
            "1 template tag ({% \u2026 %}, like response or prompt) was kept as text; replace it with a value or a "
            "variable.",
            "2 scripts" + scriptNoteTail, "1 cookie in Insomnia\u2019s cookie jar wasn\u2019t imported.",
            "The design document isn\u2019t imported. In Insomnia, export it as OpenAPI and use Import > OpenAPI.",
            "Mock servers aren\u2019t imported.",
            "Insomnia doesn\u2019t export the values of vault secrets (merchant.key). Type them again in the "
            "environment." }));
}

TEST(InsomniaFixture, V4YAMLExportWithTwoWorkspaces)
{
    // With two workspaces neither name fits the whole import, so the collection gets a general
    // name and each workspace becomes a folder.
    const APICollection collection = importFixture("two-workspaces.v4.yaml");
    EXPECT_EQ(collection.name, "Insomnia Export");
    EXPECT_EQ(names(collection.items), (std::vector<std::string> { "Weather", "Maps" }));
    const APIFolder& weather = *collection.items[0].folder();
    // A workspace's base environment goes into its folder's defaults, which keeps the variables of
    // the two workspaces apart.
    EXPECT_EQ(weather.defaults.variables,
        (std::vector<Variable> { { "api", "https://api.weather.test/2.5" }, { "city", "Berlin" } }));
    const APIRequest& forecast = *weather.items.at(0).request();
    EXPECT_EQ(forecast.url, "{{api}}/forecast?city={{city}}&units=metric");
    EXPECT_EQ(forecast.auth, Auth::apikey("appid", "{{appid}}", Auth::Placement::query));
    const APIFolder& maps = *collection.items[1].folder();
    EXPECT_EQ(maps.docs, "Tiles and geocoding");
    EXPECT_EQ(names(maps.items), std::vector<std::string> { "Geocoding" });
    // A lone "%" in a query row is written into the URL as "%25", which is what goes out anyway; the
    // row keeps the text as the export gave it.
    const APIRequest& geocoding = *maps.items[0].folder()->items.at(0).request();
    EXPECT_EQ(geocoding.url, "https://maps.test/geocode?q={%25 prompt 'Place', '', 'Berlin' %25}");
    // Reading the URL back has to turn "%25" into "%" again, which shows the tag survives the
    // round trip unchanged.
    const std::vector<Param> read = URLText::params(geocoding.url, {});
    ASSERT_EQ(read.size(), 1U);
    EXPECT_EQ(read[0].value, "{% prompt 'Place', '', 'Berlin' %}");
    ASSERT_EQ(collection.environments.size(), 2U);
    // Both workspaces have an environment called Staging, so the workspace name is put in front to
    // keep the names and file names distinct.
    EXPECT_EQ(collection.environments[0],
        APIEnvironment("Weather \u2013 Staging.yml", "Weather \u2013 Staging", "#22c55e",
            { { "api", "https://staging.weather.test/2.5" } }));
    EXPECT_EQ(collection.environments[1].name, "Maps \u2013 Staging");
    EXPECT_EQ(collection.problems,
        (std::vector<std::string> { "This file has 2 Insomnia workspaces; each is a folder here.",
            "1 template tag ({% \u2026 %}, like response or prompt) was kept as text; replace it with a value or a "
            "variable." }));
}

} // namespace
} // namespace vellumbry
