/*
 * Splits a request's single list of params into query and path rows and puts edited rows of one
 * kind back. The list is rebuilt with query rows first and path rows after them, each kind in its
 * own order, so rows of the other kind are kept.
 */
#include "request/ParamRows.h"

#include "building/URLText.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

std::vector<Param> rowsOfKind(const std::vector<Param>& params, Param::Kind kind)
{
    std::vector<Param> rows;
    std::copy_if(
        params.begin(), params.end(), std::back_inserter(rows), [kind](const Param& row) { return row.kind == kind; });
    return rows;
}

std::vector<Param> joined(std::vector<Param> first, const std::vector<Param>& second)
{
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

} // namespace

std::vector<Param> queryRows(const APIRequest& request)
{
    return rowsOfKind(request.params, Param::Kind::query);
}

std::vector<Param> pathRows(const APIRequest& request)
{
    return rowsOfKind(request.params, Param::Kind::path);
}

APIRequest withQueryRows(APIRequest request, std::vector<Param> rows)
{
    request.params = joined(std::move(rows), pathRows(request));
    // The URL's query is rebuilt from the params just stored, so this must come second.
    request.url = URLText::replacingQuery(request.url, request.params);
    return request;
}

APIRequest withPathRows(APIRequest request, std::vector<Param> rows)
{
    // Path rows are replaced without touching the URL.
    request.params = joined(queryRows(request), rows);
    return request;
}

Param newQueryRow()
{
    return Param("", "", Param::Kind::query, true);
}

} // namespace vellumbry::app
