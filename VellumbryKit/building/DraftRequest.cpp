/*
 * Flattens a request and what it inherits from its collection into one value that can be compared
 * and hashed. The constructor picks the auth and body, splits the enabled params, then layers the
 * headers from the collection through the folders to the request itself. Nothing is resolved here:
 * texts are copied as typed, apart from the method's upper case.
 */
#include "building/DraftRequest.h"

#include "building/RequestBuilder.h"
#include "building/TextRules.h"

#include <functional>
#include <set>

namespace vellumbry {

namespace {

    void combine(std::size_t& seed, std::size_t value)
    {
        // The shifted seed makes the result depend on order, so the same values combined in
        // another order normally hash differently.
        seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }

    template <typename Row> void combineRows(std::size_t& seed, const std::vector<Row>& rows)
    {
        // The count marks where one list ends, so moving a row from the path params to the query
        // params changes what is hashed.
        combine(seed, rows.size());
        for (const Row& row : rows)
            combine(seed, row.hash());
    }

    // Inherited rows: the first header of a name (ignoring case) takes every later value.
    void mergeInherited(std::vector<Header>& headers, const std::vector<KeyValue>& rows)
    {
        // Only the value is replaced; the name's spelling and place stay. A collection's "Accept:
        // a" followed by a folder's "accept: b" gives "Accept: b". A disabled row is passed over,
        // so it doesn't remove a header inherited from further out.
        for (const KeyValue& row : rows) {
            if (!row.enabled || row.name.empty())
                continue;
            const auto existing = std::find_if(headers.begin(), headers.end(),
                [&](const Header& header) { return headerNameEquals(header.name, row.name); });
            if (existing != headers.end())
                existing->value = row.value;
            else
                headers.push_back({ row.name, row.value });
        }
    }

    // The request's own rows override an inherited header once; repeats of a name are all kept.
    void addOwn(std::vector<Header>& headers, const std::vector<KeyValue>& rows)
    {
        // Kept as a count because push_back below may reallocate and invalidate iterators. It also
        // keeps the search off the request's own rows, which are appended behind the inherited
        // ones.
        const std::size_t inheritedCount = headers.size();
        std::set<std::string> seen;
        for (const KeyValue& row : rows) {
            if (!row.enabled || row.name.empty())
                continue;
            const std::string lowered = text::lowercased(row.name);
            // Only the first row of a name may take over the inherited header. With "X: 1"
            // inherited and own rows "X: 2" and "X: 3", the 2 replaces the 1 in place and the 3 is
            // appended.
            if (seen.insert(lowered).second) {
                const auto inheritedEnd = headers.begin() + static_cast<std::ptrdiff_t>(inheritedCount);
                const auto inherited = std::find_if(headers.begin(), inheritedEnd,
                    [&](const Header& header) { return headerNameEquals(header.name, row.name); });
                if (inherited != inheritedEnd) {
                    inherited->value = row.value;
                    continue;
                }
            }
            headers.push_back({ row.name, row.value });
        }
    }

    DraftRequest::BodyPart fileBody(const std::vector<FileVariant>& files)
    {
        if (files.empty())
            return DraftRequest::NoBody {};
        // The first selected file wins if several are marked; if none is, the first in the list is
        // sent.
        const auto selected = std::find_if(files.begin(), files.end(), [](const FileVariant& file) { return file.selected; });
        const FileVariant& chosen = selected != files.end() ? *selected : files.front();
        return DraftRequest::FileBody { chosen.path, chosen.contentType, chosen.stripLineBreaks };
    }

