/*
 * Checks an edited bundle manifest against its server folder and icon and gives back the problems
 * as a list of issues. Both validate overloads build one Checks object and run it once; its steps
 * append errors and warnings to a shared list in a fixed order. The settings step also collects
 * the keys it sees, and the later reference step compares them with the ${user_config.…}
 * references in the command, arguments and environment. Text rules go through ICU regular
 * expressions, and questions to the disk go through small helpers that answer no when they fail.
 */
#include "bundle/ManifestChecks.h"

#include "base/CaseAndSpace.h"
#include "base/UTF8.h"
#include "bundle/FolderContents.h"
#include "bundle/FolderFiles.h"
#include "bundle/ManifestFromFolder.h"
#include "model/JSONOut.h"
#include "model/Tree.h"

#include <unicode/regex.h>

#include <algorithm>
#include <set>
#include <unistd.h>

namespace vellumbry {

namespace {

// The first character must be a lowercase letter or a digit: my-server.2 fits, while -server and
// My Server don't. A name that fails this only gets a warning.
constexpr std::string_view namePattern = "^[a-z0-9][a-z0-9._-]*$";
// The group (0|[1-9]\d*) takes a lone 0 but no leading zero, so 0.10.0 fits and 0.01.0 doesn't. A
// pre-release part after a dash must come before a build part after a plus, as in
// 1.0.0-beta.1+build.5.
constexpr std::string_view versionPattern
    = R"(^(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)(?:-[0-9A-Za-z.-]+)?(?:\+[0-9A-Za-z.-]+)?$)";
constexpr std::string_view emailPattern = R"(^[^@\s]+@[^@\s]+\.[^@\s]+$)";
constexpr std::string_view keyPattern = "^[A-Za-z_][A-Za-z0-9_]*$";
// Group 1 is the key. It may begin with a digit, which keyPattern refuses, so a reference to a
// setting called 1key is still found.
constexpr std::string_view referencePattern = R"(\$\{user_config\.([A-Za-z0-9_]+)\})";

// ICU turns malformed UTF-8 into U+FFFD instead of failing. The length is passed along because a
// string_view need not end in a null byte.
icu::UnicodeString unicode(std::string_view text)
{
    return icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())));
}

// ICU regular expressions, the engine these patterns are written for. A pattern that does not
// compile finds nothing.
std::unique_ptr<icu::RegexMatcher> matcher(std::string_view pattern, const icu::UnicodeString& text)
{
    UErrorCode status = U_ZERO_ERROR;
    // The matcher refers to `text` and doesn't copy it, so the caller's string must outlive the
    // result. The pattern is compiled right here, so its temporary may go.
    auto found = std::make_unique<icu::RegexMatcher>(unicode(pattern), text, 0, status);
    if (U_FAILURE(status))
        return nullptr;
    return found;
}

// Searches anywhere in the text; the ^ and $ in the pattern are what tie it to the ends, so a
// pattern without them would accept a mere part. An ICU failure counts as no match.
bool matches(std::string_view pattern, std::string_view text)
{
    const icu::UnicodeString subject = unicode(text);
    const auto regex = matcher(pattern, subject);
    UErrorCode status = U_ZERO_ERROR;
    return regex && regex->find(status) && U_SUCCESS(status);
}

std::string inQuotes(std::string_view text)
{
    return "“" + std::string(text) + "”";
}

// This overload reports trouble through `error` and doesn't throw, so a path that can't be
// examined counts as missing. `relative` must not start with a slash: the path operator would then
// drop the folder.
bool exists(const std::filesystem::path& folder, std::string_view relative)
{
    std::error_code error;
    return std::filesystem::exists(folder / relative, error);
}

// Asks the system whether the user running this process may execute the file; a missing file
// answers false.
bool isExecutable(const std::filesystem::path& folder, std::string_view relative)
{
    return ::access((folder / relative).c_str(), X_OK) == 0;
}

