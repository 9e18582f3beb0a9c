/*
 * Builds the inputs of the update tests: tar archives byte by byte, Ed25519 signatures over them,
 * and install trees held as maps from path to content. A tree can pass through withList, which
 * adds its version and file list, and then writeTree puts it on disk or archiveOf packs it through
 * TarBuilder into a gzipped tar. TarBuilder takes names and entry types unchecked, so it can also
 * make archives that a reader has to refuse. In the other direction, snapshot turns a folder into
 * a map that can be compared before and after an operation.
 */
#pragma once

#include "update-banner/updater/ArchiveCheck.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <sys/stat.h>
#include <zlib.h>

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// What the update tests build their archives, keys and install trees with.
namespace vellumbry::app::testing {

// A tar archive written entry by entry as POSIX ustar, hostile entries included.
class TarBuilder {
public:
    TarBuilder& file(const std::string& name, const std::string& content, bool executable = false)
    {
        return entry('0', name, content, {}, executable ? 0755 : 0644);
    }
    TarBuilder& folder(const std::string& name) { return entry('5', name, {}, {}, 0755); }
    TarBuilder& symlink(const std::string& name, const std::string& target) { return entry('2', name, {}, target); }
    TarBuilder& hardlink(const std::string& name, const std::string& target) { return entry('1', name, {}, target); }
    // A pax extended header (POSIX.1-2001) naming the next entry.
    TarBuilder& paxPath(const std::string& path)
    {
        std::string record = " path=" + path + "\n";
        // A pax record starts with its own length in decimal, and that length counts its own
        // digits, so it is raised until it agrees with itself. For the path "ab" the record is 9
        // bytes: 9 becomes 1 + 9 = 10, then 2 + 9 = 11, which holds, and the result is "11
        // path=ab\n".
        std::size_t length = record.size();
        while (std::to_string(length).size() + record.size() != length)
            length = std::to_string(length).size() + record.size();
        return entry('x', "PaxHeader", std::to_string(length) + record);
    }
    // A GNU long name for the next entry.
    TarBuilder& gnuLongName(const std::string& name) { return entry('L', "././@LongLink", name + '\0'); }
    // Appends one 512-byte header, the content, and zeros up to the next block. Name and link are
    // cut to the 100 bytes of their fields without an error, so a longer name needs paxPath or
    // gnuLongName called just before.
    TarBuilder& entry(char type, const std::string& name, const std::string& content = {}, const std::string& link = {},
        unsigned mode = 0644)
    {
        std::string header(512, '\0');
        const auto put
            = [&](std::size_t offset, std::string_view value) { header.replace(offset, value.size(), value); };
        // Gives width - 1 digits with leading zeros; the field's last byte stays the NUL the
        // header was filled with. Mode 0644 at width 8 becomes "0000644". The value has to fit,
        // since the text is cut at that length.
        const auto octal = [](unsigned long long value, int width) {
            char text[32];
            std::snprintf(text, sizeof text, "%0*llo", width - 1, value);
            return std::string(text, static_cast<std::size_t>(width - 1));
        };
        put(0, name.substr(0, 100));
        put(100, octal(mode, 8));
        put(108, octal(0, 8));
        put(116, octal(0, 8));
        put(124, octal(content.size(), 12));
        put(136, octal(1700000000, 12));
        // The checksum is defined over the header with its own field as eight spaces, so they must
        // be in place before the bytes are summed, and all other fields must be final by then.
        put(148, "        ");
        header[156] = type;
        put(157, link.substr(0, 100));
        // The length is given because the view would otherwise stop at the NUL. The literal is in
        // two pieces because "\000" would be read as one octal escape.
        put(257,
            std::string_view("ustar\0"
                             "00",
                8));
        unsigned sum = 0;
        for (const char c : header)
            sum += static_cast<unsigned char>(c);
        // Six digits are enough: 512 bytes of 255 add up to 130560, which is 377000 in octal. The
        // two bytes after them are spaces.
        put(148, octal(sum, 7));
        header[155] = ' ';
        // The outer modulo keeps empty content and whole blocks from getting a block of zeros: 3
        // bytes get 509, 512 bytes get none.
        bytes_ += header + content + std::string((512 - content.size() % 512) % 512, '\0');
        return *this;
    }
    // With the two end blocks.
    std::string tar() const { return bytes_ + std::string(1024, '\0'); }
    std::string gzipped() const { return gzip(tar()); }

    static std::string gzip(std::string_view bytes)
    {
        z_stream stream {};
        // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its
        // own.
        deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 15 + 16, 8, Z_DEFAULT_STRATEGY);
        // deflateBound needs the initialised stream and gives the worst-case size, so a single
        // deflate call with Z_FINISH can complete; the string is cut to the real length
        // afterwards.
        std::string out(deflateBound(&stream, static_cast<uLong>(bytes.size())), '\0');
        stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        stream.avail_in = static_cast<uInt>(bytes.size());
        stream.next_out = reinterpret_cast<Bytef*>(out.data());
        stream.avail_out = static_cast<uInt>(out.size());
        deflate(&stream, Z_FINISH);
        out.resize(stream.total_out);
        deflateEnd(&stream);
        return out;
    }

private:
    std::string bytes_;
};

