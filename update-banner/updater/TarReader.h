#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace vellumbry::app {

// One entry of an update's archive, its path made relative and checked.
struct TarEntry {
    enum class Kind { file, directory };

    // "bin/vellumbry": relative, "/"-separated, without "." or ".." components or a trailing "/".
    std::string path;
    Kind kind = Kind::file;
    bool executable = false;
    std::uint64_t size = 0; // of a file's content

    friend bool operator==(const TarEntry&, const TarEntry&) = default;
};

// Reads an update's archive: a gzip-compressed tar file (POSIX ustar, pax or GNU, as `tar`
// writes them) holding files and folders only. Every path is checked before anything is handed
// on: an absolute path, a ".." component, a link, a device or any other kind of entry ends the
// reading with UpdateInstallError, as do a damaged or cut-short archive and one past the limits.
// Runs on any thread; holds no state between calls.
namespace TarReader {

struct Limits {
    std::uint64_t totalSize = std::uint64_t { 2 } * 1024 * 1024 * 1024; // of all files, unpacked
    std::uint64_t entries = 50000;
};

// Receives the entries in archive order: begin, the content in pieces (files only), end.
class Visitor {
public:
    virtual ~Visitor() = default;
    virtual void begin(const TarEntry& entry) = 0;
    virtual void data(std::string_view bytes) = 0;
    virtual void end() = 0;
};

// `progress` gets the share of the compressed bytes read so far, from 0 to 1, now and then.
// Whatever the visitor throws ends the reading and is passed on.
void read(std::string_view gzipped, Visitor& visitor, const Limits& limits = {},
    const std::function<void(double)>& progress = {});

// The relative path an entry's name stands for, or UpdateInstallError when it leads out of the
// archive's folder; empty for the folder itself ("./").
std::string checkedPath(std::string_view name);

} // namespace TarReader

} // namespace vellumbry::app
