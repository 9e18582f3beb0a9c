// A request as the history stores it: any text either fails to read with a clear error or reads
// into a request whose own JSON form reads back as the same request.
#include "model/APIRequest.h"
#include "model/DecodeError.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    using namespace vellumbry;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    Tree json;
    try {
        json = Tree::parseJSON(text);
    } catch (const ParseError&) {
        return 0;
    }
    APIRequest request;
    try {
        request = APIRequest::fromJSON(json);
    } catch (const DecodeError&) {
        return 0;
    }
    if (!(APIRequest::fromJSON(Tree::parseJSON(request.toJSON().jsonString())) == request))
        std::abort();
    return 0;
}