// Only a non-empty "dependencies" object counts. Development dependencies are left aside, which
// fits the npm install --omit=dev that the warning in serverFolder() suggests. A missing or
// unreadable package.json answers false.
bool hasDependencies(const std::filesystem::path& folder)
{
    const std::optional<std::string> text = MCPBFolderFiles::readIfPossible(folder / "package.json");
    if (!text || !isValidUTF8(*text))
        return false;
    try {
        const Tree package = Tree::parseJSON(*text);
        const Tree* dependencies = package["dependencies"];
        return dependencies && dependencies->pairs() && !dependencies->pairs()->empty();
    } catch (const ParseError&) {
        return false;  // a package.json that isn't JSON says nothing about dependencies
    }
}

std::string joined(const std::vector<std::string>& parts, std::string_view separator)
{
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty())
            out += separator;
        out += part;
    }
    return out;
}

// The checks in order; each failing one appends one issue.
class Checks {
public:
    // Keeps references and a pointer, not copies, so the arguments must outlive the object; the
    // validate overloads use it as a temporary within one expression. A null `contents` turns the
    // symbolic link check off.
    Checks(const MCPBManifest& form, const std::filesystem::path& folder, const std::optional<std::string>& icon,
        const MCPBContents* contents)
        : form_(form), folder_(folder), icon_(icon), contents_(contents)
    {
    }

    // Meant for one call per object: the list is moved out at the end while settingKeys_ stays
    // filled, so a second run would report each key as a duplicate. settings() must come before
    // references(), or every referenced key would look unknown.
    std::vector<MCPBIssue> run()
    {
        identity();
        links();
        entryPoint();
        command();
        serverFolder();
        skippedLinks();
        environment();
        settings();
        references();
        iconChecks();
        platforms();
        if (!form_.unsupportedFields.empty())
            warning("manifest",
                "The folder’s manifest.json has fields this form doesn’t edit, and the bundle won’t keep them: "
                    + joined(form_.unsupportedFields, ", ") + ".");
        return std::move(issues_);
    }

private:
    void error(std::string field, std::string message)
    {
        issues_.push_back({ MCPBIssue::Level::error, std::move(field), std::move(message) });
    }

    void warning(std::string field, std::string message)
    {
        issues_.push_back({ MCPBIssue::Level::warning, std::move(field), std::move(message) });
    }

    static bool blank(std::string_view text) { return text::trimWhitespace(text).empty(); }

    void identity()
    {
        // A blank name gives the one error and not the warning about its characters as well.
        if (blank(form_.name))
            error("name", "A name is required.");
        else if (!matches(namePattern, form_.name))
            warning("name",
                "The name is used by command-line tools and APIs; lowercase letters, digits and dashes work everywhere "
                "(the display name is what people see).");
        if (!MCPB::isSemanticVersion(form_.version))
            error("version", "The version must be a semantic version like 1.0.0.");
        if (blank(form_.description))
            error("description", "A short description is required.");
        if (blank(form_.authorName))
            error("author", "The author’s name is required.");
        if (!form_.authorEmail.empty() && !matches(emailPattern, form_.authorEmail))
            error("author", "The email address isn’t valid.");
    }

    void links()
    {
        // An empty value means not given and passes. Only the start is compared, so example.com is
        // reported. The author's link is filed under "author", the key that holds it in the
        // manifest.
        const auto check = [this](const char* field, const std::string& value) {
            if (!value.empty() && !value.starts_with("https://") && !value.starts_with("http://"))
                error(field, inQuotes(value) + " isn’t a web address (https://…).");
        };
        check("author", form_.authorURL);
        check("homepage", form_.homepage);
        check("documentation", form_.documentation);
        check("support", form_.support);
        for (const std::string& policy : form_.privacyPolicies)
            check("privacy_policies", policy);
    }

