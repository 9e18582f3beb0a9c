#pragma once

#include "model/APIRequest.h"

#include <vector>

namespace vellumbry::app {

// The params editor's two tables over one list: the query rows and the path rows of a request,
// each in their order. Writing either table regroups the list as all query rows, then all path
// rows; query rows also rewrite the URL's query (its fragment kept), path rows leave the URL alone.
std::vector<Param> queryRows(const APIRequest& request);
std::vector<Param> pathRows(const APIRequest& request);
APIRequest withQueryRows(APIRequest request, std::vector<Param> rows);
APIRequest withPathRows(APIRequest request, std::vector<Param> rows);

// A new row of the query table: empty, enabled, kind query.
Param newQueryRow();

} // namespace vellumbry::app