    DraftRequest::BodyPart chooseBody(const APIRequest& request)
    {
        // The request's kind is decided before the body's mode, so a body left over in a
        // websocket, MCP or GraphQL request is ignored.
        if (request.kind == RequestKind::websocket || request.kind == RequestKind::mcp)
            return DraftRequest::NoBody {};
        if (request.kind == RequestKind::graphql)
            return DraftRequest::GraphQLPart { request.graphql.query, request.graphql.variables };
        const Body& body = request.body;
        switch (body.mode) {
        case Body::Mode::none:
            return DraftRequest::NoBody {};
        case Body::Mode::json:
            return DraftRequest::RawBody { body.raw, "application/json" };
        case Body::Mode::text:
            return DraftRequest::RawBody { body.raw, "text/plain" };
        case Body::Mode::xml:
            return DraftRequest::RawBody { body.raw, "application/xml" };
        case Body::Mode::sparql:
            return DraftRequest::RawBody { body.raw, "application/sparql-query" };
        case Body::Mode::formURLEncoded: {
            DraftRequest::FormBody form;
            // A form whose rows are all disabled still yields a FormBody with no rows, which is
            // not equal to NoBody.
            std::copy_if(body.form.begin(), body.form.end(), std::back_inserter(form.rows),
                [](const KeyValue& row) { return row.enabled; });
            return form;
        }
        case Body::Mode::multipart: {
            DraftRequest::MultipartBody multipart;
            std::copy_if(body.multipart.begin(), body.multipart.end(), std::back_inserter(multipart.fields),
                [](const MultipartField& field) { return field.enabled; });
            return multipart;
        }
        case Body::Mode::file:
            return fileBody(body.files);
        }
        return DraftRequest::NoBody {};
    }

}  // namespace

DraftRequest::DraftRequest(const APIRequest& request, const APICollection& collection)
    : name(request.name)
    , kind(request.kind)
    , method(text::uppercased(request.method))
    , url(request.url)
    , auth(RequestBuilder::effectiveAuth(request, collection))
    , body(chooseBody(request))
    , settings(request.settings)
{
    // Both lists keep the request's order; a param of a kind other than path goes to the query.
    for (const Param& param : request.params) {
        if (!param.enabled)
            continue;
        (param.kind == Param::Kind::path ? pathParams : queryParams).push_back(param);
    }
    // The order sets the precedence, as each later layer overrides the ones before. Folders are
    // applied in the order the collection returns them. The request's own rows must come last,
    // because addOwn takes everything already in the list as inherited.
    mergeInherited(headers, collection.defaults.headers);
    for (const APIFolder* folder : collection.folders(request.id))
        mergeInherited(headers, folder->defaults.headers);
    addOwn(headers, request.headers);
}

std::size_t DraftRequest::hash() const
{
    // Feeds in every member that the defaulted operator== compares. A member added later joins the
    // comparison by itself but not this hash; equal drafts would still hash alike, only with more
    // collisions.
    std::size_t seed = std::hash<std::string> {}(name);
    combine(seed, static_cast<std::size_t>(kind));
    combine(seed, std::hash<std::string> {}(method));
    combine(seed, std::hash<std::string> {}(url));
    combineRows(seed, pathParams);
    combineRows(seed, queryParams);
    combineRows(seed, headers);
    combine(seed, auth.hash());
    // The index tells apart alternatives with the same strings, such as a RawBody and a
    // GraphQLPart, and is all that NoBody adds.
    combine(seed, body.index());
    std::visit(
        [&](const auto& part) {
            using Part = std::decay_t<decltype(part)>;
            const std::hash<std::string> textHash;
            // An alternative without a branch here still compiles and silently contributes nothing
            // but its index.
            if constexpr (std::is_same_v<Part, RawBody>) {
                combine(seed, textHash(part.text));
                combine(seed, textHash(part.contentType));
            } else if constexpr (std::is_same_v<Part, FormBody>) {
                combineRows(seed, part.rows);
            } else if constexpr (std::is_same_v<Part, MultipartBody>) {
                combineRows(seed, part.fields);
            } else if constexpr (std::is_same_v<Part, FileBody>) {
                combine(seed, textHash(part.path));
                combine(seed, textHash(part.contentType));
                combine(seed, static_cast<std::size_t>(part.stripLineBreaks));
            } else if constexpr (std::is_same_v<Part, GraphQLPart>) {
                combine(seed, textHash(part.query));
                combine(seed, textHash(part.variables));
            }
        },
        body);
    combine(seed, settings.hash());
    return seed;
}

}  // namespace vellumbry
