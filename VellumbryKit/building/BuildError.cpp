/*
 * Turns a kind of failure and its payload into the sentence that what() returns, while keeping
 * both for code that needs to tell failures apart.
 */
#include "building/BuildError.h"

namespace vellumbry {

// The base class is initialised first, so the sentence is built while `payload` still holds its
// text; the move into the member comes after. describe can run this early because it is static.
BuildError::BuildError(Kind kind, std::string payload)
    : std::runtime_error(describe(kind, payload))
    , kind_(kind)
    , payload_(std::move(payload))
{
}

std::string BuildError::describe(Kind kind, const std::string& payload)
{
    switch (kind) {
    case Kind::invalidURL:
        // Without a text to quote, the sentence asks for one instead of showing empty quotation
        // marks.
        if (payload.empty())
            return "Enter a URL to send the request to.";
        return "“" + payload + "” isn’t a URL Vellumbry can send to.";
    case Kind::unreadableFile:
        if (payload.empty())
            return "A file of the request’s body has no path. Choose the file to send.";
        return "Vellumbry can’t read “" + payload + "”. Choose the file again, or move it into the collection folder.";
    case Kind::leavesCollection:
        return "Vellumbry doesn’t send “" + payload
            + "”: the path leads out of the collection folder, and only files you choose are sent from outside it. "
              "Choose the file, or move it into the collection folder.";
    case Kind::unchosenFile:
        return "Vellumbry sends “" + payload
            + "” only once you have chosen it: it is outside the collection folder. Choose the file, or move it into "
              "the collection folder.";
    case Kind::badGraphQLVariables:
        return "The GraphQL variables aren’t valid JSON: " + payload;
    case Kind::invalidHeader:
        return "The header “" + payload + "” holds a line break or a NUL character, which can’t be sent.";
    case Kind::expansionTooLarge:
        return "The variable “" + payload + "” expands to more than 16 MB of text, so the request wasn’t built.";
    }
    // Reached only by a value outside the enumeration, as each kind returns above.
    return {};
}

}  // namespace vellumbry
