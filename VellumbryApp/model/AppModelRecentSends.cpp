/*
 * Turns entries of the send history back into sends that can be repeated now, by finding for each
 * an open workspace and an HTTP-like request that still exists there.
 */
#include "AppModel.h"

namespace vellumbry::app {

std::optional<AppModel::RecentSend> AppModel::recentSend(const HistoryEntry& entry) const
{
    if (!entry.collectionName)
        return std::nullopt;
    for (const auto& open : workspaces_) {
        if (open->collection().name != *entry.collectionName)
            continue;
        // Only the first collection of that name counts: the entry names no folder to tell them apart.
        const APIRequest* request = open->collection().request(entry.request.id);
        if (!request || !isHTTPLike(request->kind))
            return std::nullopt;
        // The request is copied from the collection as it stands now, so it may differ from the
        // one the entry recorded.
        return RecentSend { entry, open, *request };
    }
    return std::nullopt;
}

std::vector<AppModel::RecentSend> AppModel::recentSends(std::size_t limit) const
{
    const auto entries = HistoryEntry::recentRequests(
        history_.entries, limit, [this](const HistoryEntry& entry) { return recentSend(entry).has_value(); });
    std::vector<RecentSend> sends;
    sends.reserve(entries.size());
    for (const HistoryEntry& entry : entries) {
        // The filter above kept a plain yes or no, so the pairing is looked up once more here.
        if (auto send = recentSend(entry))
            sends.push_back(std::move(*send));
    }
    return sends;
}

}  // namespace vellumbry::app
