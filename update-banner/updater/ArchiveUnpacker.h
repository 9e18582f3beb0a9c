#pragma once

#include "base/Cancellation.h"

#include <filesystem>
#include <functional>
#include <string_view>

namespace vellumbry::app {

// Unpacks an update's archive (TarReader) into an empty folder: folders 0755, files 0755 when
// the archive marks them executable and 0644 otherwise. Nothing is written outside the folder:
// every step into a subfolder refuses to follow a link, and files are made anew, never opened
// through something that was there. Throws UpdateInstallError, or CancellationError once
// `cancel` fires; what was unpacked so far stays for the caller to remove. Runs on a worker
// thread; `progress` is called there.
void unpackArchive(std::string_view gzipped, const std::filesystem::path& folder,
    const std::function<void(double)>& progress = {}, const CancelToken& cancel = CancelToken());

} // namespace vellumbry::app
