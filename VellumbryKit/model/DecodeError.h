#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace vellumbry {

// A stored model value (the JSON form of a request, say) could not be read back. The whole
// value fails; what() names the problem and where it sits, as in
// "The key “enabled” is missing (at “headers[2]”)."
class DecodeError : public std::runtime_error {
public:
    DecodeError(std::string problem, std::string path = {});

    const std::string& problem() const { return problem_; }
    // Where the problem sits: keys joined by ".", list positions in brackets; empty at the top.
    const std::string& path() const { return path_; }

    // The same problem seen from the enclosing value: `outer` is the key or "[index]" that led here.
    DecodeError inside(std::string_view outer) const;

private:
    std::string problem_;
    std::string path_;
};

// A model value has no JSON form that could be read back (a time-out that is not a finite
// number, say); nothing is written.
class EncodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace vellumbry
