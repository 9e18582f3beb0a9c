#pragma once

#include <string>

namespace vellumbry {

// A fresh random (version 4) UUID in the upper-case 8-4-4-4-12 text form, from the system's
// random source. Used for row identities and temporary file names.
std::string randomUUIDText();

}  // namespace vellumbry
