#pragma once

#include <QString>

#include <string>
#include <vector>

namespace vellumbry::app {

class Workspace;

inline constexpr const char* requestFailedTitle = "The request didn\u2019t go through";

// "No value for {{baseUrl}}, {{token}}. Set it in the environment, the collection’s settings or
// Secrets." The names as the send reported them, repeats included.
QString unresolvedSentence(const std::vector<std::string>& names);

// The remedies the error view offers. Linux asks no permission for the local network, so a send
// the system blocked there has no settings page to open; the one remedy left is choosing a body
// file again, which a read-only collection (or none) cannot take.
struct ErrorRemedies {
    bool chooseFile = false;
    bool chooseFileEnabled = false;

    friend bool operator==(const ErrorRemedies&, const ErrorRemedies&) = default;
};
ErrorRemedies errorRemedies(bool hasUnreadableFile, const Workspace* workspace);

} // namespace vellumbry::app
