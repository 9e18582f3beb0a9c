/*
 * Hands text to the desktop for copying, and writes a response body to a file the user picks while
 * the window stays free.
 */
#include "AppModel.h"

#include "base/AtomicFile.h"

namespace vellumbry::app {

void AppModel::copyText(const std::string& text)
{
    platform_.desktop->copyText(text);
}

// Shared ownership keeps the body alive until the write ends, even if its response is replaced
// meanwhile.
void AppModel::saveResponseBody(std::shared_ptr<const std::string> bytes, const std::string& suggestedName)
{
    SavePanelOptions options;
    options.suggestedName = suggestedName;
    const auto file = platform_.dialogs->chooseSaveFile(options);
    if (!file)
        return;
    // A body may be hundreds of megabytes; the window stays responsive while it is written.
    startWorker([this, file = *file, bytes = std::move(bytes)]() -> std::function<void()> {
        try {
            writeFileAtomically(file, *bytes);
            return [] {};
        } catch (const FileError& error) {
            // The message is copied because the exception is gone by the time this function runs.
            return [this, message = std::string(error.what())] {
                setAlert(AppAlert("Couldn\u2019t save the body", message));
            };
        }
    });
}

} // namespace vellumbry::app
