#include "bundle/FolderContents.h"

#include "base/CaseAndSpace.h"
#include "base/FileDescriptor.h"
#include "base/JobThreads.h"
#include "base/UTF8.h"
#include "bundle/BundleText.h"
#include "bundle/FolderFiles.h"
#include "bundle/MCPBIgnoreRules.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <iterator>
#include <memory>
#include <numeric>
#include <sys/stat.h>
#include <unistd.h>
#include <variant>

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

// A key container, or a .pem file that can't be shown to hold certificates only.
constexpr std::string_view unreadableKeyFileReason = "a private key or certificate";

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

// The absolute path of what `fd` has open, as the kernel records it; nothing when it does not say.
std::optional<std::string> pathOf(int fd)
{
    char buffer[PATH_MAX + 1];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    const ssize_t length = ::readlink(link.c_str(), buffer, PATH_MAX);
    if (length <= 0 || length >= PATH_MAX)
        return std::nullopt;
    return std::string(buffer, static_cast<std::size_t>(length));
}

struct FolderIdentity {
    dev_t device;
    ino_t inode;

    friend bool operator==(const FolderIdentity&, const FolderIdentity&) = default;
};

// What every part of one walk shares. Read-only once the walk begins, so its threads share it
// without a lock.
struct WalkContext {
    std::filesystem::path folder;
    int root;  // the folder, open for the whole walk
    std::optional<std::string> rootPath;  // the folder's own path as the kernel names it
    MCPBIgnoreRules rules;
    MCPBServerType serverType;
    std::stop_token stop;  // asked for by another thread: list no further
};

