#include "storage/CollectionWalk.h"

#include "base/JobThreads.h"
#include "base/LocalizedCompare.h"
#include "storage/Bru.h"
#include "storage/CollectionFileReading.h"
#include "storage/CollectionFiles.h"
#include "storage/OpenCollection.h"
#include "storage/ReadAhead.h"

#include <algorithm>
#include <iterator>
#include <memory>

namespace vellumbry::CollectionFiles {

namespace {

namespace fs = std::filesystem;

Path realPath(const Path& root)
{
    std::error_code error;
    const Path real = fs::canonical(root, error);
    return error ? root : real;
}

// A file of the walk, unless it is a link that leads out of the collection folder: the collection
// would hold, and send, what lies elsewhere on this computer. Such a link adds its problem line
// and is stamped where it leads (its identity, no bytes), so that its change is noticed.
std::optional<FileRead> readInside(const Path& root, const Path& realRoot, const std::string& relative,
    FileStamps* stamps, std::vector<std::string>& problems)
{
    const Path path = root / relative;
    std::error_code error;
    if (fs::is_symlink(fs::symlink_status(path, error))) {
        const Path real = fs::canonical(path, error);
        // A link to nothing reads as a file that isn't there.
        if (!error && !isInside(real, realRoot)) {
            if (const std::optional<FileIdentity> identity = fileIdentity(path); identity && stamps)
                stamps->record(relative, FileStamp { *identity, std::nullopt });
            problems.push_back(relative + ": leads outside the collection folder, so it was skipped.");
            return std::nullopt;
        }
    }
    return readStamped(root, relative, stamps);
}

// What reading one request file found: the request, and the problem lines and stamps it adds, which
// the walk takes in the order of the files.
struct RequestRead {
    std::optional<APIRequest> request;
    std::vector<std::string> problems;
    FileStamps stamps;
};

// A directory's entry the walk takes: a folder, or a request file.
struct Entry {
    std::string relative;
    bool isDirectory;
    std::string extension; // of a request file, lower-cased
};

// Request files waiting for a thread at most; the walk hands over more as the threads take them.
constexpr std::size_t readsAhead = 64;

// The walk, with the real paths of the directories being walked, so a symbolic link that leads
// out of the collection or back into one of them is not followed. With stamps, every directory
// listed and every file read is stamped into them.
class Walk {
public:
    Walk(const Path& root, std::vector<std::string>& problems, FileStamps* stamps)
        : root_(root)
        , problems_(problems)
        , stamps_(stamps)
    {
        realRoot_ = realPath(root);
    }

