#pragma once

#include "base/UUID.h"

#include <string>
#include <variant>

namespace vellumbry::app {

class AppModel;

// Which page the detail area shows, from what the sidebar has chosen.
struct DetailPage {
    struct HistoryEntryPage {
        UUID entry;
        friend bool operator==(const HistoryEntryPage&, const HistoryEntryPage&) = default;
    };
    struct NoHistoryEntry {
        friend bool operator==(const NoHistoryEntry&, const NoHistoryEntry&) = default;
    };
    struct Request {
        UUID workspace;
        std::string requestID;
        // Its collection can't be written (its root file stopped reading, say): the editors are
        // made anew, read-only, the moment that changes.
        bool readOnly = false;
        friend bool operator==(const Request&, const Request&) = default;
    };
    struct Folder {
        UUID workspace;
        std::string folderID;
        friend bool operator==(const Folder&, const Folder&) = default;
    };
    struct Collection {
        UUID workspace;
        friend bool operator==(const Collection&, const Collection&) = default;
    };
    struct Welcome {
        friend bool operator==(const Welcome&, const Welcome&) = default;
    };
    // A file of the collection that did not read: its problem line.
    struct Problem {
        UUID workspace;
        std::string problem;
        friend bool operator==(const Problem&, const Problem&) = default;
    };
    using Value = std::variant<HistoryEntryPage, NoHistoryEntry, Request, Folder, Collection, Welcome, Problem>;

    Value value;

    // Two pages with the same identity are the same page: a request screen is made afresh
    // only for another request or another workspace, or when its collection stops or starts
    // being writable.
    std::string identity() const;

    friend bool operator==(const DetailPage&, const DetailPage&) = default;
};

DetailPage detailPage(const AppModel& model);

} // namespace vellumbry::app
