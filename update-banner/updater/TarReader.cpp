/*
 * Unpacks a gzip-compressed tar archive held in memory and hands its files and folders to a
 * visitor, without touching the disk itself. `read` inflates the bytes piece by piece through an
 * `Inflater` and feeds each piece to a `Parser`, a state machine that keeps half-read headers and
 * names between calls, because pieces end anywhere. A header passes its checksum, type, path and
 * limit checks before the visitor hears of the entry. Errors surface as exceptions, so a visitor
 * may already hold earlier entries, or one begun and not ended, when reading stops.
 */
#include "TarReader.h"

#include "UpdateInstallError.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>

namespace vellumbry::app::TarReader {

namespace {

constexpr std::size_t blockSize = 512;
// A pax header or a GNU long name is a few hundred bytes; more is not a name.
constexpr std::uint64_t metaLimit = 64 * 1024;
// Counted in bytes, not characters: a UTF-8 name reaches the limit with fewer letters.
constexpr std::size_t componentLimit = 255;
constexpr std::size_t pathLimit = 4096;

// Being `[[noreturn]]` matters to the callers: `readHeader`, for one, dereferences its optionals
// right after the check that calls this.
[[noreturn]] void damaged()
{
    throw UpdateInstallError("The update’s archive is damaged.");
}

[[noreturn]] void cutShort()
{
    throw UpdateInstallError("The update’s archive ends before its last file.");
}

[[noreturn]] void tooLarge()
{
    throw UpdateInstallError("The update’s archive holds more than an update may.");
}

// A name from the archive as the user reads it: shortened, control characters shown as "?".
std::string shown(std::string_view name)
{
    std::string text(name.substr(0, 160));
    // The cast keeps UTF-8 intact: where `char` is signed, bytes from 0x80 up are negative and
    // would otherwise count as below 0x20.
    std::replace_if(
        text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; }, '?');
    if (name.size() > text.size())
        text += "…";
    return "“" + text + "”";
}

[[noreturn]] void leadsOut(std::string_view name)
{
    throw UpdateInstallError("The update’s archive holds " + shown(name) + ", which leads out of its folder.");
}

[[noreturn]] void notFileOrFolder(std::string_view name)
{
    throw UpdateInstallError("The update’s archive holds " + shown(name) + ", which is neither a file nor a folder.");
}

std::string_view field(std::string_view header, std::size_t offset, std::size_t length)
{
    return header.substr(offset, length);
}

// A C string in a fixed-size field: up to its first NUL.
std::string_view cString(std::string_view text)
{
    return text.substr(0, std::min(text.find('\0'), text.size()));
}

// A numeric field: octal digits (POSIX), or base-256 with the high bit set (GNU, for sizes past
// 8 GiB). None when it is neither, or negative, or too large.
std::optional<std::uint64_t> number(std::string_view text)
{
    if (!text.empty() && (static_cast<unsigned char>(text.front()) & 0x80) != 0) {
        // The first byte may carry the marker bit and nothing else, so negative numbers (0xff in
        // front) end here. The bytes 0x80, 0, …, 2, 0 give 2 * 256 + 0 = 512.
        if (static_cast<unsigned char>(text.front()) != 0x80)
            return std::nullopt;
        std::uint64_t value = 0;
        for (const char c : text.substr(1)) {
            // Tested before the shift: a value with its top byte in use would lose that byte when
            // moved up by eight bits.
            if (value >> 56 != 0)
                return std::nullopt;
            value = value << 8 | static_cast<unsigned char>(c);
        }
        return value;
    }
    // Leading spaces are padding, and a field of nothing but spaces counts as 0.
    const auto begin = text.find_first_not_of(' ');
    if (begin == std::string_view::npos)
        return 0;
    text = text.substr(begin);
    // The length 2 is given so that the NUL belongs to the set; without it the set would end at
    // the space.
    const auto end = text.find_first_of(std::string_view(" \0", 2));
    text = text.substr(0, end);
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    // The digits must be used up to the last one: "00000001750" gives 1000, while an "8", a sign
    // or a value past 64 bits makes the field unreadable.
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value, 8);
    if (error != std::errc() || rest != text.data() + text.size())
        return std::nullopt;
    return value;
}

std::uint64_t paddingOf(std::uint64_t size)
{
    // Content is filled up to whole blocks: 1000 bytes need 24 more. The outer remainder turns 512
    // into 0 for sizes that already fit, such as 1024.
    return (blockSize - size % blockSize) % blockSize;
}

