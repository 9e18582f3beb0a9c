#pragma once

#include <stdexcept>
#include <string>

namespace vellumbry {

// Why a request could not be built; what() is the sentence shown to the user.
class BuildError : public std::runtime_error {
public:
    enum class Kind {
        invalidURL, // payload: the URL text (empty when there was none)
        unreadableFile, // payload: the file path as written in the request
        unchosenFile, // payload: the path as written of a file outside the collection never chosen
        leavesCollection, // payload: the path as written of a relative path that leads out of the collection
        badGraphQLVariables, // payload: the JSON reader's message
        invalidHeader, // payload: the header name as resolved
        expansionTooLarge, // payload: the reference's name
    };

    BuildError(Kind kind, std::string payload);

    Kind kind() const { return kind_; }
    const std::string& payload() const { return payload_; }

    static std::string describe(Kind kind, const std::string& payload);

    friend bool operator==(const BuildError& a, const BuildError& b)
    {
        return a.kind_ == b.kind_ && a.payload_ == b.payload_;
    }

private:
    Kind kind_;
    std::string payload_;
};

}  // namespace vellumbry
