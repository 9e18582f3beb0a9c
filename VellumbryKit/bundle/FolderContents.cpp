#include "bundle/FolderContents.h"

#include "base/UTF8.h"
#include "base/CaseAndSpace.h"
#include "bundle/BundleText.h"
#include "bundle/FolderFiles.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>

namespace vellumbry {

namespace {

std::string_view lastComponent(std::string_view relative)
{
    const std::size_t slash = relative.rfind('/');
    return slash == std::string_view::npos ? relative : relative.substr(slash + 1);
}

bool isOneOf(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool endsWithAny(std::string_view name, std::initializer_list<std::string_view> suffixes)
{
    return std::any_of(suffixes.begin(), suffixes.end(), [name](std::string_view suffix) { return name.ends_with(suffix); });
}

bool isSilentlyDropped(std::string_view name)
{
    return name.starts_with("._") || name == ".DS_Store";
}

// The names in a folder, sorted by bytes; nothing when it can't be listed. Takes ownership of
// `fd` (closedir closes it).
std::optional<std::vector<std::string>> listNames(int fd)
{
    DIR* listing = ::fdopendir(fd);
    if (!listing) {
        ::close(fd);
        return std::nullopt;
    }
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(listing)) {
        const std::string_view name = entry->d_name;
        if (name != "." && name != "..")
            names.emplace_back(name);
    }
    ::closedir(listing);
    std::sort(names.begin(), names.end());
    return names;
}

// One walk: the rules it applies and the lists it fills.
class Walk {
public:
    Walk(std::vector<std::string> rules, MCPBServerType serverType) : rules_(std::move(rules)), serverType_(serverType) { }

    // Walks the folder open at `directory` (borrowed, not closed).
    void run(int directory, const std::string& prefix)
    {
        const int listed = ::dup(directory);
        if (listed < 0)
            return;
        // Read from a separate descriptor so that openat below still has `directory`.
        ::lseek(directory, 0, SEEK_SET);
        const std::optional<std::vector<std::string>> names = listNames(listed);
        if (!names)
            return;
        for (const std::string& name : *names)
            visit(directory, name, prefix.empty() ? name : prefix + "/" + name);
    }

    MCPBContents result;

private:
    void skip(std::string_view relative, std::string_view reason)
    {
        result.skipped.push_back(BundleText::displayable(relative) + ": " + std::string(reason));
    }

    void visit(int directory, const std::string& name, const std::string& relative)
    {
        struct stat status {};
        const bool known = ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        const bool isLink = known && S_ISLNK(status.st_mode);
        const bool isDirectory = known && S_ISDIR(status.st_mode);
        if (isLink) {
            skip(relative, "a symbolic link (copy the real file in)");
            return;
        }
        if (const auto reason = MCPBPacker::unsafeNameReason(relative)) {
            skip(relative, *reason);
            return;
        }
        if (const auto reason = MCPBPacker::skipReason(relative, isDirectory, serverType_)) {
            if (!isSilentlyDropped(name))
                skip(relative, *reason);
            return;
        }
        if (MCPBPacker::isIgnored(relative, isDirectory, rules_)) {
            skip(relative, ".mcpbignore");
            return;
        }
        if (isDirectory) {
            const int child = ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (child < 0)
                return;  // a folder that can't be listed contributes nothing
            run(child, relative);
            ::close(child);
            return;
        }
        if (known && !S_ISREG(status.st_mode)) {
            skip(relative, "not a regular file (a pipe, socket or device)");
            return;
        }
        const bool executable = ::faccessat(directory, name.c_str(), X_OK, 0) == 0;
        result.files.push_back(MCPBFile { relative, known ? static_cast<std::int64_t>(status.st_size) : 0, executable });
    }

