// Imports any bytes as an Insomnia export: it must end with a collection or one of the named
// errors, give the same collection every time, and write only valid UTF-8 into its notes.
#include "importers/Insomnia.h"
#include "base/UTF8.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    APICollection collection;
    try {
        collection = Insomnia::importData(bytes);
    } catch (const Insomnia::ImportError&) {
        return 0;
    } catch (const ParseError&) {
        return 0;
    }
    if (Insomnia::importData(bytes) != collection)
        std::abort();
    for (const std::string& note : collection.problems) {
        if (!isValidUTF8(note))
            std::abort();
    }
    return 0;
}
