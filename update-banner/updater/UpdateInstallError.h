#pragma once

#include <stdexcept>

namespace vellumbry::app {

// An update could not be downloaded, checked, unpacked or put in place; what() is the one
// sentence the user reads. Whatever raised it left the installed program as it was.
class UpdateInstallError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace vellumbry::app