    const std::vector<std::string> rules_;
    const MCPBServerType serverType_;
};

}  // namespace

std::int64_t MCPBContents::totalBytes() const
{
    return std::accumulate(files.begin(), files.end(), std::int64_t { 0 },
        [](std::int64_t sum, const MCPBFile& file) { return sum + file.size; });
}

MCPBContents MCPBPacker::contents(const std::filesystem::path& folder, MCPBServerType serverType)
{
    Walk walk(ignoreRules(folder), serverType);
    const int root = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (root < 0)
        return {};
    walk.run(root, "");
    ::close(root);
    return std::move(walk.result);
}

std::vector<std::string> MCPBPacker::ignoreRules(const std::filesystem::path& folder)
{
    const std::optional<std::string> text = MCPBFolderFiles::readIfPossible(folder / ".mcpbignore");
    if (!text || !isValidUTF8(*text))
        return {};
    std::vector<std::string> rules;
    for (const std::string_view line : BundleText::splitLines(*text)) {
        const std::string_view pattern = text::trimWhitespace(line);
        if (!pattern.empty() && !pattern.starts_with('#'))
            rules.emplace_back(pattern);
    }
    return rules;
}

std::optional<std::string> MCPBPacker::skipReason(std::string_view relative, bool isDirectory, MCPBServerType serverType)
{
    const std::string_view name = lastComponent(relative);
    if (name == ".env" || (name.starts_with(".env.") && !isOneOf(name, { ".env.example", ".env.sample", ".env.template" })))
        return "secrets (.env files are never bundled)";
    // Package-manager settings often carry registry tokens; the official packer leaves them out too.
    if (isOneOf(name, { ".npmrc", ".yarnrc", ".yarnrc.yml" }))
        return "credentials (package-manager settings can hold registry tokens)";
    if (isSilentlyDropped(name))
        return "macOS file info";
    if (isOneOf(name, { ".git", ".hg", ".svn" }))
        return "version control";
    if (isOneOf(name, { ".idea", ".vscode" }))
        return "editor settings";
    if (isDirectory
        && isOneOf(name,
            { "__pycache__", ".pytest_cache", ".mypy_cache", ".ruff_cache", ".cache", ".turbo", ".nyc_output", "coverage" }))
        return "cache";
    if (isDirectory && name == ".venv" && serverType == MCPBServerType::uv)
        return "uv installs the dependencies";
    if (!isDirectory && endsWithAny(name, { ".mcpb", ".dxt" }))
        return "an older bundle";
    if (relative == "manifest.json")
        return "replaced by the manifest from this form";
    if (relative == ".mcpbignore")
        return "the ignore list itself";
    if (!isDirectory && endsWithAny(name, { ".pem", ".p12", ".key" }))
        return "a private key or certificate";
    return std::nullopt;
}

std::optional<std::string> MCPBPacker::unsafeNameReason(std::string_view relative)
{
    if (!isValidUTF8(relative))
        return "an unsafe name (not UTF-8)";
    if (relative.empty() || relative.starts_with('/'))
        return "an unsafe name (it leaves the folder)";
    std::string_view rest = relative;
    for (;;) {
        const std::size_t slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        if (component.empty() || component == "." || component == "..")
            return "an unsafe name (it leaves the folder)";
        if (slash == std::string_view::npos)
            break;
        rest.remove_prefix(slash + 1);
    }
    if (relative.find('\\') != std::string_view::npos)
        return "an unsafe name (a backslash, a folder separator on Windows)";
    if (BundleText::displayable(relative) != relative)
        return "an unsafe name (a control character)";
    return std::nullopt;
}

bool MCPBPacker::isIgnored(std::string_view relative, bool isDirectory, const std::vector<std::string>& rules)
{
    const std::string path(relative);
    const std::string name(lastComponent(relative));
    for (std::string_view pattern : rules) {
        if (pattern.starts_with('/'))
            pattern.remove_prefix(1);
        if (pattern.ends_with('/')) {
            if (!isDirectory)
                continue;
            pattern.remove_suffix(1);
        }
        const std::string& subject = pattern.find('/') != std::string_view::npos ? path : name;
        if (::fnmatch(std::string(pattern).c_str(), subject.c_str(), 0) == 0)
            return true;
    }
    return false;
}

}  // namespace vellumbry