// The tar stream, fed in pieces of any size as the archive is inflated.
class Parser {
public:
    Parser(Visitor& visitor, const Limits& limits)
        : visitor_(visitor)
        , limits_(limits)
    {
    }

    bool ended() const { return state_ == State::done; }

    void feed(std::string_view bytes)
    {
        while (!bytes.empty() && state_ != State::done) {
            switch (state_) {
            case State::header: {
                // A header may arrive split over several pieces, so it is collected until all 512
                // bytes are there.
                const std::size_t taken = std::min(blockSize - header_.size(), bytes.size());
                header_.append(bytes.substr(0, taken));
                bytes.remove_prefix(taken);
                if (header_.size() == blockSize) {
                    readHeader(header_);
                    header_.clear();
                }
                break;
            }
            case State::content: {
                // The minimum is taken in 64 bits and only then narrowed; it is at most
                // `bytes.size()`, so the cast loses nothing.
                const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
                visitor_.data(bytes.substr(0, taken));
                bytes.remove_prefix(taken);
                remaining_ -= taken;
                if (remaining_ == 0) {
                    visitor_.end();
                    skipThen(padding_);
                }
                break;
            }
            case State::meta: {
                const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
                meta_.append(bytes.substr(0, taken));
                bytes.remove_prefix(taken);
                remaining_ -= taken;
                if (remaining_ == 0) {
                    readMeta();
                    skipThen(padding_);
                }
                break;
            }
            case State::skip: {
                const auto taken = static_cast<std::size_t>(std::min<std::uint64_t>(remaining_, bytes.size()));
                bytes.remove_prefix(taken);
                remaining_ -= taken;
                if (remaining_ == 0)
                    state_ = State::header;
                break;
            }
            case State::done:
                break;
            }
        }
    }

    // The archive's bytes are all there: it must have ended with its end blocks (a lone one
    // is taken, as tar takes it).
    void finish() const
    {
        if (state_ == State::done)
            return;
        // Anything else is a cut: a header begun, content or padding still owed, or an archive
        // that stops at a block boundary without an end block.
        if (state_ == State::header && header_.empty() && zeroBlocks_ == 1)
            return;
        cutShort();
    }

private:
    enum class State { header, content, meta, skip, done };

    void skipThen(std::uint64_t bytes)
    {
        // With nothing to skip the next header is due at once; waiting in `skip` for bytes that
        // may not come would make `finish` report a cut.
        remaining_ = bytes;
        state_ = bytes == 0 ? State::header : State::skip;
    }

