// Any bytes given to the Postman importers either fail with a clear error (not JSON, not a
// Postman file) or import; imported items carry no ids or order numbers for the writer to trust.
#include "importers/Postman.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const APICollection collection = Postman::importCollection(bytes);
        for (const APIRequest* request : collection.allRequests()) {
            if (!request->id.empty() || request->seq)
                std::abort();
        }
        for (const APIFolder* folder : collection.allFolders()) {
            if (!folder->id.empty() || folder->defaults.auth.mode == Auth::Mode::inherit)
                std::abort();
        }
    } catch (const ParseError&) {
    } catch (const Postman::ImportError&) {
    }
    try {
        const APIEnvironment environment = Postman::importEnvironment(bytes);
        if (!environment.id.ends_with(".yml"))
            std::abort();
    } catch (const ParseError&) {
    } catch (const Postman::ImportError&) {
    }
    return 0;
}
