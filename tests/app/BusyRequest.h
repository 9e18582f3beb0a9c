#pragma once

#include "model/APIRequest.h"

namespace vellumbry::app::testing {

// Something in every tab of a request, so that each tab shows a count: params, headers,
// variables, the three scripts and assertions.
inline void fillEveryTab(APIRequest& request)
{
    request.params = { Param("page", "2"), Param("size", "50") };
    request.headers = { KeyValue("Accept", "*/*"), KeyValue("X-Trace", "1"), KeyValue("X-Team", "api") };
    request.variables = { Variable("id", "7"), Variable("user", "ann") };
    request.scripts.beforeRequest = "bru.setVar('a', 1);";
    request.scripts.afterResponse = "bru.setVar('b', 2);";
    request.scripts.tests = "test('ok', () => {});";
    request.assertions = { Assertion("res.status", "eq", "200"), Assertion("res.body", "isJson", "") };
}

} // namespace vellumbry::app::testing
