/*
 * Holds the rules behind the export window's forms as free functions that keep no state. Some turn
 * manifest lists into editable text and back, some produce the wording shown on labels and
 * buttons, and others change a manifest in place, as when an environment variable is turned into a
 * user setting. Settings are tied to the command, arguments and variables purely through the text
 * of their reference, which is what isReferenced searches for.
 */
#include "MCPBFormRules.h"

#include "base/CaseAndSpace.h"
#include "bundle/BundleText.h"
#include "bundle/ManifestFromFolder.h"
#include "widgets/TextFormats.h"

#include <QUrl>

#include <algorithm>

namespace vellumbry::app::MCPBFormRules {

// A manifest named notes at version 1.2.0 gives notes-1.2.0.mcpb; with no name it gives
// server-1.2.0.mcpb.
std::string proposedFileName(const MCPBManifest& manifest)
{
    return (manifest.name.empty() ? std::string("server") : manifest.name) + "-" + manifest.version + ".mcpb";
}

QString statusText(std::size_t errorCount)
{
    if (errorCount == 0)
        return QStringLiteral("Ready to export");
    return QString::number(errorCount) + QStringLiteral(" to fix before export");
}

std::string keywordsText(const std::vector<std::string>& keywords)
{
    std::string out;
    for (const std::string& keyword : keywords)
        out += (out.empty() ? "" : ", ") + keyword;
    return out;
}

// Splits at commas, trims each piece and drops empty ones; duplicates are kept. For "a,,b" the
// pieces start at 0, 2 and 3: "a", an empty one that is skipped, and "b". The last search finds no
// comma, so the end is capped at the size, 4, and start becomes 5, which ends the loop.
std::vector<std::string> keywordsFromText(std::string_view text)
{
    std::vector<std::string> keywords;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = std::min(text.find(',', start), text.size());
        const std::string_view piece = text::trimWhitespace(text.substr(start, comma - start));
        if (!piece.empty())
            keywords.emplace_back(piece);
        start = comma + 1;
    }
    return keywords;
}

std::string linesText(const std::vector<std::string>& lines)
{
    std::string out;
    // The separator depends on the index and not on whether out is empty, so an empty first line
    // keeps its newline: an empty string followed by "x" becomes "\nx".
    for (std::size_t index = 0; index < lines.size(); ++index)
        out += (index == 0 ? "" : "\n") + lines[index];
    return out;
}

std::vector<std::string> linesFromText(std::string_view text)
{
    std::vector<std::string> lines;
    for (const std::string_view line : BundleText::splitLines(text)) {
        const std::string_view trimmed = text::trimWhitespace(line);
        if (!trimmed.empty())
            lines.emplace_back(trimmed);
    }
    return lines;
}

// Unlike linesFromText, this keeps blank lines and surrounding spaces, since both can be
// meaningful in an argument.
std::vector<std::string> argumentsFromText(std::string_view text)
{
    std::vector<std::string> arguments;
    for (const std::string_view line : BundleText::splitLines(text))
        arguments.emplace_back(line);
    return arguments;
}

// An empty list means that every platform is on, a convention platformsAfter relies on and
// preserves.
bool platformOn(const std::vector<std::string>& platforms, std::string_view identifier)
{
    return platforms.empty() || std::find(platforms.begin(), platforms.end(), identifier) != platforms.end();
}

// Applies one checkbox change. With choices a, b and c, switching b off in an empty list first
// expands it to all three and returns a and c; switching b on again finds all three and returns
// the empty list.
std::vector<std::string> platformsAfter(
    const std::vector<std::string>& platforms, std::string_view identifier, bool on)
{
    std::vector<std::string> list = platforms;
    if (list.empty())
        for (const PlatformChoice& choice : platformChoices)
            list.emplace_back(choice.identifier);
    if (on) {
        if (std::find(list.begin(), list.end(), identifier) == list.end())
            list.emplace_back(identifier);
    } else {
        std::erase(list, std::string(identifier));
    }
    // Rebuilding from platformChoices puts the result in a fixed order and drops identifiers that
    // are not among the choices.
    std::vector<std::string> known;
    for (const PlatformChoice& choice : platformChoices)
        if (std::find(list.begin(), list.end(), choice.identifier) != list.end())
            known.emplace_back(choice.identifier);
    // The last platform cannot be switched off: an empty result would read as all platforms on, so
    // the list is returned unchanged.
    if (known.empty())
        return platforms;
    if (known.size() == std::size(platformChoices))
        return {};
    return known;
}

