#pragma once

#include "building/Header.h"
#include "model/APICollection.h"
#include "model/APIRequest.h"

#include <cstddef>
#include <string>
#include <variant>
#include <vector>

namespace vellumbry {

// A request as it will be sent, before any reference is resolved: inherited headers merged
// in, the effective auth chosen, disabled rows dropped, parameters split by kind and the body
// reduced to the one form its kind and mode select.
struct DraftRequest {
    struct NoBody {
        friend bool operator==(const NoBody&, const NoBody&) = default;
    };
    struct RawBody {
        std::string text;
        std::string contentType;
        friend bool operator==(const RawBody&, const RawBody&) = default;
    };
    struct FormBody {
        std::vector<KeyValue> rows;
        friend bool operator==(const FormBody&, const FormBody&) = default;
    };
    struct MultipartBody {
        std::vector<MultipartField> fields;
        friend bool operator==(const MultipartBody&, const MultipartBody&) = default;
    };
    struct FileBody {
        std::string path;
        std::string contentType;
        bool stripLineBreaks = false;
        friend bool operator==(const FileBody&, const FileBody&) = default;
    };
    struct GraphQLPart {
        std::string query;
        std::string variables;
        friend bool operator==(const GraphQLPart&, const GraphQLPart&) = default;
    };
    using BodyPart = std::variant<NoBody, RawBody, FormBody, MultipartBody, FileBody, GraphQLPart>;

    std::string name;
    RequestKind kind = RequestKind::http;
    std::string method;  // upper-cased
    std::string url;  // as typed, not trimmed
    std::vector<Param> pathParams;  // enabled path params, in order
    std::vector<Param> queryParams;  // enabled query params, in order
    std::vector<Header> headers;
    Auth auth = Auth::none();
    BodyPart body;
    RequestSettings settings;

    DraftRequest() = default;
    DraftRequest(const APIRequest& request, const APICollection& collection);

    friend bool operator==(const DraftRequest&, const DraftRequest&) = default;
    std::size_t hash() const;
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::DraftRequest> {
    std::size_t operator()(const vellumbry::DraftRequest& draft) const { return draft.hash(); }
};
