#include "bundle/ZipWriter.h"

#include "bundle/CRC32.h"
#include "bundle/ZipRecords.h"

#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <sys/uio.h>
#include <tuple>
#include <unistd.h>

namespace vellumbry {

namespace {

constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;

}  // namespace

struct ZipWriter::Encoded {
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::unique_ptr<unsigned char[]> deflated;  // set when deflating made the data smaller
    std::size_t deflatedSize = 0;

    std::string_view payload(std::string_view data) const
    {
        if (method == methodStored)
            return data;
        return { reinterpret_cast<const char*>(deflated.get()), deflatedSize };
    }
};

namespace {

struct Deflated {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

// Raw DEFLATE (RFC 1951: no zlib header or trailer) into a buffer of fixed size; nothing when
// the input is empty or the encoder does not finish within the buffer. zlib counts in 32 bits,
// so data of 4 GB and more is handed over in pieces.
std::optional<Deflated> deflateRaw(std::string_view data)
{
    if (data.empty())
        return std::nullopt;
    const std::size_t capacity = data.size() + data.size() / 16 + 1024;
    Deflated out { std::make_unique_for_overwrite<unsigned char[]>(capacity) };

    // A window as big as the data reaches every earlier byte as the full one does, and its far
    // smaller tables keep a folder of many tiny files from costing a fresh 256 KB per file.
    int windowBits = 9;
    while (windowBits < 15 && (std::size_t { 1 } << windowBits) < data.size())
        ++windowBits;
    const int memoryLevel = std::max(1, windowBits - 7);
    z_stream stream {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -windowBits, memoryLevel, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    constexpr std::size_t piece = std::size_t { 1 } << 30;
    auto* input = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    std::size_t inputLeft = data.size();
    std::size_t outputLeft = capacity;
    stream.next_out = out.bytes.get();
    int result = Z_OK;
    while (result == Z_OK) {
        if (stream.avail_in == 0 && inputLeft > 0) {
            stream.next_in = input;
            stream.avail_in = static_cast<uInt>(std::min(inputLeft, piece));
            input += stream.avail_in;
            inputLeft -= stream.avail_in;
        }
        if (stream.avail_out == 0) {
            if (outputLeft == 0)
                break;
            stream.avail_out = static_cast<uInt>(std::min(outputLeft, piece));
            outputLeft -= stream.avail_out;
        }
        result = deflate(&stream, inputLeft == 0 ? Z_FINISH : Z_NO_FLUSH);
    }
    out.size = static_cast<std::size_t>(stream.next_out - out.bytes.get());
    deflateEnd(&stream);
    if (result != Z_STREAM_END || out.size == 0)
        return std::nullopt;
    return out;
}

// The start of a long name for a message, cut at a character boundary.
std::string shortened(const std::string& name)
{
    constexpr std::size_t shown = 80;
    if (name.size() <= shown)
        return name;
    std::size_t cut = shown;
    while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return name.substr(0, cut) + "…";
}

}  // namespace

ZipWriter::ZipError::ZipError(Kind kind, std::string detail, const std::string& message)
    : std::runtime_error(message), kind_(kind), detail_(std::move(detail))
{
}

ZipWriter::ZipError ZipWriter::ZipError::cantWrite(const std::string& text)
{
    return { Kind::cantWrite, text, "Couldn’t write the bundle: " + text };
}

ZipWriter::ZipError ZipWriter::ZipError::nameTooLong(const std::string& name)
{
    return { Kind::nameTooLong, name,
        "“" + shortened(name) + "” has a path longer than 65,535 bytes, which this format can’t hold." };
}

ZipWriter::ZipWriter(const std::filesystem::path& path)
{
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd_ < 0)
        throw ZipError::cantWrite(path.string());
}

ZipWriter::~ZipWriter()
{
    if (fd_ >= 0)
        ::close(fd_);  // an abandoned archive is thrown away by its owner; its close error is of no use
}

void ZipWriter::write(std::string_view bytes)
{
    write(bytes, {});
}

// Both buffers in one system call where it takes them whole: one per entry, however small.
void ZipWriter::write(std::string_view first, std::string_view second)
{
    iovec parts[2];
    int count = 0;
    for (const std::string_view part : { first, second }) {
        if (!part.empty())
            parts[count++] = { const_cast<char*>(part.data()), part.size() };
    }
    iovec* next = parts;
    while (count > 0) {
        const ssize_t written = ::writev(fd_, next, count);
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw ZipError::cantWrite(std::strerror(errno));
        }
        offset_ += static_cast<std::uint64_t>(written);
        auto left = static_cast<std::size_t>(written);
        for (; count > 0 && left >= next->iov_len; --count, ++next)
            left -= next->iov_len;
        if (count > 0) {
            next->iov_base = static_cast<char*>(next->iov_base) + left;
            next->iov_len -= left;
        }
    }
}

ZipWriter::Entry::Entry(std::string name, std::string data, std::uint32_t mode)
    : name_(std::move(name)), data_(std::move(data)), mode_(mode)
{
}

ZipWriter::Entry::Entry(Entry&&) noexcept = default;
ZipWriter::Entry& ZipWriter::Entry::operator=(Entry&&) noexcept = default;
ZipWriter::Entry::~Entry() = default;

ZipWriter::Encoded ZipWriter::encode(std::string_view data)
{
    Encoded encoded;
    encoded.crc = CRC32::checksum(data);
    std::optional<Deflated> deflated = deflateRaw(data);
    if (deflated && deflated->size < data.size()) {
        encoded.method = methodDeflated;
        encoded.deflated = std::move(deflated->bytes);
        encoded.deflatedSize = deflated->size;
    }
    return encoded;
}

void ZipWriter::checkName(const std::string& name)
{
    if (name.size() > nameLengthLimit)
        throw ZipError::nameTooLong(name);
}

// Whether the entry is written: a known name is passed over.
bool ZipWriter::acceptName(const std::string& name)
{
    return !names_.contains(name);
}

void ZipWriter::add(std::string_view name, std::string_view data, std::uint32_t mode,
    std::chrono::system_clock::time_point date)
{
    std::string nameBytes(name);
    if (!acceptName(nameBytes))
        return;
    checkName(nameBytes);
    const Encoded encoded = encode(data);
    writeEntry(std::move(nameBytes), encoded.payload(data), encoded, data.size(), mode, date);
}

ZipWriter::Entry ZipWriter::prepare(std::string name, std::string data, std::uint32_t mode)
{
    checkName(name);
    Entry entry(std::move(name), std::move(data), mode);
    entry.size_ = entry.data_.size();
    entry.encoded_ = std::make_unique<Encoded>(encode(entry.data_));
    if (entry.encoded_->method != methodStored)
        std::string().swap(entry.data_);  // only the deflated copy is written; keep one copy in memory
    return entry;
}

ZipWriter::Entry ZipWriter::prepareStreamed(std::string name, std::uint64_t size, PieceReader read, std::uint32_t mode)
{
    checkName(name);
    Entry entry(std::move(name), {}, mode);
    entry.size_ = size;
    entry.read_ = std::move(read);
    return entry;
}

void ZipWriter::add(Entry entry, std::chrono::system_clock::time_point date)
{
    if (!acceptName(entry.name_))
        return;
    if (entry.read_)
        return writeStreamed(entry, date);
    writeEntry(std::move(entry.name_), entry.encoded_->payload(entry.data_), *entry.encoded_, entry.size_, entry.mode_, date);
}

// The local header goes first with the checksum and sizes still unknown; it is written again in
// its place once they are known. Its length stays: the sizes need ZIP64 exactly when the data
// does, since the data in the archive is never bigger than the data itself.
void ZipWriter::writeStreamed(Entry& entry, std::chrono::system_clock::time_point date)
{
    names_.insert(entry.name_);
    const std::uint32_t dateTime = dosDateTime(date);
    ZipEntryRecord record { std::move(entry.name_), methodDeflated, static_cast<std::uint16_t>(dateTime & 0xFFFF),
        static_cast<std::uint16_t>(dateTime >> 16), 0, entry.size_, entry.size_, entry.mode_, offset_ };
    write(ZipRecords::localHeader(record));
    const std::uint64_t dataStart = offset_;
    if (const auto deflated = deflatePieces(entry.read_, entry.size_)) {
        std::tie(record.crc, record.compressed) = *deflated;
    } else {
        truncate(dataStart);
        record.method = methodStored;
        record.crc = copyPieces(entry.read_, entry.size_);
    }
    rewrite(record.offset, ZipRecords::localHeader(record));
    entries_.push_back(std::move(record));
}

namespace {

constexpr std::size_t pieceSize = std::size_t { 1 } << 20;

// The next piece, all `wanted` bytes of it; the data ending early is a failure of its reader.
std::size_t readPiece(const ZipWriter::PieceReader& read, char* buffer, std::size_t wanted, std::uint64_t offset)
{
    const std::size_t got = read(buffer, wanted, offset);
    if (got != wanted)
        throw ZipWriter::ZipError::cantWrite("the data of an entry ended before its size");
    return got;
}

}  // namespace

// Raw DEFLATE straight into the archive; the checksum and the deflated size, or nothing (with
// the archive to be cut back) once the deflated data is no smaller than the data.
std::optional<std::pair<std::uint32_t, std::uint64_t>> ZipWriter::deflatePieces(
    const PieceReader& read, std::uint64_t size)
{
    z_stream stream {};
    if (size == 0 || deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    const struct End {
        z_stream& stream;
        ~End() { deflateEnd(&stream); }
    } end { stream };
    const auto input = std::make_unique_for_overwrite<char[]>(pieceSize);
    const auto output = std::make_unique_for_overwrite<unsigned char[]>(pieceSize);
    std::uint32_t crc = 0;
    std::uint64_t consumed = 0;
    std::uint64_t produced = 0;
    int result = Z_OK;
    while (result != Z_STREAM_END) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, size - consumed));
        const std::size_t got = readPiece(read, input.get(), wanted, consumed);
        crc = CRC32::update(crc, { input.get(), got });
        consumed += got;
        stream.next_in = reinterpret_cast<Bytef*>(input.get());
        stream.avail_in = static_cast<uInt>(got);
        do {
            stream.next_out = output.get();
            stream.avail_out = static_cast<uInt>(pieceSize);
            result = deflate(&stream, consumed == size ? Z_FINISH : Z_NO_FLUSH);
            if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR)
                return std::nullopt;
            const std::size_t have = pieceSize - stream.avail_out;
            produced += have;
            if (produced >= size)
                return std::nullopt;
            write({ reinterpret_cast<const char*>(output.get()), have });
        } while (stream.avail_out == 0);
    }
    return std::pair { crc, produced };
}

