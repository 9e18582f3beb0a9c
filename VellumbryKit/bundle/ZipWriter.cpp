#include "bundle/ZipWriter.h"

#include "bundle/CRC32.h"

#include <zlib.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>

namespace vellumbry {

namespace {

constexpr std::uint64_t offsetLimit = 0xFFFFFFFE;
constexpr std::uint16_t versionNeeded = 20;
constexpr std::uint16_t versionMadeByUnix = 0x0314;
constexpr std::uint16_t utf8NamesFlag = 0x0800;
constexpr std::uint16_t methodStored = 0;
constexpr std::uint16_t methodDeflated = 8;

void put16(std::string& out, std::uint16_t value)
{
    out.push_back(static_cast<char>(value & 0xFF));
    out.push_back(static_cast<char>(value >> 8));
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, static_cast<std::uint16_t>(value & 0xFFFF));
    put16(out, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

struct ZipWriter::Encoded {
    std::uint32_t crc = 0;
    std::uint16_t method = 0;
    std::unique_ptr<unsigned char[]> deflated;  // set when deflating made the data smaller
    std::size_t deflatedSize = 0;

    std::string_view payload(std::string_view data) const
    {
        if (method == 0)
            return data;
        return { reinterpret_cast<const char*>(deflated.get()), deflatedSize };
    }
};

namespace {

struct Deflated {
    std::unique_ptr<unsigned char[]> bytes;
    std::size_t size = 0;
};

// Raw DEFLATE (RFC 1951: no zlib header or trailer) in one call into a buffer of fixed size;
// nothing when the input is empty or the encoder does not finish within the buffer.
std::optional<Deflated> deflateRaw(std::string_view data)
{
    if (data.empty())
        return std::nullopt;
    const std::size_t capacity = std::min<std::size_t>(data.size() + data.size() / 16 + 1024, UINT_MAX);
    Deflated out { std::make_unique_for_overwrite<unsigned char[]>(capacity) };

    z_stream stream {};
    if (deflateInit2(&stream, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = out.bytes.get();
    stream.avail_out = static_cast<uInt>(capacity);
    const int result = deflate(&stream, Z_FINISH);
    out.size = stream.total_out;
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

ZipWriter::ZipError ZipWriter::ZipError::tooBig(const std::string& name)
{
    return { Kind::tooBig, name, "“" + name + "” makes the bundle bigger than 4 GB, which this format can’t hold." };
}

ZipWriter::ZipError ZipWriter::ZipError::cantWrite(const std::string& text)
{
    return { Kind::cantWrite, text, "Couldn’t write the bundle: " + text };
}

ZipWriter::ZipError ZipWriter::ZipError::tooManyFiles()
{
    return { Kind::tooManyFiles, {}, "The bundle would have more than 65,535 files." };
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
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            throw ZipError::cantWrite(std::strerror(errno));
        }
        offset_ += static_cast<std::uint64_t>(written);
        bytes.remove_prefix(static_cast<std::size_t>(written));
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

void ZipWriter::checkSize(const std::string& name, std::size_t size)
{
    if (size >= entrySizeLimit)
        throw ZipError::tooBig(name);
    if (name.size() > nameLengthLimit)
        throw ZipError::nameTooLong(name);
}

// Whether the entry is written: a known name is passed over; one entry too many is refused.
bool ZipWriter::acceptName(const std::string& name)
{
    if (names_.contains(name))
        return false;
    if (entries_.size() >= entryCountLimit)
        throw ZipError::tooManyFiles();
    return true;
}

void ZipWriter::add(std::string_view name, std::string_view data, std::uint32_t mode,
    std::chrono::system_clock::time_point date)
{
    std::string nameBytes(name);
    if (!acceptName(nameBytes))
        return;
    checkSize(nameBytes, data.size());
    const Encoded encoded = encode(data);
    writeEntry(std::move(nameBytes), encoded.payload(data), encoded, data.size(), mode, date);
}

ZipWriter::Entry ZipWriter::prepare(std::string name, std::string data, std::uint32_t mode)
{
    checkSize(name, data.size());
    Entry entry(std::move(name), std::move(data), mode);
    entry.size_ = entry.data_.size();
    entry.encoded_ = std::make_unique<Encoded>(encode(entry.data_));
    if (entry.encoded_->method != methodStored)
        std::string().swap(entry.data_);  // only the deflated copy is written; keep one copy in memory
    return entry;
}

void ZipWriter::add(Entry entry, std::chrono::system_clock::time_point date)
{
    if (!acceptName(entry.name_))
        return;
    writeEntry(std::move(entry.name_), entry.encoded_->payload(entry.data_), *entry.encoded_, entry.size_, entry.mode_, date);
}

// APPNOTE 4.3.7: local file header, followed by the entry's data.
void ZipWriter::writeEntry(std::string name, std::string_view payload, const Encoded& encoded, std::size_t size,
    std::uint32_t mode, std::chrono::system_clock::time_point date)
{
    names_.insert(name);
    if (offset_ + payload.size() + 1024 > offsetLimit)
        throw ZipError::tooBig(name);

    const std::uint32_t dateTime = dosDateTime(date);
    const auto dosTime = static_cast<std::uint16_t>(dateTime & 0xFFFF);
    const auto dosDate = static_cast<std::uint16_t>(dateTime >> 16);

    std::string header;
    header.reserve(30 + name.size());
    put32(header, 0x04034B50);
    put16(header, versionNeeded);
    put16(header, utf8NamesFlag);
    put16(header, encoded.method);
    put16(header, dosTime);
    put16(header, dosDate);
    put32(header, encoded.crc);
    put32(header, static_cast<std::uint32_t>(payload.size()));
    put32(header, static_cast<std::uint32_t>(size));
    put16(header, static_cast<std::uint16_t>(name.size()));
    put16(header, 0);
    header += name;

    const auto headerOffset = static_cast<std::uint32_t>(offset_);
    write(header);
    write(payload);
    entries_.push_back(Central { std::move(name), encoded.method, dosTime, dosDate, encoded.crc,
        static_cast<std::uint32_t>(payload.size()), static_cast<std::uint32_t>(size), mode, headerOffset });
}

// APPNOTE 4.3.12 and 4.3.16: central directory headers, then the end of central directory record.
void ZipWriter::close()
{
    const std::uint64_t directoryStart = offset_;
    std::string directory;
    for (const Central& entry : entries_) {
        put32(directory, 0x02014B50);
        put16(directory, versionMadeByUnix);
        put16(directory, versionNeeded);
        put16(directory, utf8NamesFlag);
        put16(directory, entry.method);
        put16(directory, entry.time);
        put16(directory, entry.date);
        put32(directory, entry.crc);
        put32(directory, entry.compressed);
        put32(directory, entry.size);
        put16(directory, static_cast<std::uint16_t>(entry.name.size()));
        put16(directory, 0);  // extra field length
        put16(directory, 0);  // comment length
        put16(directory, 0);  // disk number start
        put16(directory, 0);  // internal attributes
        // Unix mode in the high half: a regular file with its permission bits only.
        put32(directory, ((entry.mode & 0777) | 0100000) << 16);
        put32(directory, entry.offset);
        directory += entry.name;
    }
    if (directoryStart + directory.size() > offsetLimit)
        throw ZipError::tooBig("the file list");
    write(directory);

    std::string end;
    put32(end, 0x06054B50);
    put16(end, 0);
    put16(end, 0);
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put16(end, static_cast<std::uint16_t>(entries_.size()));
    put32(end, static_cast<std::uint32_t>(directory.size()));
    put32(end, static_cast<std::uint32_t>(directoryStart));
    put16(end, 0);
    write(end);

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