// Appends what `more` found after what `all` found.
void append(MCPBContents& all, MCPBContents&& more)
{
    const auto moveAll = [](auto& into, auto& from) {
        into.insert(into.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
    };
    moveAll(all.files, more.files);
    moveAll(all.skipped, more.skipped);
    moveAll(all.skippedLinks, more.skippedLinks);
}

// The walk of a folder and of the subfolders it walks itself. A subfolder handed to the walk's
// threads gets a walk of its own, whose findings come in at the subfolder's place, so that the
// order is the one a walk on one thread gives. Used by one thread at a time: the one that runs
// it, then the one that collects it.
class Walk {
public:
    Walk(const WalkContext& context, JobThreads& threads, std::vector<FolderIdentity> ancestors)
        : context_(context)
        , threads_(threads)
        , ancestors_(std::move(ancestors))
    {
    }

    // Walks the folder open at `directory` (borrowed, not closed).
    void run(int directory, const std::string& prefix)
    {
        struct stat status {};
        if (::fstat(directory, &status) != 0)
            return;
        const int listed = ::dup(directory);
        if (listed < 0)
            return;
        // Read from a separate descriptor so that openat below still has `directory`.
        ::lseek(directory, 0, SEEK_SET);
        const std::optional<std::vector<std::string>> names = listNames(listed);
        if (!names)
            return;
        ancestors_.push_back({ status.st_dev, status.st_ino });
        for (const std::string& name : *names) {
            if (context_.stop.stop_requested())
                break;
            visit(directory, name, prefix.empty() ? name : prefix + "/" + name);
        }
        ancestors_.pop_back();
    }

    // What the walk found, with what the walks of the subfolders it handed over found in their
    // places; waits for those.
    MCPBContents collect()
    {
        MCPBContents all;
        for (Part& part : parts_) {
            append(all, std::move(part.found));
            if (part.job) {
                threads_.finish(*part.job);
                append(all, part.subfolder->collect());
            }
        }
        parts_.assign(1, {});
        return all;
    }

private:
    // What the walk found until it handed a subfolder over, then that subfolder's walk.
    struct Part {
        MCPBContents found;
        std::shared_ptr<JobThreads::Job> job;
        std::shared_ptr<Walk> subfolder;
    };

    // Where a link leads, when it can be followed.
    struct Target {
        FileDescriptor file;  // O_PATH
        struct stat status;
        std::string relative;  // below the folder; empty for the folder itself
    };

    MCPBContents& found() { return parts_.back().found; }

    void skip(std::string_view relative, std::string_view reason)
    {
        found().skipped.push_back(BundleText::displayable(relative) + ": " + std::string(reason));
    }

    void skipLink(const std::string& relative, std::string_view reason)
    {
        skip(relative, reason);
        found().skippedLinks.push_back(relative);
    }

    // The built-in rules, then the .mcpbignore patterns; true when the entry stays out.
    bool leftOut(const std::string& name, const std::string& relative, bool isDirectory)
    {
        if (const auto reason = MCPBPacker::skipReason(relative, isDirectory, context_.serverType)) {
            if (!isSilentlyDropped(name))
                skip(relative, *reason);
            return true;
        }
        if (context_.rules.isIgnored(relative, isDirectory)) {
            skip(relative, ".mcpbignore");
            return true;
        }
        return false;
    }

    // Follows the link at `relative` without ever leaving the folder; the reason it can't be
    // followed otherwise.
    std::variant<Target, std::string> follow(int directory, const std::string& name, const std::string& relative)
    {
        constexpr std::string_view unfollowed = "a symbolic link (copy the real file in)";
        const int root = context_.root;
        const std::optional<std::string>& rootPath = context_.rootPath;
        if (!rootPath)
            return std::string(unfollowed);
        FileDescriptor file = MCPBFolderFiles::openBeneath(root, relative, O_PATH);
        if (!file.valid() && errno == EXDEV) {
            // An absolute link into the folder itself is followed like a relative one.
            char buffer[PATH_MAX + 1];
            const ssize_t length = ::readlinkat(directory, name.c_str(), buffer, PATH_MAX);
            const std::string_view target(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
            if (target == *rootPath)
                file = MCPBFolderFiles::openBeneath(root, ".", O_PATH);
            else if (target.starts_with(*rootPath + "/"))
                file = MCPBFolderFiles::openBeneath(root, std::string(target.substr(rootPath->size() + 1)), O_PATH);
            else
                errno = EXDEV;
        }
        if (!file.valid()) {
            switch (errno) {
            case EXDEV:
                return std::string("a symbolic link that leads outside the folder (copy the real file in)");
            case ENOENT:
            case ENOTDIR:
                return std::string("a symbolic link to nothing");
            case ELOOP:
                return std::string("a symbolic link that loops");
            case ENOSYS:
                return std::string(unfollowed);
            default:
                return "a symbolic link that can’t be followed (" + std::string(std::strerror(errno)) + ")";
            }
        }
        Target target { std::move(file), {}, {} };
        const std::optional<std::string> path = pathOf(target.file.get());
        // Where no link can be followed safely, the link itself is what was opened.
        if (::fstat(target.file.get(), &target.status) != 0 || S_ISLNK(target.status.st_mode) || !path)
            return std::string(unfollowed);
        if (*path != *rootPath) {
            if (!path->starts_with(*rootPath + "/"))
                return std::string(unfollowed);
            target.relative = path->substr(rootPath->size() + 1);
        }
        return target;
    }

    // What the built-in rules say of the place a link leads to, step by step along its path, so
    // that a harmless name never carries in what they keep out (a link to .env or into .git).
    std::optional<std::string> targetReason(const std::string& relative, bool isDirectory) const
    {
        for (std::size_t end = relative.find('/');; end = relative.find('/', end + 1)) {
            const bool last = end == std::string::npos;
            const std::string_view prefix = std::string_view(relative).substr(0, last ? relative.size() : end);
            if (!prefix.empty()) {
                if (auto reason = MCPBPacker::skipReason(prefix, last ? isDirectory : true, context_.serverType))
                    return reason;
            }
            if (last)
                return std::nullopt;
        }
    }

    void visit(int directory, const std::string& name, const std::string& relative)
    {
        struct stat status {};
        const bool known = ::fstatat(directory, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0;
        if (const auto reason = MCPBPacker::unsafeNameReason(relative)) {
            skip(relative, *reason);
            return;
        }
        std::optional<FileDescriptor> linked;  // what a link leads to
        if (known && S_ISLNK(status.st_mode)) {
            auto followed = follow(directory, name, relative);
            if (const auto* reason = std::get_if<std::string>(&followed)) {
                // A link that the rules leave out anyway is no loss to the server.
                if (!leftOut(name, relative, false))
                    skipLink(relative, *reason);
                return;
            }
            Target& target = std::get<Target>(followed);
            if (const auto reason = targetReason(target.relative, S_ISDIR(target.status.st_mode))) {
                skip(relative, "a symbolic link to " + BundleText::displayable(target.relative) + " — " + *reason);
                return;
            }
            status = target.status;
            linked = std::move(target.file);
        }
        const bool isDirectory = known && S_ISDIR(status.st_mode);
        if (leftOut(name, relative, isDirectory))
            return;
        if (isDirectory) {
            const FolderIdentity identity { status.st_dev, status.st_ino };
            if (linked && std::find(ancestors_.begin(), ancestors_.end(), identity) != ancestors_.end()) {
                skipLink(relative, "a symbolic link back into a folder that holds it");
                return;
            }
            auto child = std::make_shared<const FileDescriptor>(linked
                    ? ::openat(linked->get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC)
                    : ::openat(directory, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (child->valid())
                walkFolder(std::move(child), relative);  // a folder that can't be listed contributes nothing
            return;
        }
        if (known && !S_ISREG(status.st_mode)) {
            skip(relative, "not a regular file (a pipe, socket or device)");
            return;
        }
        if (name.ends_with(".pem")) {
            if (const auto reason = pemReason(relative)) {
                skip(relative, *reason);
                return;
            }
        }
        // No execute bit at all, and no one may run it (an ACL grants no more than the mode's
        // group bits show): the test is asked only of files with one.
        const bool mayRun = !known || (status.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
        const bool executable = mayRun && ::faccessat(directory, name.c_str(), X_OK, 0) == 0;
        found().files.push_back(MCPBFile { relative, known ? static_cast<std::int64_t>(status.st_size) : 0, executable });
    }

    // A .pem file that can't be read can't be shown to hold no key, so it stays out.
    std::optional<std::string> pemReason(const std::string& relative) const
    {
        try {
            return MCPBPacker::keyFileReason(MCPBFolderFiles::readBeneath(context_.folder, relative).bytes);
        } catch (const MCPBPackError&) {
            return std::string(unreadableKeyFileReason);
        }
    }

    // Hands the subfolder to the walk's threads, or walks it here when they have enough waiting.
    void walkFolder(std::shared_ptr<const FileDescriptor> folder, const std::string& relative)
    {
        auto walk = std::make_shared<Walk>(context_, threads_, ancestors_);
        auto job = threads_.start([walk, folder, relative] { walk->run(folder->get(), relative); });
        if (!job) {
            run(folder->get(), relative);
            return;
        }
        parts_.back().job = std::move(job);
        parts_.back().subfolder = std::move(walk);
        parts_.emplace_back();
    }

    const WalkContext& context_;
    JobThreads& threads_;
    std::vector<FolderIdentity> ancestors_;  // the folders being walked, outermost first
    std::vector<Part> parts_ = std::vector<Part>(1);  // the last is the one being filled
};

}  // namespace

std::int64_t MCPBContents::totalBytes() const
{
    return std::accumulate(files.begin(), files.end(), std::int64_t { 0 },
        [](std::int64_t sum, const MCPBFile& file) { return sum + file.size; });
}

MCPBContents MCPBPacker::contents(const std::filesystem::path& folder, MCPBServerType serverType)
{
    return contents(folder, serverType, {});
}

MCPBContents MCPBPacker::contents(const std::filesystem::path& folder, MCPBServerType serverType, std::stop_token stop)
{
    const FileDescriptor root(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!root.valid())
        return {};
    const WalkContext context {
        folder, root.get(), pathOf(root.get()), MCPBIgnoreRules(ignoreRules(folder)), serverType, std::move(stop)
    };
    // Each subfolder waiting for a thread holds its folder open: a few dozen at most.
    constexpr std::size_t waitingFolders = 64;
    // Declared after the context: its threads are stopped before what they read is gone.
    JobThreads threads(JobThreads::defaultThreads(), waitingFolders);
    Walk walk(context, threads, {});
    walk.run(root.get(), "");
    return walk.collect();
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
    if (!isDirectory && endsWithAny(name, { ".p12", ".key" }))
        return std::string(unreadableKeyFileReason);
    return std::nullopt;
}

std::optional<std::string> MCPBPacker::keyFileReason(std::string_view bytes)
{
    // RFC 7468 encapsulation boundaries: "-----BEGIN <label>-----". Every private key label
    // (PRIVATE KEY, ENCRYPTED PRIVATE KEY, RSA PRIVATE KEY, EC PRIVATE KEY, OPENSSH PRIVATE KEY,
    // …) ends in PRIVATE KEY.
    constexpr std::string_view begin = "-----BEGIN ";
    bool anyBlock = false;
    for (std::size_t at = bytes.find(begin); at != std::string_view::npos; at = bytes.find(begin, at + 1)) {
        anyBlock = true;
        const std::size_t labelStart = at + begin.size();
        const std::size_t labelEnd = bytes.find("-----", labelStart);
        const std::size_t lineEnd = bytes.find_first_of("\r\n", labelStart);
        if (labelEnd == std::string_view::npos || (lineEnd != std::string_view::npos && lineEnd < labelEnd))
            continue;
        if (bytes.substr(labelStart, labelEnd - labelStart).find("PRIVATE KEY") != std::string_view::npos)
            return std::string("a private key");
    }
    if (!anyBlock)
        return std::string(unreadableKeyFileReason);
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
    if (!BundleText::isDisplayable(relative))
        return "an unsafe name (a control character)";
    return std::nullopt;
}

bool MCPBPacker::isIgnored(std::string_view relative, bool isDirectory, const std::vector<std::string>& rules)
{
    return MCPBIgnoreRules(rules).isIgnored(relative, isDirectory);
}

}  // namespace vellumbry
