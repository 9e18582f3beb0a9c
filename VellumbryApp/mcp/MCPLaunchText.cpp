#include "mcp/MCPLaunchText.h"

#include "base/VisibleText.h"
#include "building/SecretScrubber.h"
#include "mcp/MCPCommand.h"

#include <algorithm>

namespace vellumbry::app {

std::string MCPLaunchText::explanationFor(const std::optional<std::string>& requestName)
{
    return "\u201C" + visibleText(requestName.value_or("This request"))
        + "\u201D runs a program on this computer to talk to its MCP server. It runs with your permissions, so run "
          "it only if you trust it and whoever wrote the collection. Vellumbry runs it directly, not through a "
          "shell.";
}

bool MCPLaunchText::hidesValue(std::string_view name, const std::vector<std::string>& secretNames)
{
    return SecretScrubber::looksSecret(name)
        || std::find(secretNames.begin(), secretNames.end(), name) != secretNames.end();
}

MCPLaunchText MCPLaunchText::make(const PendingLaunch& launch, const std::optional<std::string>& requestName)
{
    const MCPConnection& connection = launch.connection;

    // A value hidden by its name may also be spelled out in an argument or inside another
    // variable (a URL with the key in it): it is masked there as well, together with every value
    // that came from the keyring.
    std::vector<std::string> hiddenValues;
    for (const auto& [name, value] : connection.environment) {
        if (hidesValue(name, launch.secretNames))
            hiddenValues.push_back(value);
    }
    const MCPLogMasking masking = launch.masking.adding(hiddenValues);
    const auto shown = [&masking](std::string_view text) { return visibleText(masking.masked(text)); };

    MCPLaunchText text;
    text.explanation = explanationFor(requestName);
    if (connection.executable) {
        std::vector<std::string> arguments;
        arguments.reserve(connection.arguments.size());
        for (const std::string& argument : connection.arguments)
            arguments.push_back(shown(argument));
        // Each word made visible before it is quoted, so that the quoting's own backslashes stay
        // single while every backslash of a word reads doubled.
        text.commandLine = MCPCommand::shellLine(shown(connection.executable->string()), arguments);
    }
    if (connection.directory)
        text.folderLine = "in " + shown(connection.directory->string());
    for (const auto& [name, value] : connection.environment) {
        const bool hidden = hidesValue(name, launch.secretNames);
        text.environment.push_back({ visibleText(name), hidden ? std::string(SecretScrubber::mask) : shown(value) });
    }
    return text;
}

} // namespace vellumbry::app
