#include "bundle/BundlePacker.h"

#include "base/UUID.h"
#include "bundle/EntryPipeline.h"
#include "bundle/ZipWriter.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vellumbry {

namespace {

constexpr std::uint32_t plainFileMode = 0644;

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
public:
    explicit TemporaryFile(std::filesystem::path path) : path_(std::move(path)) { }
    ~TemporaryFile()
    {
        if (path_.empty())
            return;
        std::error_code ignored;  // the failure that brought us here is the one to report
        std::filesystem::remove(path_, ignored);
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    const std::filesystem::path& path() const { return path_; }

    void renameTo(const std::filesystem::path& destination)
    {
        if (std::rename(path_.c_str(), destination.c_str()) != 0)
            throw ZipWriter::ZipError::cantWrite(std::strerror(errno));
        path_.clear();
    }

private:
    std::filesystem::path path_;
};

}  // namespace

MCPBPackResult MCPBPacker::pack(MCPBManifest manifest, const std::filesystem::path& folder,
    const std::optional<std::string>& icon, const std::filesystem::path& destination, std::chrono::system_clock::time_point now)
{
    return pack(std::move(manifest), folder, icon, destination, MCPBPackHooks {}, now);
}

MCPBPackResult MCPBPacker::pack(MCPBManifest manifest, const std::filesystem::path& folder,
    const std::optional<std::string>& icon, const std::filesystem::path& destination, const MCPBPackHooks& hooks,
    std::chrono::system_clock::time_point now)
{
    const auto stopIfAsked = [&hooks] {
        if (hooks.stop.stop_requested())
            throw MCPBPackCancelled();
    };
    if (icon)
        manifest.icon = "icon.png";
    std::vector<MCPBFile> files = contents(folder, manifest.serverType, hooks.stop).files;
    stopIfAsked();  // the walk above may have ended early
    if (icon)
        std::erase_if(files, [](const MCPBFile& file) { return file.path == "icon.png"; });  // the chosen icon takes its place

    MCPBPackProgress progress { 0, static_cast<std::int64_t>(files.size()) + (icon ? 2 : 1) };
    const auto report = [&] {
        if (hooks.progress)
            hooks.progress(progress);
    };
    report();
    stopIfAsked();

    // Beside the destination, so that the rename stays on one file system and replaces the old
    // bundle in one step.
    TemporaryFile temporary(destination.parent_path() / ("mcpb-" + UUID::random().text() + ".partial"));
    MCPBPackResult result;
    {
        ZipWriter writer(temporary.path());
        const std::string manifestText = manifest.manifestJSON();
        writer.add("manifest.json", manifestText, plainFileMode, now);
        result = { 1, static_cast<std::int64_t>(manifestText.size()) };
        ++progress.written;
        report();
        if (icon) {
            stopIfAsked();
            writer.add("icon.png", *icon, plainFileMode, now);
            result.files += 1;
            result.bytes += static_cast<std::int64_t>(icon->size());
            ++progress.written;
            report();
        }
        // Files are read and compressed a few at a time on worker threads, written here in walk order.
        EntryPipeline entries(folder, std::move(files), EntryPipeline::defaultThreads(),
            EntryPipeline::defaultByteBudget, EntryPipeline::defaultStreamFrom, hooks.stop);
        for (std::size_t index = 0; index < entries.size(); ++index) {
            stopIfAsked();
            ZipWriter::Entry entry = entries.next();
            result.files += 1;
            result.bytes += static_cast<std::int64_t>(entry.size());
            writer.add(std::move(entry), now);
            ++progress.written;
            report();
        }
        stopIfAsked();
        writer.close();
    }
    stopIfAsked();  // the last moment a stop keeps the destination as it was
    temporary.renameTo(destination);
    return result;
}

}  // namespace vellumbry
