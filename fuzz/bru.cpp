// Reads any bytes as each kind of .bru file: the readers are lenient and must never fail, and
// whatever request they read must survive being written as OpenCollection YAML and read back.

#include "base/UTF8.h"
#include "storage/Bru.h"
#include "storage/OpenCollectionRequest.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vellumbry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!isValidUTF8(text))
        return 0;  // files that are not UTF-8 are never handed to the readers
    Bru::readFolder(text);
    Bru::readEnvironment(text, "fuzz.bru");
    const std::optional<APIRequest> request = Bru::readRequest(text, "dir/fuzz.bru");
    if (!request)
        return 0;
    APIRequest written = *request;
    written.id = "dir/fuzz.yml";
    // What the YAML form writes differently on purpose: numbered titles for untitled messages in
    // a list (one message is a list unless it is selected), no entry for a blank script, no key
    // for an empty content type, no settings for WebSocket and MCP requests.
    const bool messageList
        = written.messages.size() > 1 || (written.messages.size() == 1 && !written.messages[0].selected);
    for (std::size_t index = 0; messageList && index < written.messages.size(); ++index) {
        if (written.messages[index].title.empty())
            written.messages[index].title = "message " + std::to_string(index + 1);
    }
    for (std::string* script : { &written.scripts.beforeRequest, &written.scripts.afterResponse, &written.scripts.tests }) {
        if (script->find_first_not_of(" \t\n\r\v\f") == std::string::npos)
            script->clear();
    }
    if (!isHTTPLike(written.kind))
        written.settings = RequestSettings();  // the YAML form keeps settings for HTTP requests only
    for (MultipartField& field : written.body.multipart) {
        if (field.contentType && field.contentType->empty())
            field.contentType.reset();
    }
    std::optional<APIRequest> reread;
    try {
        reread = OpenCollection::readRequest(Tree::parseYAML(OpenCollection::writeRequest(written).yamlText()), written.id);
    } catch (const ParseError&) {
        std::abort();  // our own YAML must read back
    }
    if (!reread)
        std::abort();
    // What the model has no field for rides in the source, which the written file takes in.
    reread->source.reset();
    written.source.reset();
    if (!(*reread == written))
        std::abort();
    return 0;
}