    // Stops at the first problem, since the later tests build on the earlier ones: there is no use
    // in judging the suffix of a file that isn't there.
    void entryPoint()
    {
        const std::string& entry = form_.entryPoint;
        const std::string_view trimmed = text::trimWhitespace(entry);
        if (trimmed.empty()) {
            error("entry_point", "The entry point (the server’s main file) is required.");
            return;
        }
        // Any ".." is refused, even one that leads back inside, such as server/../index.js.
        if (entry.starts_with('/') || entry.find("..") != std::string::npos) {
            error("entry_point", "The entry point must be a path inside the folder, like server/index.js.");
            return;
        }
        if (!exists(folder_, trimmed)) {
            error("entry_point", inQuotes(trimmed) + " isn’t in the folder.");
            return;
        }
        const auto endsWithAny = [&entry](std::initializer_list<std::string_view> suffixes) {
            return std::any_of(suffixes.begin(), suffixes.end(), [&entry](std::string_view s) { return entry.ends_with(s); });
        };
        // An unusual suffix is only a warning, while a binary without execute permission is an
        // error.
        switch (form_.serverType.value) {
        case MCPBServerType::node:
            if (!endsWithAny({ ".js", ".mjs", ".cjs" }))
                warning("entry_point", "A Node.js server’s entry point is usually a .js file.");
            break;
        case MCPBServerType::python:
        case MCPBServerType::uv:
            if (!entry.ends_with(".py"))
                warning("entry_point", "A Python server’s entry point is usually a .py file.");
            break;
        case MCPBServerType::binary:
            if (!isExecutable(folder_, trimmed))
                error("entry_point", inQuotes(trimmed) + " isn’t executable (chmod +x it first).");
            break;
        }
    }

    void command()
    {
        if (blank(form_.command))
            error("command", "The command that starts the server is required.");
    }

    // For Python any one of the three package folders is enough. For uv the rule is the reverse:
    // packages inside the folder are an error, because uv installs them from pyproject.toml. A
    // binary server has no demands here.
    void serverFolder()
    {
        switch (form_.serverType.value) {
        case MCPBServerType::python:
            if (!exists(folder_, "server/lib") && !exists(folder_, "server/venv") && !exists(folder_, "lib"))
                warning("server",
                    "A Python bundle carries its packages in server/lib or server/venv; or pick “Python with uv”.");
            break;
        case MCPBServerType::uv:
            if (!exists(folder_, "pyproject.toml"))
                error("server", "A uv server needs pyproject.toml with its dependencies.");
            if (exists(folder_, "server/lib") || exists(folder_, "server/venv"))
                error("server", "A uv server must not include server/lib or server/venv (uv installs the dependencies).");
            break;
        case MCPBServerType::node:
            if (hasDependencies(folder_) && !exists(folder_, "node_modules"))
                warning("server",
                    "package.json has dependencies but there’s no node_modules folder: run npm install --omit=dev in "
                    "the folder first (a bundle carries its dependencies).");
            break;
        case MCPBServerType::binary:
            break;
        }
    }

    // One warning for all of them: a pnpm folder can have hundreds.
    void skippedLinks()
    {
        if (!contents_ || contents_->skippedLinks.empty())
            return;
        // Five links give the first three names and "and 2 more"; exactly three give the names
        // alone.
        constexpr std::size_t named = 3;
        const std::vector<std::string>& links = contents_->skippedLinks;
        std::string names;
        for (std::size_t index = 0; index < std::min(links.size(), named); ++index)
            names += (index == 0 ? "" : ", ") + inQuotes(links[index]);
        if (links.size() > named)
            names += " and " + std::to_string(links.size() - named) + " more";
        warning("server",
            "Symbolic links that lead outside the folder, to nothing, or in a loop stay out of the bundle, so the "
            "installed server won’t find what they point to: "
                + names + ". Copy the real files in.");
    }

