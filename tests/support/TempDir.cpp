#include "support/TempDir.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <system_error>

namespace vellumbry::testing {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "vellumbry-test-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot make a temporary folder");
    path_ = pattern;
}

TempDir::~TempDir()
{
    std::error_code ignored;  // a test must not fail while cleaning up after itself
    std::filesystem::remove_all(path_, ignored);
}

}  // namespace vellumbry::testing
