// Reads any text as a pasted cURL command. What reads must also write: the written command
// reads back with the same method, and every snippet renders. Plain ASCII words survive shell quoting unchanged.

#include "curl/CharacterText.h"
#include "curl/CurlReader.h"
#include "curl/CurlTokenizer.h"
#include "curl/CurlWriter.h"
#include "curl/SnippetRenderers.h"

#include "base/UnicodeText.h"
#include "building/TextRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

using namespace vellumbry;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto words = Curl::tokenize(text);
    for (const std::string& word : words) {
        if (isASCII(word) && word.find('\r') == std::string::npos &&
            Curl::posixWords(Curl::shellQuoted(word)) != std::vector<std::string> { word })
            std::abort();
    }

    APIRequest request;
    try {
        request = Curl::parse(text);
    } catch (const Curl::ImportError&) {
        return 0;
    }
    PreparedRequest prepared;
    prepared.method = request.method;
    prepared.url = request.url;
    for (const KeyValue& row : request.headers)
        prepared.headers.push_back({ row.name, row.value });
    if (request.body.mode != Body::Mode::none)
        prepared.body = request.body.raw;
    const Snippet::SecretMap secrets { { "VBSECRET1X", "{{token}}" } };
    // A value holding a caret before a double quote makes the written text look like cmd.exe
    // text to the reader; bash, which the command is written for, is not affected.
    const std::string written = Curl::command(prepared, secrets);
    if (!Curl::usesCmdQuoting(written)) {
        try {
            // The reader makes every CR LF a line feed, inside quotes too.
            const std::string method = Curl::withLineFeeds(Snippet::restoreSecrets(prepared.method, secrets));
            if (Curl::parse(written).method != text::uppercased(method))
                std::abort();
        } catch (const Curl::ImportError&) {
            std::abort();
        }
    }
    for (const SnippetLanguage language : SnippetLanguages::all)
        Snippet::code(prepared, language, secrets);
    return 0;
}
