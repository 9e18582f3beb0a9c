#pragma once

#include "model/RequestRows.h"
#include "model/Tree.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Small readings that the Postman units share.
namespace vellumbry::Postman {

// A description: a scalar's text, or the `content` text of an object; empty otherwise.
inline std::string docsText(const Tree* value)
{
    if (!value)
        return {};
    if (value->pairs()) {
        const Tree* content = (*value)["content"];
        return content ? content->scalarText().value_or("") : std::string();
    }
    return value->scalarText().value_or("");
}

inline std::optional<std::string> nonEmptyDocs(const Tree* value)
{
    std::string docs = docsText(value);
    return docs.empty() ? std::nullopt : std::optional<std::string>(std::move(docs));
}

// One enabled query row per piece of the URL's query (after the first "?", before the first
// "#"), split at "&" and at each piece's first "=", as written: nothing is decoded.
inline std::vector<Param> queryParamsOf(std::string_view url)
{
    const std::size_t question = url.find('?');
    if (question == std::string_view::npos)
        return {};
    std::string_view query = url.substr(question + 1);
    query = query.substr(0, std::min(query.find('#'), query.size()));
    std::vector<Param> params;
    while (!query.empty()) {
        const std::size_t amp = std::min(query.find('&'), query.size());
        const std::string_view piece = query.substr(0, amp);
        query.remove_prefix(std::min(amp + 1, query.size()));
        if (piece.empty())
            continue;
        const std::size_t equals = piece.find('=');
        if (equals == std::string_view::npos)
            params.emplace_back(std::string(piece), "", Param::Kind::query, true);
        else
            params.emplace_back(std::string(piece.substr(0, equals)), std::string(piece.substr(equals + 1)),
                Param::Kind::query, true);
    }
    return params;
}

}  // namespace vellumbry::Postman