    std::vector<CollectionItem> items(const std::string& directory)
    {
        std::error_code error;
        const Path real = fs::canonical(under(root_, directory), error);
        if (error)
            return {};
        walking_.push_back(real);
        std::vector<CollectionItem> result = visit(directory);
        walking_.pop_back();
        return result;
    }

private:
    std::vector<CollectionItem> visit(const std::string& directory)
    {
        std::vector<std::string> names = entryNames(under(root_, directory));
        std::sort(names.begin(), names.end());
        if (stamps_)
            stamps_->recordDirectory(directory, visibleNames(under(root_, directory)));
        const bool top = directory.empty();
        std::vector<Entry> entries;
        for (const std::string& name : names) {
            if (name.empty() || name.front() == '.')
                continue;
            Entry entry { joined(directory, name), false, {} };
            std::error_code error;
            entry.isDirectory = fs::is_directory(fs::status(root_ / entry.relative, error));
            if (entry.isDirectory) {
                if ((top && contains(reservedFolderNames, name)) || name == "node_modules"
                    || !mayEnter(root_ / entry.relative))
                    continue;
            } else {
                if ((top && contains(rootFileNames, name)) || contains(folderFileNames, name))
                    continue;
                entry.extension = lowerCasedExtension(name);
                if (entry.extension != "yml" && entry.extension != "yaml" && entry.extension != "bru")
                    continue;
            }
            entries.push_back(std::move(entry));
        }

        // The request files are read and parsed side by side, a few ahead of the walk, which
        // takes them in order: problems and folders come as a walk on one thread gives them.
        std::vector<ReadAhead<RequestRead>::Read> reads;
        for (const Entry& entry : entries) {
            if (entry.isDirectory)
                reads.emplace_back();
            else
                reads.emplace_back([this, relative = entry.relative, extension = entry.extension] {
                    return readRequest(relative, extension);
                });
        }
        ReadAhead<RequestRead> readAhead(threads_, std::move(reads));
        std::vector<CollectionItem> folders;
        std::vector<CollectionItem> requests;
        for (std::size_t index = 0; index < entries.size(); ++index) {
            readAhead.handOver();
            const Entry& entry = entries[index];
            if (entry.isDirectory) {
                if (std::optional<APIFolder> folder = readFolder(entry.relative))
                    folders.emplace_back(std::move(*folder));
                continue;
            }
            RequestRead read = readAhead.take(index);
            problems_.insert(problems_.end(), std::make_move_iterator(read.problems.begin()),
                std::make_move_iterator(read.problems.end()));
            if (stamps_) {
                for (const auto& [relative, stamp] : read.stamps.files())
                    stamps_->record(relative, stamp);
            }
            if (read.request)
                requests.emplace_back(std::move(*read.request));
        }
        std::stable_sort(folders.begin(), folders.end(), itemOrder);
        std::stable_sort(requests.begin(), requests.end(), itemOrder);
        folders.insert(folders.end(), std::make_move_iterator(requests.begin()), std::make_move_iterator(requests.end()));
        return folders;
    }

    bool mayEnter(const Path& path) const
    {
        std::error_code error;
        if (!fs::is_symlink(fs::symlink_status(path, error)))
            return true;
        const Path real = fs::canonical(path, error);
        if (error || !isInside(real, realRoot_))
            return false;
        return std::none_of(walking_.begin(), walking_.end(), [&](const Path& walked) { return isInside(walked, real); });
    }

    std::optional<APIFolder> readFolder(const std::string& relative)
    {
        APIFolder folder(relative, lastComponent(relative));
        bool hasFolderFile = false;
        const std::optional<FileRead> folderFile = readInside(root_, realRoot_, relative + "/folder.yml", stamps_, problems_);
        if (!folderFile) {
            hasFolderFile = true;
        } else if (const std::optional<std::string>& text = folderFile->contents) {
            hasFolderFile = true;
            try {
                folder = OpenCollection::readFolder(parseFile(relative + "/folder.yml", *text), relative);
            } catch (const ParseError& error) {
                problems_.push_back(error.what());
            }
        } else if (pathExists(root_ / relative / "folder.yml")) {
            hasFolderFile = true;
            problems_.push_back(readProblem(relative + "/folder.yml", folderFile->failure));
        } else if (const std::optional<FileRead> bruFile
            = readInside(root_, realRoot_, relative + "/folder.bru", stamps_, problems_);
            !bruFile) {
            hasFolderFile = true;
        } else if (const std::optional<std::string>& bru = bruFile->contents) {
            hasFolderFile = true;
            Bru::FolderFile file = Bru::readFolder(std::string(withoutByteOrderMark(*bru)));
            if (file.name)
                folder.name = std::move(*file.name);
            folder.seq = file.seq;
            folder.defaults = std::move(file.defaults);
            folder.docs = std::move(file.docs);
            if (file.actions) {
                folder.source = withActions(OpenCollection::writeFolder(folder), *file.actions);
                problems_.push_back(unusedProblem(relative + "/folder.bru", { "post-response variables" }));
            }
        }
        folder.items = items(relative);
        if (!hasFolderFile && folder.items.empty())
            return std::nullopt;
        return folder;
    }

    // Reads one request file; touches nothing of the walk but what it only reads (the folder's
    // paths), so that the walk's threads may run it side by side.
    RequestRead readRequest(const std::string& relative, const std::string& extension) const
    {
        RequestRead read;
        read.request = requestIn(relative, extension, read);
        return read;
    }

