/*
 * Writes the entries that TarReader hands over as begin(), data() and end() to disk, each reached
 * from one descriptor of the target folder instead of by a full path. begin() makes the folders an
 * entry needs and, for a file, leaves it open in file_; data() appends to that and end() flushes
 * and lets go of it. A folder entry leaves file_ invalid, which is how end() knows there is
 * nothing to flush. Failures leave as exceptions through the reader.
 */
#include "ArchiveUnpacker.h"

#include "TarReader.h"
#include "UpdateInstallError.h"

#include "base/FileDescriptor.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace vellumbry::app {

namespace {

[[noreturn]] void failed(const std::string& path, int error)
{
    throw UpdateInstallError("The update couldn’t be unpacked at “" + path + "”: " + std::strerror(error) + ".");
}

class Unpacker final : public TarReader::Visitor {
public:
    // Opened once and kept: later entries start from this descriptor, so putting something else at
    // the folder's path during the unpacking doesn't divert them.
    Unpacker(const std::filesystem::path& folder, const CancelToken& cancel)
        : cancel_(cancel)
        , root_(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC))
    {
        if (!root_.valid())
            failed(folder.string(), errno);
    }

    void begin(const TarEntry& entry) override
    {
        // Looked at once per entry; data() doesn't ask, so cancelling during a file takes effect
        // here at the next entry.
        if (cancel_.isCancelled())
            throw CancellationError();
        // Kept for the messages of data() and end(), which aren't told the entry.
        path_ = entry.path;
        // “share/vellumbry/version” gives the parent “share/vellumbry” and the name “version”; a
        // name without a slash has an empty parent, which openFolder() answers with the root.
        const auto slash = entry.path.rfind('/');
        const std::string parent = slash == std::string::npos ? std::string() : entry.path.substr(0, slash);
        const std::string name = slash == std::string::npos ? entry.path : entry.path.substr(slash + 1);
        FileDescriptor folder = openFolder(parent);
        if (entry.kind == TarEntry::Kind::directory) {
            // A folder may already stand there because an earlier entry inside it had it made as a
            // parent, so EEXIST is no failure.
            if (::mkdirat(folder.get(), name.c_str(), 0755) != 0 && errno != EEXIST)
                failed(path_, errno);
            // Whatever stands there must be a folder of ours, not a link to one.
            FileDescriptor made(::openat(folder.get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!made.valid())
                failed(path_, errno);
            return;
        }
        // O_EXCL: a name the archive holds twice is refused rather than written over.
        file_ = FileDescriptor(::openat(folder.get(), name.c_str(),
            O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, entry.executable ? 0755 : 0644));
        if (!file_.valid())
            failed(path_, errno);
        // The mode asked for above is narrowed by the umask; the update keeps the archive's.
        if (::fchmod(file_.get(), entry.executable ? 0755 : 0644) != 0)
            failed(path_, errno);
    }

    void data(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            // A write may take fewer bytes than it was given: of 10000 with 4096 taken, the loop
            // goes round again with the 5904 left. An interrupted write took none and is simply
            // repeated.
            const ssize_t written = ::write(file_.get(), bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                failed(path_, errno);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void end() override
    {
        if (!file_.valid())
            return;
        // Waits for the disk, so an error the system found only after write() returned still fails
        // the unpacking here.
        if (::fsync(file_.get()) != 0)
            failed(path_, errno);
        file_ = FileDescriptor(-1);
    }

private:
    // The folder of an entry, made where missing, each step refusing to pass through a link.
    FileDescriptor openFolder(const std::string& relative)
    {
        // A duplicate, so that the loop can replace it at each step while root_ stays open for the
        // next entry. For an empty path the loop doesn't run and the caller gets the root itself.
        FileDescriptor folder(::fcntl(root_.get(), F_DUPFD_CLOEXEC, 0));
        if (!folder.valid())
            failed(path_, errno);
        std::string_view rest = relative;
        while (!rest.empty()) {
            const auto slash = rest.find('/');
            // For “a/b” the first round takes “a” and leaves “b”; the second finds no slash, takes
            // “b” and leaves nothing, which ends the loop.
            const std::string component(rest.substr(0, slash));
            rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
            if (::mkdirat(folder.get(), component.c_str(), 0755) != 0 && errno != EEXIST)
                failed(path_, errno);
            FileDescriptor next(
                ::openat(folder.get(), component.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (!next.valid())
                failed(path_, errno);
            folder = std::move(next);
        }
        return folder;
    }

    CancelToken cancel_;
    FileDescriptor root_;
    FileDescriptor file_ { -1 };
    std::string path_;
};

} // namespace

void unpackArchive(std::string_view gzipped, const std::filesystem::path& folder,
    const std::function<void(double)>& progress, const CancelToken& cancel)
{
    Unpacker unpacker(folder, cancel);
    TarReader::read(gzipped, unpacker, {}, progress);
}

} // namespace vellumbry::app
