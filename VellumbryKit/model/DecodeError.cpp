/*
 * Builds the message of a decoding failure from the problem and its path, and lengthens the path
 * as the error climbs out of nested values.
 */
#include "model/DecodeError.h"

namespace vellumbry {

namespace {

std::string describe(const std::string& problem, const std::string& path)
{
    if (path.empty())
        return problem;
    std::string text = problem;
    if (!text.empty() && text.back() == '.')
        text.pop_back();
    return text + " (at \u201C" + path + "\u201D).";
}

}  // namespace

// The base class is initialised first, so describe reads both strings before they are moved from.
DecodeError::DecodeError(std::string problem, std::string path)
    : std::runtime_error(describe(problem, path)), problem_(std::move(problem)), path_(std::move(path))
{
}

DecodeError DecodeError::inside(std::string_view outer) const
{
    if (path_.empty())
        return DecodeError(problem_, std::string(outer));
    // Brackets attach without a dot: "name" inside "[2]" gives "[2].name", and that inside
    // "headers" gives "headers[2].name".
    const bool index = path_.front() == '[';
    return DecodeError(problem_, std::string(outer) + (index ? "" : ".") + path_);
}

}  // namespace vellumbry