std::uint32_t ZipWriter::copyPieces(const PieceReader& read, std::uint64_t size)
{
    const auto buffer = std::make_unique_for_overwrite<char[]>(pieceSize);
    std::uint32_t crc = 0;
    for (std::uint64_t done = 0; done < size;) {
        const auto wanted = static_cast<std::size_t>(std::min<std::uint64_t>(pieceSize, size - done));
        const std::size_t got = readPiece(read, buffer.get(), wanted, done);
        crc = CRC32::update(crc, { buffer.get(), got });
        write({ buffer.get(), got });
        done += got;
    }
    return crc;
}

void ZipWriter::rewrite(std::uint64_t at, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(at));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw ZipError::cantWrite(std::strerror(errno));
        }
        at += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void ZipWriter::truncate(std::uint64_t at)
{
    if (::ftruncate(fd_, static_cast<off_t>(at)) != 0 || ::lseek(fd_, static_cast<off_t>(at), SEEK_SET) < 0)
        throw ZipError::cantWrite(std::strerror(errno));
    offset_ = at;
}

void ZipWriter::writeEntry(std::string name, std::string_view payload, const Encoded& encoded, std::size_t size,
    std::uint32_t mode, std::chrono::system_clock::time_point date)
{
    names_.insert(name);
    const std::uint32_t dateTime = dosDateTime(date);
    ZipEntryRecord entry { std::move(name), encoded.method, static_cast<std::uint16_t>(dateTime & 0xFFFF),
        static_cast<std::uint16_t>(dateTime >> 16), encoded.crc, payload.size(), size, mode, offset_ };
    write(ZipRecords::localHeader(entry), payload);
    entries_.push_back(std::move(entry));
}

