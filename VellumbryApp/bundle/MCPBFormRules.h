#pragma once

#include "bundle/FolderContents.h"
#include "bundle/MCPBManifest.h"

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The edits and texts of the bundle export window, apart from its widgets: every rule here
// takes and gives plain values, so the tabs stay thin and the rules are tested on their own.
namespace vellumbry::app::MCPBFormRules {

// "<name>-<version>.mcpb", "server" standing in for an empty name; both as they stand.
std::string proposedFileName(const MCPBManifest& manifest);

// "Ready to export", or "<n> to fix before export".
QString statusText(std::size_t errorCount);

// The button beside Export: while an export runs it stops it, else it closes the window.
struct CloseButtonFace {
    QString title;
    QString help;
    friend bool operator==(const CloseButtonFace&, const CloseButtonFace&) = default;
};
CloseButtonFace closeButtonFace(bool exporting, bool exported);

// Keywords as "a, b, c"; writing splits at commas, trims, drops empty pieces.
std::string keywordsText(const std::vector<std::string>& keywords);
std::vector<std::string> keywordsFromText(std::string_view text);

// A list shown one entry per line; writing splits at every line break, trims, drops empty pieces.
std::string linesText(const std::vector<std::string>& lines);
std::vector<std::string> linesFromText(std::string_view text);

// Arguments one per line; writing splits at line breaks and keeps every other piece as typed.
std::vector<std::string> argumentsFromText(std::string_view text);

// The platform identifiers the form knows, in order, with their toggle labels.
struct PlatformChoice {
    std::string_view identifier;
    std::string_view label;
};
inline constexpr PlatformChoice platformChoices[] = {
    { "darwin", "macOS" }, { "win32", "Windows" }, { "linux", "Linux" } };

// An empty list means every platform.
bool platformOn(const std::vector<std::string>& platforms, std::string_view identifier);
// The list after turning one platform on or off. Turning the last one off is refused (the list
// is returned unchanged): the manifest has no way to say "no platform", and its empty list
// would read as every platform.
std::vector<std::string> platformsAfter(
    const std::vector<std::string>& platforms, std::string_view identifier, bool on);

// "Use the Usual Command for This Kind": the type's command and arguments, keeping the
// arguments that pass a setting's value; the environment stays.
void useUsualCommand(MCPBManifest& manifest);

// Whether an environment row offers "Make a Setting".
bool canMakeSetting(const MCPBEnvVar& variable);
// Turns the row's value into a setting's reference, adding a hidden-when-secret setting unless
// one with the key exists. Key and title are made as the folder inspection makes them from a
// .env template, so one variable gives one key whichever way it became a setting.
void makeSetting(MCPBManifest& manifest, const UUID& variableID);

// "Add Setting": a string setting keyed setting_<count + 1>.
void addSetting(MCPBManifest& manifest);
// Whether the setting's reference stands in the command, an argument or an environment value.
bool isReferenced(const MCPBManifest& manifest, const MCPBSetting& setting);
void passAsArgument(MCPBManifest& manifest, const MCPBSetting& setting);
void passAsEnvironmentVariable(MCPBManifest& manifest, const MCPBSetting& setting);

// The Files & Checks summary; it names the icon only when the bundle gets one.
QString summaryText(const MCPBContents& contents, bool hasIcon);
// How many file rows the list shows, and the line for the rest ("…and N more"; empty for none).
inline constexpr std::size_t listedFileLimit = 400;
QString moreFilesText(std::size_t fileCount);
// A file row: its path, and "  (executable)" when it is one.
QString fileRowText(const MCPBFile& file);

// Links open only over https: the address when it is an absolute https URL with a host.
bool isHttpsLink(std::string_view url);

}  // namespace vellumbry::app::MCPBFormRules