    void environment()
    {
        for (const MCPBEnvVar& row : form_.env) {
            // Any "${" in the value counts as a reference, so ${HOME} passes as well as a setting.
            // This stays a warning because looksSecret also answers true for harmless names.
            if (!row.name.empty() && MCPB::looksSecret(row.name) && !row.value.empty()
                && row.value.find("${") == std::string::npos)
                warning("env",
                    row.name + " has a value typed in, so it would be inside the bundle for anyone to read. Make it "
                        + "a hidden setting instead (" + MCPB::settingKey(row.name) + ").");
        }
    }

    void settings()
    {
        // No rule ends the loop early, so one setting can give several issues.
        for (const MCPBSetting& setting : form_.settings) {
            const std::string& key = setting.key;
            const auto type = setting.type.value;
            if (!matches(keyPattern, key))
                error("user_config", inQuotes(key) + " can’t be a setting key: letters, digits and _ only.");
            // The insert reports false for a key already there, so three settings with the same
            // key give two errors. Badly formed keys are stored too, which keeps references() from
            // also calling them missing.
            if (!settingKeys_.insert(key).second)
                error("user_config", "Two settings are called " + inQuotes(key) + ".");
            if (blank(setting.title))
                error("user_config", "The setting " + inQuotes(key) + " needs a title.");
            if (blank(setting.description))
                error("user_config", "The setting " + inQuotes(key) + " needs a description.");
            if (setting.sensitive && type != MCPBSettingType::string)
                error("user_config", "Only text settings can be hidden (" + inQuotes(key) + ").");
            if (setting.multiple && type != MCPBSettingType::directory && type != MCPBSettingType::file)
                error("user_config", "Only folder and file settings can take several values (" + inQuotes(key) + ").");
            // Trims as defaultJSON does, so a default of mere whitespace counts as not given. For
            // other text defaultJSON gives nothing only for number and boolean settings, which is
            // why two wordings are enough.
            if (!text::trimWhitespaceAndNewlines(setting.defaultValue).empty() && !setting.defaultJSON())
                error("user_config",
                    "The default for " + inQuotes(key) + " isn’t a "
                        + (type == MCPBSettingType::number ? "number" : "true/false value") + ".");
            if (setting.sensitive && !setting.defaultValue.empty())
                warning("user_config", inQuotes(key) + " is hidden but has a default value, which would be inside the bundle.");
            // Equal bounds pass, and a single bound has nothing to be compared with.
            if (setting.min && setting.max && *setting.min > *setting.max)
                error("user_config", "The minimum for " + inQuotes(key) + " is above its maximum.");
            if (!setting.sensitive && type == MCPBSettingType::string && MCPB::looksSecret(key))
                warning("user_config", inQuotes(key) + " looks like a key or password: tick Hidden so Claude masks it.");
        }
    }

    void references()
    {
        // The newline between the parts can't occur inside a reference, so the end of one argument
        // and the start of the next never join into one that nobody wrote.
        std::string text = form_.command;
        for (const std::string& arg : form_.args)
            text += "\n" + arg;
        for (const MCPBEnvVar& row : form_.env)
            text += "\n" + row.value;
        const std::vector<std::string> referenced = MCPB::userConfigReferences(text);
        // Goes through the list and not a set, so the errors come in order of use, and an unknown
        // key used twice is reported twice.
        for (const std::string& key : referenced) {
            if (!settingKeys_.contains(key))
                error("mcp_config", "${user_config." + key + "} is used, but there’s no setting called " + inQuotes(key) + ".");
        }
        const std::set<std::string> referencedKeys(referenced.begin(), referenced.end());
        for (const MCPBSetting& setting : form_.settings) {
            if (!referencedKeys.contains(setting.key))
                warning("user_config",
                    "The setting " + inQuotes(setting.key) + " isn’t passed to the server (use ${user_config." + setting.key
                        + "} in an argument or an environment value).");
        }
    }

