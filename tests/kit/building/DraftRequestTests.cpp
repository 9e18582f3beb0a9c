/*
 * Builds a DraftRequest from a request and the collection around it, then compares its headers,
 * method, URL, parameters, body and auth with expected values. The helpers nest one request two
 * folders deep, so defaults can be set on the collection, the outer folder and the inner one
 * separately. The same request goes into the collection and to the draft, since its place in the
 * tree decides which folders it inherits from.
 */
#include "building/DraftRequest.h"
#include "building/RequestBuilder.h"

#include <gtest/gtest.h>

namespace vellumbry {
namespace {

    using Headers = std::vector<Header>;

    // A collection with the folders outer and outer/inner and the request outer/inner/r.yml.
    APICollection collectionWith(const APIRequest& request, RequestDefaults collectionDefaults = {},
        RequestDefaults outerDefaults = {}, RequestDefaults innerDefaults = {})
    {
        // Built from the inside out: each folder gets its defaults before the next level wraps it.
        APIFolder inner("outer/inner", "inner", { CollectionItem(request) });
        inner.defaults = std::move(innerDefaults);
        APIFolder outer("outer", "outer", { CollectionItem(inner) });
        outer.defaults = std::move(outerDefaults);
        APICollection collection("c", { CollectionItem(outer) });
        collection.defaults = std::move(collectionDefaults);
        return collection;
    }

    APIRequest request(std::vector<KeyValue> headers = {})
    {
        APIRequest request("outer/inner/r.yml", "r", RequestKind::http, "post", "  {{base}}/x ");
        request.headers = std::move(headers);
        return request;
    }

    RequestDefaults withHeaders(std::vector<KeyValue> headers)
    {
        RequestDefaults defaults;
        defaults.headers = std::move(headers);
        return defaults;
    }

    RequestDefaults withAuth(Auth auth)
    {
        RequestDefaults defaults;
        defaults.auth = std::move(auth);
        return defaults;
    }

    TEST(DraftRequest, MergesInheritedAndOwnHeaders)
    {
        // Names match without regard to case, and a later level replaces the value while the first
        // spelling and position stay: X-Token a, overridden by x-token b, gives X-Token b ahead of
        // Z. With own rows Accept a and accept b over an inherited ACCEPT c, the first takes over
        // the inherited row and the second is appended. Disabled rows count for nothing, and
        // inherited rows without a name are dropped.
        const struct {
            const char* what;
            std::vector<KeyValue> collection;
            std::vector<KeyValue> outer;
            std::vector<KeyValue> own;
            Headers expected;
        } cases[] = {
            { "a folder overrides the collection in place", { { "X-Token", "a" }, { "Z", "z" } }, { { "x-token", "b" } },
                {}, { { "X-Token", "b" }, { "Z", "z" } } },
            { "own repeats are kept at the end", { { "ACCEPT", "c" } }, {}, { { "Accept", "a" }, { "accept", "b" } },
                { { "ACCEPT", "a" }, { "accept", "b" } } },
            { "disabled rows neither inherit nor override", { { "A", "1" }, KeyValue("B", "2", false) }, {},
                { KeyValue("a", "off", false) }, { { "A", "1" } } },
            { "inherited duplicates collapse", { { "A", "1" }, { "a", "2" }, { "", "nameless" } }, {}, {},
                { { "A", "2" } } },
        };
        for (const auto& c : cases) {
            const APIRequest own = request(c.own);
            const DraftRequest draft(own, collectionWith(own, withHeaders(c.collection), withHeaders(c.outer)));
            EXPECT_EQ(draft.headers, c.expected) << c.what;
        }
    }

    TEST(DraftRequest, TakesMethodURLAndParams)
    {
        APIRequest own = request();
        // Of four rows, id goes to the path list, off is disabled and dropped, and q and the
        // nameless row stay as query parameters.
        own.params = { Param("q", "1"), Param("id", "7", Param::Kind::path), Param("off", "", Param::Kind::query, false),
            Param("", "nameless") };
        const DraftRequest draft(own, collectionWith(own));
        // The method is upper-cased from post, while the URL keeps its surrounding spaces and its
        // {{base}} reference.
        EXPECT_EQ(draft.method, "POST");
        EXPECT_EQ(draft.url, "  {{base}}/x ");
        ASSERT_EQ(draft.pathParams.size(), 1u);
        EXPECT_EQ(draft.pathParams[0].name, "id");
        ASSERT_EQ(draft.queryParams.size(), 2u);
        EXPECT_EQ(draft.queryParams[1].name, "");
    }