    // POSIX.1-2001 ustar header (pax, "ustar\0") and its GNU variant ("ustar  \0").
    void readHeader(std::string_view header)
    {
        // This comes before the checksum, which an empty block would fail: its sum is 256, from
        // the eight assumed spaces, against a recorded 0.
        if (std::all_of(header.begin(), header.end(), [](char c) { return c == '\0'; })) {
            if (++zeroBlocks_ == 2)
                state_ = State::done;
            return;
        }
        // After one empty block only a second may follow; an entry there means the end mark was
        // not one.
        if (zeroBlocks_ != 0)
            damaged();
        checkSum(header);

        const auto declaredSize = number(field(header, 124, 12));
        const auto mode = number(field(header, 100, 8));
        if (!declaredSize || !mode)
            damaged();
        const char type = header[156];
        switch (type) {
        case 'x':
        case 'L':
        case 'K':
            // Checked before any of it is collected, which bounds the memory `meta_` can take.
            if (*declaredSize > metaLimit)
                tooLarge();
            metaType_ = type;
            meta_.clear();
            remaining_ = *declaredSize;
            padding_ = paddingOf(*declaredSize);
            state_ = State::meta;
            // No content will come to trigger `readMeta` from `feed`, so it is called here.
            if (*declaredSize == 0) {
                readMeta();
                state_ = State::header;
            }
            return;
        case 'g':
            // Global pax settings name no entry; what they could say of paths is not taken.
            skipThen(*declaredSize + paddingOf(*declaredSize));
            return;
        default:
            break;
        }

        // What a pax header or a GNU long name said holds for this entry alone.
        const std::uint64_t size = std::exchange(nextSize_, std::nullopt).value_or(*declaredSize);
        std::string name;
        if (nextPath_) {
            name = *std::exchange(nextPath_, std::nullopt);
        } else {
            name = cString(field(header, 0, 100));
            // Only the POSIX form has a path prefix here; GNU headers use the same bytes for other
            // things. Prefix "a/b" and name "c" give "a/b/c".
            const bool posix = field(header, 257, 6) == std::string_view("ustar\0", 6);
            if (const auto prefix = cString(field(header, 345, 155)); posix && !prefix.empty())
                name = std::string(prefix) + "/" + name;
        }
        // Links ('1', '2') and devices stop here. '\0' is the old mark of a plain file and '7' a
        // contiguous file, both read as files.
        if (type != '0' && type != '\0' && type != '7' && type != '5')
            notFileOrFolder(name);

        // Old archives mark a folder just by a trailing slash on its name. This has to look at
        // `name`, since `checkedPath` drops that slash.
        const bool folder = type == '5' || (type != '7' && name.ends_with('/'));
        std::string path = checkedPath(name);
        if (path.empty()) {
            // "./": the archive's own folder, which is where it is unpacked.
            if (!folder)
                damaged();
            skipThen(size + paddingOf(size));
            return;
        }
        if (++entries_ > limits_.entries)
            tooLarge();
        // One execute bit of the three is enough: 0755 and 0100 give an executable, 0644 does not.
        TarEntry entry { std::move(path), folder ? TarEntry::Kind::directory : TarEntry::Kind::file,
            (*mode & 0111) != 0, folder ? 0 : size };
        if (!folder) {
            total_ += size;
            // The size is also checked alone because the sum can wrap: 10 plus 2^64 - 5 comes out
            // as 5. Both checks precede `begin`, so a file past the limit is not announced.
            if (size > limits_.totalSize || total_ > limits_.totalSize)
                tooLarge();
        }
        visitor_.begin(entry);
        // An empty file or a folder gets its `end` at once and no `data`. Content declared for a
        // folder is skipped, to stay in step with the blocks.
        if (folder || size == 0) {
            visitor_.end();
            skipThen(size + paddingOf(size));
            return;
        }
        remaining_ = size;
        padding_ = paddingOf(size);
        state_ = State::content;
    }

    static void checkSum(std::string_view header)
    {
        const auto recorded = number(field(header, 148, 8));
        std::uint64_t sum = 0;
        // The checksum's own eight bytes count as spaces, as they did when it was computed. Bytes
        // are added unsigned.
        for (std::size_t index = 0; index < blockSize; ++index)
            sum += index >= 148 && index < 156 ? ' ' : static_cast<unsigned char>(header[index]);
        if (!recorded || *recorded != sum)
            damaged();
    }

    // A pax extended header (POSIX.1-2001 "x": records "<length> <key>=<value>\n") or a GNU long
    // name ("L") or long link name ("K"), for the entry that follows.
    void readMeta()
    {
        if (metaType_ == 'L') {
            nextPath_ = std::string(cString(meta_));
            return;
        }
        // A long link name matters only to a link, which `readHeader` refuses by its type.
        if (metaType_ == 'K')
            return;
        std::string_view records = meta_;
        while (!records.empty()) {
            std::size_t length = 0;
            const auto space = records.find(' ');
            if (space == std::string_view::npos)
                damaged();
            const auto [rest, error] = std::from_chars(records.data(), records.data() + space, length);
            // The order of the tests counts: `length` is known to be within the records, and not
            // 0, before it is used as an index. At least `space + 2` also keeps the subtraction
            // below from wrapping and makes each round consume something.
            if (error != std::errc() || rest != records.data() + space || length <= space + 1 || length > records.size()
                || records[length - 1] != '\n')
                damaged();
            // The length covers the whole record, its own digits and the newline included. "17
            // path=ab/c.txt\n" has its space at 2, so the record is the 13 characters from 3 on.
            const std::string_view record = records.substr(space + 1, length - space - 2);
            records.remove_prefix(length);
            // The first "=" divides, so a value may hold more of them. Keys other than the two
            // below are passed over, and a repeated one overrides the earlier.
            const auto equals = record.find('=');
            if (equals == std::string_view::npos)
                damaged();
            const std::string_view key = record.substr(0, equals);
            const std::string_view value = record.substr(equals + 1);
            if (key == "path") {
                nextPath_ = std::string(value);
            } else if (key == "size") {
                std::uint64_t size = 0;
                // Decimal, unlike the octal size in the header, which it replaces for the next
                // entry.
                const auto [end, failed] = std::from_chars(value.data(), value.data() + value.size(), size);
                if (failed != std::errc() || end != value.data() + value.size())
                    damaged();
                nextSize_ = size;
            }
        }
    }

