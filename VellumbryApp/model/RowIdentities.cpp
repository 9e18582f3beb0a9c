/*
 * Carries row ids over from the shown rows to the rows read again. Requests are paired by their id
 * through a map, at whatever folder depth, and their row lists then go through the same two-pass
 * matching.
 */
#include "RowIdentities.h"

#include <string_view>
#include <unordered_map>
#include <vector>

namespace vellumbry::app {

namespace {

template <class Row> void keepIDs(const std::vector<Row>& shown, std::vector<Row>& read)
{
    std::vector<bool> taken(shown.size(), false);
    std::vector<bool> given(read.size(), false);
    for (std::size_t row = 0; row < read.size(); ++row) {
        for (std::size_t before = 0; before < shown.size(); ++before) {
            // A shown row gives its id once, so two equal rows read take the ids of two different
            // shown rows.
            if (!taken[before] && shown[before] == read[row]) {
                read[row].id = shown[before].id;
                taken[before] = given[row] = true;
                break;
            }
        }
    }
    // Changed rows fall back to their place. Shown A, B and read A, C: C takes B's id. Shown A, B
    // and read B, C: B's id is taken, so C keeps its fresh one.
    for (std::size_t row = 0; row < read.size() && row < shown.size(); ++row) {
        if (!given[row] && !taken[row]) {
            read[row].id = shown[row].id;
            taken[row] = true;
        }
    }
}

using Shown = std::unordered_map<std::string_view, const APIRequest*>;

void keepIDs(const Shown& shown, std::vector<CollectionItem>& read)
{
    for (CollectionItem& item : read) {
        if (APIFolder* folder = item.folder()) {
            keepIDs(shown, folder->items);
            continue;
        }
        APIRequest* request = item.request();
        if (const auto before = shown.find(request->id); before != shown.end())
            keepRowIdentities(*before->second, *request);
    }
}

} // namespace

void keepRowIdentities(const APIRequest& shown, APIRequest& read)
{
    keepIDs(shown.params, read.params);
    keepIDs(shown.headers, read.headers);
    keepIDs(shown.variables, read.variables);
    keepIDs(shown.assertions, read.assertions);
    keepIDs(shown.body.form, read.body.form);
    keepIDs(shown.body.multipart, read.body.multipart);
    keepIDs(shown.body.files, read.body.files);
    keepIDs(shown.messages, read.messages);
    keepIDs(shown.mcp.env, read.mcp.env);
}

void keepRowIdentities(const APICollection& shown, APICollection& read)
{
    // The keys only view the request ids, so shown must stay unchanged while the map is used.
    Shown requests;
    for (const APIRequest* request : shown.allRequests())
        requests.emplace(request->id, request);
    keepIDs(requests, read.items);
}

} // namespace vellumbry::app
