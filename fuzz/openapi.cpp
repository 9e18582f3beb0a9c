// Any bytes given to the OpenAPI importer (JSON or YAML) either fail with a clear error or
// import, and end quickly: references stay inside the document and end, and example values
// stay within their budget. Every request's URL starts with a baseUrl variable.
#include "importers/OpenAPI.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    try {
        const APICollection collection = OpenAPI::importCollection(bytes);
        for (const APIRequest* request : collection.allRequests()) {
            if (!request->url.starts_with("{{baseUrl") || !request->id.empty())
                std::abort();
        }
        if (collection.allRequests().size() > 0 && collection.defaults.variables.empty())
            std::abort();
    } catch (const ParseError&) {
    } catch (const OpenAPI::ImportError&) {
    }
    return 0;
}