void ZipWriter::close()
{
    const std::uint64_t directoryStart = offset_;
    std::string directory;
    for (const ZipEntryRecord& entry : entries_)
        directory += ZipRecords::centralHeader(entry);
    write(directory);
    write(ZipRecords::endRecords(entries_.size(), directory.size(), directoryStart));

    // The archive is renamed over its destination next; it must be on disk before that.
    if (::fsync(fd_) != 0)
        throw ZipError::cantWrite(std::strerror(errno));
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0)
        throw ZipError::cantWrite(std::strerror(errno));
}

std::uint32_t ZipWriter::dosDateTime(std::chrono::system_clock::time_point date)
{
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date.time_since_epoch()).count();
    const auto time = static_cast<std::time_t>(seconds);
    std::tm parts {};
    if (!localtime_r(&time, &parts))
        return (1u << 5 | 1u) << 16;  // no calendar date: 1 January 1980, midnight

    const long year = static_cast<long>(parts.tm_year) + 1900;
    const std::uint32_t yearField = year > 2106 ? 127 : static_cast<std::uint32_t>(std::max(year, 1980L) - 1980);
    const std::uint32_t dateWord = yearField << 9 | static_cast<std::uint32_t>(parts.tm_mon + 1) << 5
        | static_cast<std::uint32_t>(parts.tm_mday);
    const std::uint32_t timeWord = static_cast<std::uint32_t>(parts.tm_hour) << 11
        | static_cast<std::uint32_t>(parts.tm_min) << 5 | static_cast<std::uint32_t>(parts.tm_sec / 2);
    return dateWord << 16 | timeWord;
}

}  // namespace vellumbry