// An Ed25519 key pair made for one test.
class SigningKey {
public:
    SigningKey()
        : key_(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), &EVP_PKEY_free)
    {
        if (!key_)
            throw std::runtime_error("no Ed25519 key");
    }

    ArchiveCheck::PublicKey publicKey() const
    {
        ArchiveCheck::PublicKey key {};
        std::size_t length = key.size();
        EVP_PKEY_get_raw_public_key(key_.get(), key.data(), &length);
        return key;
    }
    QString publicKeyBase64() const
    {
        const auto key = publicKey();
        return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(key.data()), 32).toBase64());
    }
    ArchiveCheck::Signature sign(std::string_view bytes) const
    {
        ArchiveCheck::Signature signature {};
        std::size_t length = signature.size();
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // No digest is named because Ed25519 does its own hashing. For the same reason the whole
        // message is signed in one EVP_DigestSign call rather than fed in pieces.
        EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key_.get());
        EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(bytes.data()),
            bytes.size());
        return signature;
    }
    // The private key as PEM, for the openssl command.
    void writePEM(const std::filesystem::path& file) const
    {
        FILE* out = std::fopen(file.c_str(), "w");
        PEM_write_PrivateKey(out, key_.get(), nullptr, nullptr, 0, nullptr, nullptr);
        std::fclose(out);
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key_;
};

inline QString hex(const ArchiveCheck::Digest& digest)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest.data()), 32).toHex());
}

inline QString base64(const ArchiveCheck::Signature& signature)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(signature.data()), 64).toBase64());
}

// An install tree's files by path (relative to the prefix) and content.
using TreeFiles = std::map<std::string, std::string>;

// The tree of a version as `make install` lays it out: its files, the file naming its version,
// and the list of them it writes.
inline TreeFiles withList(TreeFiles files, const std::string& version = "1.2")
{
    files["share/vellumbry/version"] = version + "\n";
    // The list names itself, so its key has to exist before the loop collects the paths. A tree of
    // just bin/vellumbry gets the lines bin/vellumbry, share/vellumbry/installed-files and
    // share/vellumbry/version, in the map's sorted order.
    files["share/vellumbry/installed-files"] = "";
    std::string list;
    for (const auto& [path, content] : files)
        list += path + "\n";
    files["share/vellumbry/installed-files"] = list;
    return files;
}

// Files already at these paths are overwritten and others stay, so a second call can add to a
// tree. Files under bin/ gain the execute bits; the rest of the mode comes from the process's
// umask.
inline void writeTree(const std::filesystem::path& prefix, const TreeFiles& files)
{
    for (const auto& [path, content] : files) {
        std::filesystem::create_directories((prefix / path).parent_path());
        std::ofstream(prefix / path, std::ios::binary) << content;
        if (path.starts_with("bin/"))
            std::filesystem::permissions(prefix / path,
                std::filesystem::perms::owner_exec | std::filesystem::perms::group_exec
                    | std::filesystem::perms::others_exec,
                std::filesystem::perm_options::add);
    }
}

// The archive of a tree, as `make dist` makes it: its folders, then its files.
inline std::string archiveOf(const TreeFiles& files)
{
    TarBuilder builder;
    builder.folder("./");
    std::set<std::string> folders;
    for (const auto& [path, content] : files) {
        // Climbs from share/doc/x to share/doc, then share, then the empty path that ends the
        // loop. Paths must be relative: the parent of "/" is "/" again, so an absolute one would
        // never end it.
        for (auto folder = std::filesystem::path(path).parent_path(); !folder.empty(); folder = folder.parent_path())
            folders.insert(folder.string());
    }
    // The set's order puts a folder before what lies in it, as "share" sorts before "share/doc".
    for (const std::string& folder : folders)
        builder.folder("./" + folder + "/");
    for (const auto& [path, content] : files)
        builder.file("./" + path, content, path.starts_with("bin/"));
    return builder.gzipped();
}

// The work folders of installations left in a prefix (WorkFolder::namePrefix).
inline std::vector<std::filesystem::path> workFolders(const std::filesystem::path& prefix)
{
    std::vector<std::filesystem::path> found;
    for (const auto& entry : std::filesystem::directory_iterator(prefix)) {
        if (entry.path().filename().string().starts_with(".vellumbry-update-"))
            found.push_back(entry.path());
    }
    return found;
}

// Everything under a folder, each path with what is there: a folder, the bytes of a file, or for
// a large file (the test build's program) its identity, which changes with any write or
// replacement.
inline std::map<std::string, std::string> snapshot(const std::filesystem::path& folder)
{
    std::map<std::string, std::string> found;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        const std::string path = std::filesystem::relative(entry.path(), folder).generic_string();
        struct stat status { };
        ::lstat(entry.path().c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            found[path] = "folder";
        } else if (status.st_size > 16 * 1024 * 1024) {
            found[path] = "file " + std::to_string(status.st_ino) + " " + std::to_string(status.st_size) + " "
                + std::to_string(status.st_mtim.tv_sec) + "." + std::to_string(status.st_mtim.tv_nsec);
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // The mode is printed in decimal without the file type bits, so 0755 reads "mode 493"
            // and 0644 reads "mode 420", the form that expected values must use.
            found[path] = "mode " + std::to_string(status.st_mode & 07777) + " " + bytes.str();
        }
    }
    return found;
}

} // namespace vellumbry::app::testing
