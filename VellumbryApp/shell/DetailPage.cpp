/*
 * Turns the model's sidebar state into a value that names one page, and that value into a string
 * for comparing pages. detailPage() checks the chosen history entry, workspace, request or problem
 * against the model's present data and falls back to a more general page when it is gone. It only
 * reads the model, so it has to be called again after each change.
 */
#include "DetailPage.h"

#include "AppModel.h"
#include "base/Overloaded.h"

#include <algorithm>

namespace vellumbry::app {

std::string DetailPage::identity() const
{
    return std::visit(Overloaded {
                          [](const HistoryEntryPage& page) { return "history|" + page.entry.text(); },
                          [](const NoHistoryEntry&) { return std::string("history"); },
                          [](const Request& page) {
                              // The leading word keeps the kinds apart, so a request and a folder
                              // with equal IDs differ. The read-only mark is part of the identity:
                              // "request|W|a.yml" becomes "read-only request|W|a.yml" when the
                              // collection can't be written, which makes a new page.
                              return std::string(page.readOnly ? "read-only " : "") + "request|" + page.workspace.text()
                                  + "|" + page.requestID;
                          },
                          [](const Folder& page) { return "folder|" + page.workspace.text() + "|" + page.folderID; },
                          [](const Collection& page) { return "collection|" + page.workspace.text(); },
                          [](const Welcome&) { return std::string("welcome"); },
                          [](const Problem& page) { return "problem|" + page.workspace.text() + "|" + page.problem; },
                      },
        value);
}

DetailPage detailPage(const AppModel& model)
{
    if (model.sidebarMode() == SidebarMode::history) {
        const auto& chosen = model.historySelection();
        const auto& entries = model.history().entries;
        const bool found = chosen && std::any_of(entries.begin(), entries.end(), [&](const HistoryEntry& entry) {
            return entry.id == *chosen;
        });
        if (found)
            return { DetailPage::HistoryEntryPage { *chosen } };
        return { DetailPage::NoHistoryEntry {} };
    }
    const auto& selection = model.selection();
    const Workspace* workspace = selection ? model.workspace(selection->workspace) : nullptr;
    // Covers both no selection and a selection whose workspace the model no longer has; below this
    // line both pointers are usable.
    if (!workspace)
        return { DetailPage::Welcome {} };
    if (const auto requestID = selection->requestID()) {
        if (workspace->collection().request(*requestID))
            return { DetailPage::Request { workspace->id(), *requestID, workspace->isReadOnly() } };
        return { DetailPage::Collection { workspace->id() } };
    }
    if (const auto folderID = selection->folderID())
        return { DetailPage::Folder { workspace->id(), *folderID } };
    // A problem line that is no longer listed, say after the file was read again, leads to the
    // collection's page.
    if (const auto problem = selection->problem()) {
        const auto& problems = workspace->collection().problems;
        if (std::find(problems.begin(), problems.end(), *problem) != problems.end())
            return { DetailPage::Problem { workspace->id(), *problem } };
    }
    return { DetailPage::Collection { workspace->id() } };
}

} // namespace vellumbry::app
