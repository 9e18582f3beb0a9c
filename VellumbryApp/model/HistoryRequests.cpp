/*
 * Empties each value of a history request that is only a mask and records where it stood.
 * withoutMasks hands the request's fields one after another to an Unmasking, which edits them in
 * place and adds to a shared list of places. The order of those calls is the order of the list the
 * user sees.
 */
#include "HistoryRequests.h"

#include "building/SecretScrubber.h"
#include "building/URLText.h"

#include <algorithm>

namespace vellumbry::app {

namespace {

class Unmasking {
public:
    explicit Unmasking(std::vector<std::string>& emptied)
        : emptied_(emptied)
    {
    }

    void unmask(std::string& value, const std::string& place)
    {
        // Only a value that is the mask and nothing else is emptied; text that merely contains it
        // is left alone, apart from the scheme form below.
        if (value == SecretScrubber::mask) {
            value.clear();
            note(place);
            return;
        }
        // "Bearer •••": the scheme stays, the credential goes.
        for (std::string_view scheme : SecretScrubber::authSchemes) {
            // The length check leaves no room for other text between scheme and mask.
            if (value.size() == scheme.size() + SecretScrubber::mask.size() && value.starts_with(scheme)
                && value.ends_with(SecretScrubber::mask)) {
                // The scheme's last character, the space before the credential, is dropped:
                // "Bearer •••" becomes "Bearer".
                value = std::string(scheme.substr(0, scheme.size() - 1));
                note(place);
                return;
            }
        }
    }

    // Each row is named by kind and name together, so `kind` must end with a space: "the header "
    // and "Authorization".
    template <typename Row> void unmask(std::vector<Row>& rows, const std::string& kind)
    {
        for (Row& row : rows)
            unmask(row.value, kind + row.name);
    }

    void unmaskQuery(std::string& url)
    {
        url = URLText::replacingQueryValues(url, [&](std::string_view name, std::string_view value) {
            if (value != SecretScrubber::mask)
                return std::optional<std::string>();
            // The name is decoded so that it reads as the same place as the matching row in the
            // request's params.
            note("the query parameter " + URLText::decodedQueryPart(name));
            return std::optional<std::string>("");
        });
    }

private:
    void note(const std::string& place)
    {
        // A query parameter can be masked both in the URL and in the params; both give the same
        // text, which is listed once.
        if (std::find(emptied_.begin(), emptied_.end(), place) == emptied_.end())
            emptied_.push_back(place);
    }

    std::vector<std::string>& emptied_;
};

}  // namespace

TakenBackRequest withoutMasks(APIRequest request)
{
    std::vector<std::string> emptied;
    Unmasking unmasking(emptied);
    unmasking.unmask(request.auth.token, "the auth token");
    unmasking.unmask(request.auth.password, "the auth password");
    unmasking.unmask(request.auth.value, "the API key");
    unmasking.unmask(request.headers, "the header ");
    unmasking.unmaskQuery(request.url);
    for (Param& param : request.params) {
        const std::string kind = param.kind == Param::Kind::path ? "the path parameter " : "the query parameter ";
        unmasking.unmask(param.value, kind + param.name);
    }
    unmasking.unmask(request.variables, "the variable ");
    unmasking.unmask(request.mcp.env, "the server environment variable ");
    // `unmasking` refers to `emptied`, so the list is moved out only after the last call on it.
    return { std::move(request), std::move(emptied) };
}

}  // namespace vellumbry::app