// Resets the command and arguments to the server type's defaults for the entry point, but keeps
// arguments that mention a user setting. If the default is new.js, then old.js and
// ${user_config.dir} become new.js and ${user_config.dir}; other arguments are dropped.
void useUsualCommand(MCPBManifest& manifest)
{
    MCPBServerType::Launch launch = manifest.serverType.defaults(manifest.entryPoint);
    manifest.command = launch.command;
    for (const std::string& argument : manifest.args)
        if (argument.find("${user_config.") != std::string::npos)
            launch.args.push_back(argument);
    manifest.args = std::move(launch.args);
}

CloseButtonFace closeButtonFace(bool exporting, bool exported)
{
    // Tested first, so a new export shows Stop even when an earlier one has already finished.
    if (exporting)
        return { QStringLiteral("Stop"),
            QStringLiteral("Stop the export. A file already at the destination stays as it was.") };
    if (exported)
        return { QStringLiteral("Done"), QStringLiteral("Close the window") };
    return { QStringLiteral("Cancel"), QStringLiteral("Close the window without exporting") };
}

// Two kinds of variable qualify: one with a secret-looking name and a literal value, and one that
// has a name but no value yet. A value containing "${" already refers to something and is left
// alone.
bool canMakeSetting(const MCPBEnvVar& variable)
{
    if (MCPB::looksSecret(variable.name) && !variable.value.empty()
        && variable.value.find("${") == std::string::npos)
        return true;
    return variable.value.empty() && !variable.name.empty();
}

void makeSetting(MCPBManifest& manifest, const UUID& variableID)
{
    const auto variable = std::find_if(
        manifest.env.begin(), manifest.env.end(), [&](const MCPBEnvVar& row) { return row.id == variableID; });
    if (variable == manifest.env.end())
        return;
    const std::string name = variable->name;
    MCPBSetting setting;
    setting.key = MCPB::settingKey(name);
    const bool known = std::any_of(manifest.settings.begin(), manifest.settings.end(),
        [&](const MCPBSetting& existing) { return existing.key == setting.key; });
    // Done before the early return, so the variable points at the setting whether that is new or
    // already existed. An existing setting with the same key is otherwise untouched. The literal
    // value is overwritten here and not copied into the setting.
    variable->value = setting.reference();
    if (known)
        return;
    setting.title = MCPB::title(name);
    setting.description = setting.title + " for this server";
    setting.required = MCPB::looksSecret(name);
    setting.sensitive = setting.required;
    manifest.settings.push_back(std::move(setting));
}

void addSetting(MCPBManifest& manifest)
{
    MCPBSetting setting;
    setting.key = "setting_" + std::to_string(manifest.settings.size() + 1);
    manifest.settings.push_back(std::move(setting));
}

// Looks for the reference anywhere inside a value, so an argument such as --dir= followed by it
// counts. The newlines between parts keep the end of one and the start of the next from forming a
// match together.
bool isReferenced(const MCPBManifest& manifest, const MCPBSetting& setting)
{
    std::string all = manifest.command;
    for (const std::string& argument : manifest.args)
        all += "\n" + argument;
    for (const MCPBEnvVar& variable : manifest.env)
        all += "\n" + variable.value;
    return all.find(setting.reference()) != std::string::npos;
}

void passAsArgument(MCPBManifest& manifest, const MCPBSetting& setting)
{
    manifest.args.push_back(setting.reference());
}

// The key in upper case becomes the variable's name: api_key is passed as API_KEY.
void passAsEnvironmentVariable(MCPBManifest& manifest, const MCPBSetting& setting)
{
    manifest.env.emplace_back(text::uppercased(setting.key), setting.reference());
}

QString summaryText(const MCPBContents& contents, bool hasIcon)
{
    return (hasIcon ? QStringLiteral("manifest.json, the icon, and ") : QStringLiteral("manifest.json and "))
        + QString::number(contents.files.size()) + QStringLiteral(" files from the folder (")
        + byteCountText(contents.totalBytes()) + QStringLiteral(").");
}

// An empty result tells the view to hide the line. The early return also keeps the unsigned
// subtraction from wrapping; one file above the limit gives "…and 1 more".
QString moreFilesText(std::size_t fileCount)
{
    if (fileCount <= listedFileLimit)
        return {};
    return QStringLiteral("\u2026and ") + QString::number(fileCount - listedFileLimit) + QStringLiteral(" more");
}

QString fileRowText(const MCPBFile& file)
{
    return QString::fromStdString(file.path) + (file.executable ? QStringLiteral("  (executable)") : QString());
}

// Strict parsing rejects malformed input instead of repairing it. QUrl lowercases the scheme, so
// HTTPS passes too, while "https:page" fails for want of a host.
bool isHttpsLink(std::string_view url)
{
    const QUrl parsed(QString::fromUtf8(url.data(), static_cast<qsizetype>(url.size())), QUrl::StrictMode);
    return parsed.isValid() && parsed.scheme() == QLatin1String("https") && !parsed.host().isEmpty();
}

}  // namespace vellumbry::app::MCPBFormRules