    // The request the file holds; its problem lines and stamps go into `read`.
    std::optional<APIRequest> requestIn(const std::string& relative, const std::string& extension, RequestRead& read) const
    {
        std::vector<std::string>& problems = read.problems;
        // Stamped only for a walk that keeps stamps: a stamp is a digest of the whole file.
        const std::optional<FileRead> file
            = readInside(root_, realRoot_, relative, stamps_ ? &read.stamps : nullptr, problems);
        if (!file)
            return std::nullopt;
        const std::optional<std::string>& text = file->contents;
        if (!text) {
            problems.push_back(readProblem(relative, file->failure));
            return std::nullopt;
        }
        if (extension == "bru") {
            const std::string_view body = withoutByteOrderMark(*text);
            try {
                refuseConflictMarkers(relative, body);
            } catch (const ParseError& error) {
                problems.push_back(error.what());
                return std::nullopt;
            }
            std::vector<std::string> unused;
            std::optional<APIRequest> request = Bru::readRequest(std::string(body), relative, &unused);
            if (!request)
                problems.push_back(relative + ": gRPC requests aren’t supported yet.");
            else if (!unused.empty())
                problems.push_back(unusedProblem(relative, unused));
            return request;
        }
        Tree tree;
        try {
            tree = parseFile(relative, *text);
        } catch (const ParseError& error) {
            problems.push_back(error.what());
            return std::nullopt;
        }
        std::optional<APIRequest> request = OpenCollection::readRequest(tree, relative);
        if (!request) {
            const Tree* type = OpenCollection::member(tree["info"], "type");
            const bool isWord = type && (type->kind() == Tree::Kind::string || type->kind() == Tree::Kind::number);
            if (isWord && type->scalarText() == "grpc")
                problems.push_back(relative + ": gRPC requests aren’t supported yet.");
        }
        return request;
    }

    Path root_;
    Path realRoot_;
    std::vector<std::string>& problems_;
    FileStamps* stamps_;
    std::vector<Path> walking_;  // real paths of the directories from the top down to the one being walked
    // Declared last: its threads end before what they read is gone.
    JobThreads threads_ { JobThreads::defaultThreads(), readsAhead };
};

} // namespace

std::vector<CollectionItem> readItems(
    const Path& root, const std::string& directory, std::vector<std::string>& problems, FileStamps* stamps)
{
    return Walk(root, problems, stamps).items(directory);
}

std::vector<APIEnvironment> readEnvironments(const Path& root, std::vector<std::string>& problems, FileStamps* stamps)
{
    std::vector<std::string> names = entryNames(root / "environments");
    if (stamps && pathExists(root / "environments"))
        stamps->recordDirectory("environments", visibleNames(root / "environments"));
    std::stable_sort(names.begin(), names.end(),
        [](const std::string& a, const std::string& b) { return localizedStandardCompare(a, b) < 0; });
    std::vector<APIEnvironment> environments;
    const Path realRoot = realPath(root);
    for (const std::string& name : names) {
        if (name.empty() || name.front() == '.')
            continue;
        const std::string extension = lowerCasedExtension(name);
        if (extension != "yml" && extension != "yaml" && extension != "bru")
            continue;
        const std::optional<FileRead> file = readInside(root, realRoot, "environments/" + name, stamps, problems);
        if (!file)
            continue;
        const std::optional<std::string>& text = file->contents;
        if (!text) {
            problems.push_back(readProblem("environments/" + name, file->failure));
            continue;
        }
        try {
            if (extension == "bru") {
                const std::string_view body = withoutByteOrderMark(*text);
                refuseConflictMarkers("environments/" + name, body);
                environments.push_back(Bru::readEnvironment(std::string(body), name));
                continue;
            }
            environments.push_back(OpenCollection::readEnvironment(parseFile("environments/" + name, *text), name));
        } catch (const ParseError& error) {
            problems.push_back(error.what());
        }
    }
    return environments;
}

} // namespace vellumbry::CollectionFiles
