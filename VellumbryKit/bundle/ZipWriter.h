#pragma once

#include "bundle/ZipRecords.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_set>
#include <utility>
#include <vector>

namespace vellumbry {

// Writes one ZIP archive (PKWARE APPNOTE) to a file, entry by entry, then the central directory.
// Every entry is deflated or stored (whichever is smaller), with a UTF-8 name; no data
// descriptors, comments, encryption or folder entries. An entry's data is a whole in-memory
// buffer, or, for data too big for that, read in pieces while it is written. ZIP64 records are
// written only where a count, size or offset does not fit its classic field, so an archive
// that fits the classic format is exactly the classic archive.
// One writer is used by one thread at a time; it holds no locks.
class ZipWriter {
public:
    class ZipError;
    class Entry;

    static constexpr std::size_t nameLengthLimit = 65535;

    // Creates (or empties) the file at `path`; a link at `path` is not followed.
    // Throws ZipError::cantWrite(path) when the file can't be created.
    explicit ZipWriter(const std::filesystem::path& path);
    // Closes the file quietly if close() did not, so an abandoned writer keeps no descriptor.
    ~ZipWriter();
    ZipWriter(const ZipWriter&) = delete;
    ZipWriter& operator=(const ZipWriter&) = delete;

    // Adds one entry. A name added before is passed over without error (the first one wins).
    // Only the permission bits of `mode` (0777) reach the archive: no set-id or sticky bits.
    void add(std::string_view name, std::string_view data, std::uint32_t mode,
        std::chrono::system_clock::time_point date);

    // The costly half of adding (the checksum and the compression), done ahead and on any
    // thread, so that several entries can be compressed at once. Throws nameTooLong.
    static Entry prepare(std::string name, std::string data, std::uint32_t mode);
    // Fills `buffer` with up to `capacity` bytes of the data from `offset` on and returns how
    // many; fewer only where the data ends. Throws what its caller should report.
    using PieceReader = std::function<std::size_t(char* buffer, std::size_t capacity, std::uint64_t offset)>;
    // An entry of `size` bytes that are read in pieces while it is written, so that they never
    // sit in memory whole: checksummed and deflated straight into the archive, and written again
    // stored when deflating did not make them smaller. Throws nameTooLong.
    static Entry prepareStreamed(std::string name, std::uint64_t size, PieceReader read, std::uint32_t mode);
    // The other half, in archive order: the same as add() with the prepared entry. A streamed
    // entry whose data ends before its size throws cantWrite.
    void add(Entry entry, std::chrono::system_clock::time_point date);
    // Writes the central directory and the end record, flushes the file to disk and closes it.
    void close();

    // The MS-DOS date (high 16 bits) and time (low 16 bits) of a point in time in the local
    // time zone; years before 1980 become 1980 and years after 2106 become 2107.
    static std::uint32_t dosDateTime(std::chrono::system_clock::time_point date);

private:
    struct Encoded;

    static Encoded encode(std::string_view data);
    static void checkName(const std::string& name);
    bool acceptName(const std::string& name);
    void writeEntry(std::string name, std::string_view payload, const Encoded& encoded, std::size_t size,
        std::uint32_t mode, std::chrono::system_clock::time_point date);

    void writeStreamed(Entry& entry, std::chrono::system_clock::time_point date);
    std::optional<std::pair<std::uint32_t, std::uint64_t>> deflatePieces(const PieceReader& read, std::uint64_t size);
    std::uint32_t copyPieces(const PieceReader& read, std::uint64_t size);
    void write(std::string_view bytes);
    void write(std::string_view first, std::string_view second);
    void rewrite(std::uint64_t at, std::string_view bytes);
    void truncate(std::uint64_t at);

    int fd_ = -1;
    std::uint64_t offset_ = 0;  // bytes written so far: where the next byte goes
    std::vector<ZipEntryRecord> entries_;
    std::unordered_set<std::string> names_;
};

// One entry checksummed and compressed, ready to be written.
class ZipWriter::Entry {
public:
    Entry(Entry&&) noexcept;
    Entry& operator=(Entry&&) noexcept;
    ~Entry();

    const std::string& name() const { return name_; }
    std::uint64_t size() const { return size_; }  // uncompressed

private:
    friend class ZipWriter;
    Entry(std::string name, std::string data, std::uint32_t mode);

    std::string name_;
    std::string data_;  // kept only when stored
    std::uint64_t size_ = 0;
    std::uint32_t mode_;
    std::unique_ptr<Encoded> encoded_;  // for data in memory
    PieceReader read_;  // for data read while it is written
};

// The writer's failures; what() is the sentence shown to the user.
class ZipWriter::ZipError : public std::runtime_error {
public:
    enum class Kind { cantWrite, nameTooLong };

    static ZipError cantWrite(const std::string& text);
    static ZipError nameTooLong(const std::string& name);

    Kind kind() const { return kind_; }
    // The entry name or the text the sentence was made with.
    const std::string& detail() const { return detail_; }

    friend bool operator==(const ZipError& a, const ZipError& b)
    {
        return a.kind_ == b.kind_ && a.detail_ == b.detail_;
    }

private:
    ZipError(Kind kind, std::string detail, const std::string& message);

    Kind kind_;
    std::string detail_;
};

}  // namespace vellumbry
