// Reads any bytes as an update's archive; every entry it hands on has a relative path without
// "." or ".." components, and a file's content adds up to the size it announced.

#include "update-banner/updater/TarReader.h"
#include "update-banner/updater/UpdateInstallError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vellumbry::app;

namespace {

class Checker final : public TarReader::Visitor {
public:
    void begin(const TarEntry& entry) override
    {
        if (entry.path.empty() || entry.path.front() == '/' || entry.path.back() == '/'
            || ("/" + entry.path + "/").find("/../") != std::string::npos
            || ("/" + entry.path + "/").find("/./") != std::string::npos)
            std::abort();
        expected_ = entry.size;
        received_ = 0;
    }
    void data(std::string_view bytes) override { received_ += bytes.size(); }
    void end() override
    {
        if (received_ != expected_)
            std::abort();
    }

private:
    std::uint64_t expected_ = 0;
    std::uint64_t received_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Checker checker;
    try {
        TarReader::read(std::string_view(reinterpret_cast<const char*>(data), size), checker,
            { .totalSize = 64 * 1024 * 1024, .entries = 1000 });
    } catch (const UpdateInstallError&) {
    }
    return 0;
}
