#include "ProblemText.h"

#include <regex>

namespace vellumbry::app {

ProblemText problemText(const std::string& problem)
{
    const std::string first = problem.substr(0, problem.find('\n'));
    const std::size_t colon = first.find(": ");
    // A sentence about the whole folder names no file.
    if (colon == std::string::npos)
        return { {}, std::nullopt, first };
    ProblemText text { first.substr(0, colon), std::nullopt, first.substr(colon + 2) };
    // Git's markers say "at line 8"; the YAML reader begins with "line:column:".
    static const std::regex line(R"((?:at line |YAML: )(\d+))");
    if (std::smatch found; std::regex_search(text.reason, found, line))
        text.line = std::stoi(found[1].str());
    return text;
}

std::string ProblemText::description() const
{
    std::string sentence = (line ? "Line " + std::to_string(*line) + ": " : std::string()) + reason;
    if (!sentence.empty() && sentence.back() == ':')
        sentence.pop_back();
    if (!sentence.empty() && sentence.back() != '.')
        sentence += '.';
    if (file.empty())
        return sentence;
    return sentence + " Vellumbry reads the file again as soon as it changes.";
}

} // namespace vellumbry::app