    Visitor& visitor_;
    const Limits limits_;
    State state_ = State::header;
    std::string header_;
    // Bytes still due in the current state, be it content, a long name or bytes to skip.
    std::uint64_t remaining_ = 0;
    std::uint64_t padding_ = 0;
    char metaType_ = 0;
    std::string meta_;
    std::optional<std::string> nextPath_;
    std::optional<std::uint64_t> nextSize_;
    // Counts empty blocks met where a header was due; zeros inside a file's content don't reach
    // it.
    int zeroBlocks_ = 0;
    std::uint64_t entries_ = 0;
    std::uint64_t total_ = 0;
};

// Inflates with zlib; ends the stream whatever happens.
class Inflater {
public:
    Inflater()
    {
        // 15 + 16: a gzip wrapper (RFC 1952) around raw deflate, with the largest window.
        if (inflateInit2(&stream_, 15 + 16) != Z_OK)
            throw UpdateInstallError("The update’s archive couldn’t be read.");
    }
    ~Inflater() { inflateEnd(&stream_); }
    // zlib's internal state points back to its `z_stream`, so a copy would not work.
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    z_stream& stream() { return stream_; }

private:
    // Zeroed before `inflateInit2`, which then takes zlib's own allocator and sees no input yet.
    z_stream stream_ {};
};

} // namespace

std::string checkedPath(std::string_view name)
{
    // Possible in a path from a pax record, whose length is explicit; system calls would take such
    // a name as ending early.
    if (name.find('\0') != std::string_view::npos)
        damaged();
    if (name.starts_with('/'))
        leadsOut(name);
    std::string path;
    std::string_view rest = name;
    while (!rest.empty()) {
        const auto slash = rest.find('/');
        const std::string_view component = rest.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        // Empty and "." components drop out: "./a//b/" becomes "a/b", and "./" becomes empty.
        if (component.empty() || component == ".")
            continue;
        // Refused wherever it stands, even in "a/../b", which would stay inside.
        if (component == "..")
            leadsOut(name);
        if (component.size() > componentLimit)
            damaged();
        if (!path.empty())
            path += '/';
        path += component;
    }
    if (path.size() > pathLimit)
        damaged();
    return path;
}

void read(std::string_view gzipped, Visitor& visitor, const Limits& limits, const std::function<void(double)>& progress)
{
    Parser parser(visitor, limits);
    Inflater inflater;
    z_stream& stream = inflater.stream();
    // zlib counts its input in a `uInt`, so a large archive can't be handed over whole; the pieces
    // also set how often `progress` is called.
    constexpr std::size_t inputPiece = 1024 * 1024;
    // This lies on the stack, so the calling thread needs room for 256 KiB and more.
    std::array<char, 256 * 1024> output {};
    std::size_t consumed = 0;
    bool streamEnded = false;
    // The parser's end mark ends the loop too; what follows it in the archive is not inflated.
    while (!streamEnded && !parser.ended()) {
        if (stream.avail_in == 0) {
            // zlib wants more and there is none. An empty archive ends here as well, before the
            // division by its size below.
            if (consumed == gzipped.size())
                cutShort();
            const std::size_t piece = std::min(inputPiece, gzipped.size() - consumed);
            // The cast only suits zlib's signature; `inflate` does not write to its input.
            stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(gzipped.data() + consumed));
            stream.avail_in = static_cast<uInt>(piece);
            consumed += piece;
            if (progress)
                progress(static_cast<double>(consumed) / static_cast<double>(gzipped.size()));
        }
        stream.next_out = reinterpret_cast<Bytef*>(output.data());
        stream.avail_out = static_cast<uInt>(output.size());
        // `Z_BUF_ERROR` means no progress was possible for now and is not fatal while input
        // remains to be handed over.
        const int status = inflate(&stream, Z_NO_FLUSH);
        if (status == Z_STREAM_END)
            streamEnded = true;
        else if (status == Z_BUF_ERROR && stream.avail_in == 0 && consumed == gzipped.size())
            cutShort();
        else if (status != Z_OK && status != Z_BUF_ERROR)
            damaged();
        // Also fed when the stream has just ended, since that last call can still have delivered
        // bytes.
        parser.feed(std::string_view(output.data(), output.size() - stream.avail_out));
    }
    // A complete gzip stream can still hold a tar without its end, which only the parser can tell.
    parser.finish();
    if (progress)
        progress(1.0);
}

} // namespace vellumbry::app::TarReader
