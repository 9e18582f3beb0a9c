/*
 * Closes the held descriptor unless a move or release() left -1.
 */
#include "base/FileDescriptor.h"

#include <unistd.h>

namespace vellumbry {

FileDescriptor::~FileDescriptor()
{
    if (fd_ >= 0)
        ::close(fd_);
}

}  // namespace vellumbry