    TEST(DraftRequest, ChoosesTheBodyByKindAndMode)
    {
        APIRequest graphql = request();
        // For a GraphQL request the kind decides: query and variables become the body part, and
        // the JSON body set beside them is ignored.
        graphql.kind = RequestKind::graphql;
        graphql.body = Body::json("{}");
        graphql.graphql = GraphQLBody { "{ me }", "{\"a\":1}" };
        EXPECT_EQ(DraftRequest(graphql, collectionWith(graphql)).body,
            DraftRequest::BodyPart(DraftRequest::GraphQLPart { "{ me }", "{\"a\":1}" }));

        APIRequest socket = request();
        socket.kind = RequestKind::websocket;
        socket.body = Body::json("{}");
        // A WebSocket request gets no body part, even with JSON in its body field.
        EXPECT_EQ(DraftRequest(socket, collectionWith(socket)).body, DraftRequest::BodyPart(DraftRequest::NoBody {}));

        APIRequest sparql = request();
        // No content type is set here; it follows from the mode.
        sparql.body.mode = Body::Mode::sparql;
        sparql.body.raw = "SELECT";
        EXPECT_EQ(DraftRequest(sparql, collectionWith(sparql)).body,
            DraftRequest::BodyPart(DraftRequest::RawBody { "SELECT", "application/sparql-query" }));

        APIRequest form = request();
        form.body.mode = Body::Mode::formURLEncoded;
        form.body.form = { KeyValue("a", "1"), KeyValue("b", "2", false) };
        const DraftRequest formDraft(form, collectionWith(form));
        const auto* rows = std::get_if<DraftRequest::FormBody>(&formDraft.body);
        ASSERT_TRUE(rows);
        EXPECT_EQ(rows->rows, std::vector<KeyValue> { KeyValue("a", "1") });

        APIRequest file = request();
        file.body.mode = Body::Mode::file;
        file.body.files = { FileVariant("a.bin", "x/a"), FileVariant("b.bin", "x/b", true), FileVariant("c.bin", "x/c") };
        // One file is taken: the one marked as selected, here b.bin, else the first in the list,
        // else there is no body at all. The three checks go through these in turn on the same
        // request.
        EXPECT_EQ(DraftRequest(file, collectionWith(file)).body,
            DraftRequest::BodyPart(DraftRequest::FileBody { "b.bin", "x/b" }));
        file.body.files[1].selected = false;
        EXPECT_EQ(DraftRequest(file, collectionWith(file)).body,
            DraftRequest::BodyPart(DraftRequest::FileBody { "a.bin", "x/a" }));
        file.body.files.clear();
        EXPECT_EQ(DraftRequest(file, collectionWith(file)).body, DraftRequest::BodyPart(DraftRequest::NoBody {}));
    }

    TEST(DraftRequest, EffectiveAuthWalksFoldersInsideOut)
    {
        const Auth bearer = Auth::bearer("outer");
        const Auth basic = Auth::basic("u", "p");
        // The request's own auth counts unless it is inherit. Then folders are asked from the
        // inner to the outer, and one that says none or inherit is passed over, so bearer on outer
        // wins over none on inner. The collection comes last, and inherit there ends as none. None
        // on the request itself is different: it is final, even with basic on the collection.
        const struct {
            const char* what;
            Auth own;
            RequestDefaults collection;
            RequestDefaults outer;
            RequestDefaults inner;
            Auth expected;
        } cases[] = {
            { "inner none is passed over", Auth::inherit(), {}, withAuth(bearer), withAuth(Auth::none()), bearer },
            { "inner inherit is passed over", Auth::inherit(), {}, withAuth(bearer), withAuth(Auth::inherit()), bearer },
            { "the innermost folder wins", Auth::inherit(), withAuth(basic), withAuth(bearer),
                withAuth(Auth::bearer("inner")), Auth::bearer("inner") },
            { "collection none", Auth::inherit(), withAuth(Auth::none()), {}, {}, Auth::none() },
            { "collection basic", Auth::inherit(), withAuth(basic), {}, {}, basic },
            { "everything inherits", Auth::inherit(), withAuth(Auth::inherit()), {}, {}, Auth::none() },
            { "own none beats the collection", Auth::none(), withAuth(basic), {}, {}, Auth::none() },
        };
        for (const auto& c : cases) {
            APIRequest own = request();
            own.auth = c.own;
            const APICollection collection = collectionWith(own, c.collection, c.outer, c.inner);
            // RequestBuilder and the draft have to agree, so both are held to the same expected
            // value.
            EXPECT_EQ(RequestBuilder::effectiveAuth(own, collection), c.expected) << c.what;
            EXPECT_EQ(DraftRequest(own, collection).auth, c.expected) << c.what;
        }
    }

}  // namespace
}  // namespace vellumbry
