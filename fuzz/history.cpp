// Any text as the history file: the entries that read are kept, and the file written from them
// reads back whole and the same.
#include "pipeline/History.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    bool complete = false;
    const History history = History::fromFileText(text, complete);
    bool again = false;
    if (!(History::fromFileText(history.fileText(), again) == history) || !again)
        std::abort();
    return 0;
}
