#include "HistoryRequests.h"

#include "building/SecretScrubber.h"

namespace vellumbry::app {

namespace {

    void unmask(std::string& value)
    {
        if (value == SecretScrubber::mask) {
            value.clear();
            return;
        }
        // "Bearer •••": the scheme stays, the credential goes.
        for (std::string_view scheme : SecretScrubber::authSchemes) {
            if (value.size() == scheme.size() + SecretScrubber::mask.size() && value.starts_with(scheme)
                && value.ends_with(SecretScrubber::mask)) {
                value = std::string(scheme.substr(0, scheme.size() - 1));
                return;
            }
        }
    }

    void unmask(std::vector<KeyValue>& rows)
    {
        for (KeyValue& row : rows)
            unmask(row.value);
    }

}  // namespace

APIRequest withoutMasks(APIRequest request)
{
    unmask(request.auth.token);
    unmask(request.auth.password);
    unmask(request.auth.value);
    unmask(request.headers);
    for (Variable& variable : request.variables)
        unmask(variable.value);
    unmask(request.mcp.env);
    return request;
}

}  // namespace vellumbry::app