    void iconChecks()
    {
        // Icon bytes, when given, take the place of the file named in the form, which is then not
        // looked up. An empty string counts as given and is no PNG. 256×256 passes; 255×255 and
        // 512×256 get the warning.
        if (icon_) {
            const std::optional<MCPBImageSize> size = MCPB::pngSize(*icon_);
            if (!size)
                error("icon", "The icon must be a PNG.");
            else if (size->width != size->height || size->width < 256)
                warning("icon",
                    "The icon is " + std::to_string(size->width) + "×" + std::to_string(size->height)
                        + "; a square 512×512 PNG looks best.");
            return;
        }
        if (!form_.icon.empty() && !exists(folder_, form_.icon))
            error("icon", inQuotes(form_.icon) + " isn’t in the folder.");
    }

    void platforms()
    {
        for (const std::string& platform : form_.platforms) {
            if (platform != "darwin" && platform != "win32" && platform != "linux")
                error("compatibility", inQuotes(platform) + " isn’t a platform (darwin, win32, linux).");
        }
    }

    const MCPBManifest& form_;
    const std::filesystem::path& folder_;
    const std::optional<std::string>& icon_;
    const MCPBContents* const contents_;  // what the folder walk found, when the caller has it
    std::set<std::string> settingKeys_;  // every setting key seen so far, valid or not
    std::vector<MCPBIssue> issues_;
};

}  // namespace

std::string_view MCPBIssue::rawValue(Level level)
{
    return level == Level::error ? "error" : "warning";
}

std::string MCPBIssue::id() const
{
    return std::string(rawValue(level)) + ":" + field + ":" + message;
}

std::vector<MCPBIssue> MCPBManifest::validate(const std::filesystem::path& folder, const std::optional<std::string>& icon) const
{
    return Checks(*this, folder, icon, nullptr).run();
}

std::vector<MCPBIssue> MCPBManifest::validate(
    const std::filesystem::path& folder, const std::optional<std::string>& icon, const MCPBContents& contents) const
{
    return Checks(*this, folder, icon, &contents).run();
}

bool MCPB::isSemanticVersion(std::string_view text)
{
    return matches(versionPattern, text);
}

std::vector<std::string> MCPB::userConfigReferences(std::string_view text)
{
    // Declared before the matcher that refers to it, so that it is destroyed after it.
    const icu::UnicodeString subject = unicode(text);
    const auto regex = matcher(referencePattern, subject);
    std::vector<std::string> keys;
    if (!regex)
        return keys;
    UErrorCode status = U_ZERO_ERROR;
    // Each find goes on behind the previous match: "${user_config.a} ${user_config.b}" gives a,
    // then b. ${user_config.my-key} gives nothing, because a dash can't be part of a key in the
    // pattern.
    while (regex->find(status) && U_SUCCESS(status)) {
        std::string key;
        regex->group(1, status).toUTF8String(key);
        if (U_FAILURE(status))
            break;
        keys.push_back(std::move(key));
    }
    return keys;
}

std::optional<MCPBImageSize> MCPB::pngSize(std::string_view bytes)
{
    constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // Eight signature bytes, four of chunk length, four of chunk name and two four-byte numbers
    // make 24. PNG puts the IHDR chunk first, so the width is at 16 and the height at 20.
    if (bytes.size() < 24 || !bytes.starts_with(signature))
        return std::nullopt;
    // Four bytes, highest first: 00 00 02 00 gives 2 × 256 = 512. The cast keeps bytes from 0x80
    // up from turning negative, and 64 bits hold every four-byte value as a positive number.
    const auto bigEndian = [bytes](std::size_t at) {
        std::int64_t value = 0;
        for (std::size_t index = 0; index < 4; ++index)
            value = value << 8 | static_cast<unsigned char>(bytes[at + index]);
        return value;
    };
    return MCPBImageSize { bigEndian(16), bigEndian(20) };
}

}  // namespace vellumbry
