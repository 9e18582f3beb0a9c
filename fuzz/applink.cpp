// Reads any text as a link handed to the app. An accepted link holds only checked values.

#include "curl/VellumbryLink.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

using namespace vellumbry;

// Parses each input with a fixed home folder and aborts, which libFuzzer reports as a crash, if an
// accepted link breaks a rule; a refused link ends the run normally.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto link = VellumbryLink::parse(text, "/home/user");
    if (!link)
        return 0;
    if (const auto* open = link->open()) {
        // The path must be absolute and below the root: "/a" passes, "a" and "/" abort.
        if (open->path.empty() || open->path.front() != '/' || open->path == "/" || containsControlCharacter(open->path))
            std::abort();
    }
    if (const auto* prefill = link->request()) {
        // Exactly 50 headers pass and 51 abort; the body, unlike the URL, may hold line breaks but
        // no NUL.
        if (prefill->headers.size() > 50 || containsControlCharacter(prefill->url) ||
            prefill->body.find('\0') != std::string::npos)
            std::abort();
        const APIRequest request = prefill->request();
        if (request.name.empty())
            std::abort();
    }
    return 0;
}
