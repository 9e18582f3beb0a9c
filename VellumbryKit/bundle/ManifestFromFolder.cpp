/*
 * Builds the starting manifest for a server folder. A manifest.json that parses is returned almost
 * as it stands; otherwise the folder's name gives a first name and one branch, chosen by the files
 * present, sets the server type and entry point. The launch defaults are computed from those two
 * and replace the environment, so variables from an environment template are added after them. The
 * MCPB helpers turn names, author lines and project tables into field values without touching the
 * manifest.
 */
#include "bundle/ManifestFromFolder.h"

#include "base/CaseAndSpace.h"
#include "base/UTF8.h"
#include "base/UnicodeText.h"
#include "bundle/BundleText.h"
#include "bundle/FolderFiles.h"
#include "bundle/ManifestChecks.h"
#include "model/Tree.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <unistd.h>

namespace vellumbry {

namespace {

bool exists(const std::filesystem::path& folder, std::string_view relative)
{
    // The error_code overload does not throw: a path that cannot be examined counts as absent.
    std::error_code error;
    return std::filesystem::exists(folder / relative, error);
}

std::optional<std::string> readText(const std::filesystem::path& path)
{
    std::optional<std::string> text = MCPBFolderFiles::readIfPossible(path);
    // Text that is not valid UTF-8 is treated like a missing file, so inspect moves on to its next
    // kind of project.
    if (!text || !isValidUTF8(*text))
        return std::nullopt;
    return text;
}

std::optional<Tree> readJSONObject(const std::filesystem::path& path)
{
    const std::optional<std::string> text = readText(path);
    if (!text)
        return std::nullopt;
    try {
        Tree tree = Tree::parseJSON(*text);
        // A top-level array, number or text is refused here, so callers can look up members by key
        // at once.
        if (!tree.pairs())
            return std::nullopt;
        return tree;
    } catch (const ParseError&) {
        return std::nullopt;  // not JSON counts as absent
    }
}

const std::string* text(const Tree& object, std::string_view key)
{
    // Null stands both for a missing key and for a value that is not a text; callers do not tell
    // the two apart.
    const Tree* member = object[key];
    return member ? member->stringValue() : nullptr;
}

void takeText(const Tree& object, std::string_view key, std::string& field)
{
    // A missing or non-text member leaves the field as it was, so values set earlier survive a
    // sparse package.json.
    if (const std::string* value = text(object, key))
        field = *value;
}

// An array whose every element is a text.
std::optional<std::vector<std::string>> texts(const Tree* member)
{
    const Tree::Array* elements = member ? member->arrayValue() : nullptr;
    if (!elements)
        return std::nullopt;
    std::vector<std::string> out;
    for (const Tree& element : *elements) {
        const std::string* value = element.stringValue();
        // One element of another kind rejects the whole array: ["maps", 1] gives nothing, while an
        // empty array gives an empty list.
        if (!value)
            return std::nullopt;
        out.push_back(*value);
    }
    return out;
}

std::string firstExisting(const std::filesystem::path& folder, const std::vector<std::string>& candidates,
    const std::string& otherwise)
{
    // The order of the candidates is their priority. The fallback is returned unchecked, so the
    // result may name a file that does not exist.
    for (const std::string& candidate : candidates) {
        if (exists(folder, candidate))
            return candidate;
    }
    return otherwise;
}

std::string folderName(const std::filesystem::path& folder)
{
    const std::filesystem::path normal = folder.lexically_normal();
    // A trailing slash leaves the normalised path without a file name, so the name comes from its
    // parent: "/srv/tools/" gives "tools".
    return normal.has_filename() ? normal.filename().string() : normal.parent_path().filename().string();
}

void fillFromPackage(MCPBManifest& manifest, const Tree& package, const std::filesystem::path& folder)
{
    manifest.serverType = MCPBServerType::node;
    if (const std::string* name = text(package, "name")) {
        std::string last = *name;
        std::string_view rest = *name;
        // Keeps the last non-empty piece between slashes, which drops an npm scope:
        // "@acme/weather" yields "@acme", then "weather". The empty piece after a trailing slash
        // is passed over, so "weather/" gives "weather" too.
        while (!rest.empty()) {
            const std::size_t slash = rest.find('/');
            const std::string_view piece = rest.substr(0, slash);
            if (!piece.empty())
                last = std::string(piece);
            if (slash == std::string_view::npos)
                break;
            rest.remove_prefix(slash + 1);
        }
        manifest.name = MCPB::slug(last);
    }
    takeText(package, "version", manifest.version);
    takeText(package, "description", manifest.description);
    takeText(package, "license", manifest.license);
    takeText(package, "homepage", manifest.homepage);
    if (auto keywords = texts(package["keywords"]))
        manifest.keywords = std::move(*keywords);
    if (const Tree* author = package["author"]) {
        if (author->pairs()) {
            // An author object replaces all three fields together; a member it lacks ends up empty
            // instead of keeping an earlier value.
            manifest.authorName = manifest.authorEmail = manifest.authorURL = "";
            takeText(*author, "name", manifest.authorName);
            takeText(*author, "email", manifest.authorEmail);
            takeText(*author, "url", manifest.authorURL);
        } else if (const std::string* line = author->stringValue()) {
            MCPBAuthor parts = MCPB::parseAuthor(*line);
            manifest.authorName = std::move(parts.name);
            manifest.authorEmail = std::move(parts.email);
            manifest.authorURL = std::move(parts.url);
        }
    }
    if (const Tree* engines = package["engines"]; engines && engines->pairs())
        takeText(*engines, "node", manifest.nodeVersion);

    // Candidates are gathered in order of priority: the bin entries, then main, then the usual
    // build locations.
    std::vector<std::string> candidates;
    if (const Tree* bin = package["bin"]) {
        if (const std::string* single = bin->stringValue()) {
            candidates.push_back(*single);
        } else if (const Tree::Object* commands = bin->pairs()) {
            std::vector<std::pair<std::string, std::string>> byName;
            for (const Tree::Pair& pair : *commands) {
                // A single command whose path is not a text discards the whole bin object,
                // including the paths already collected; main and the fixed names still follow.
                if (!pair.value.stringValue()) {
                    byName.clear();
                    break;
                }
                byName.emplace_back(pair.key, *pair.value.stringValue());
            }
            // Sorting by command name makes the choice independent of the order in the file: with
            // commands "b" and "a", the path of "a" is tried first.
            std::stable_sort(byName.begin(), byName.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
            for (auto& [name, path] : byName)
                candidates.push_back(std::move(path));
        }
    }
    if (const std::string* main = text(package, "main"))
        candidates.push_back(*main);
    for (const char* fixed : { "server/index.js", "dist/index.js", "build/index.js", "index.js", "server/index.mjs", "index.mjs" })
        candidates.emplace_back(fixed);
    // Must run before the lookup below, because its fallback is also taken from this list:
    // "./dist/app.js" becomes "dist/app.js" whether or not the file exists.
    for (std::string& candidate : candidates) {
        if (candidate.starts_with("./"))
            candidate.erase(0, 2);
    }
    // The fixed names keep the list from being empty, so front() is valid. If nothing exists, the
    // first declared path wins: a main of "dist/app.js" that is not built yet is still the entry
    // point.
    manifest.entryPoint = firstExisting(folder, candidates, candidates.front());
}

void fillFromPyproject(MCPBManifest& manifest, const std::string& pyproject, const std::filesystem::path& folder)
{
    manifest.serverType = MCPBServerType::uv;
    const std::map<std::string, std::string> project = MCPB::projectTable(pyproject);
    const auto value = [&project](const char* key) -> const std::string* {
        const auto found = project.find(key);
        return found == project.end() ? nullptr : &found->second;
    };
    std::string module;
    if (const std::string* name = value("name")) {
        manifest.name = MCPB::slug(*name);
        // The module folder is derived from the name as written, not from the slug: "My-Server"
        // gives the slug "my-server" but the path "src/My_Server/server.py".
        module = *name;
        std::replace(module.begin(), module.end(), '-', '_');
    }
    if (const std::string* version = value("version"))
        manifest.version = *version;
    if (const std::string* description = value("description"))
        manifest.description = *description;
    if (const std::string* python = value("requires-python"))
        manifest.pythonVersion = *python;
    manifest.entryPoint = firstExisting(folder,
        { "src/server.py", "server/main.py", "server.py", "main.py", "src/" + module + "/server.py",
            "src/" + module + "/__main__.py" },
        "src/server.py");
}

// Every variable of an environment template becomes a setting passed through the environment.
void fillFromEnvironmentTemplate(MCPBManifest& manifest, const std::filesystem::path& folder)
{
    std::optional<std::string> templateText;
    for (const char* name : { ".env.example", ".env.sample", ".env.template" }) {
        // The first readable template is used alone; the others are not merged into it.
        templateText = readText(folder / name);
        if (templateText)
            break;
    }
    if (!templateText)
        return;
    for (const std::string_view rawLine : BundleText::splitLines(*templateText)) {
        const std::string_view line = text::trimWhitespace(rawLine);
        const std::size_t equals = line.find('=');
        // A commented-out variable such as "# TOKEN=x" contains an equals sign, so the test for
        // "#" is needed as well.
        if (line.starts_with('#') || equals == std::string_view::npos)
            continue;
        std::string name(line.substr(0, equals));
        // Turns "export API_KEY=abc" into the name "API_KEY". Each pass removes seven characters,
        // so the loop ends. The text after the equals sign is not used, so a template's sample
        // value does not reach the manifest.
        for (std::size_t at = name.find("export "); at != std::string::npos; at = name.find("export "))
            name.erase(at, 7);
        name = std::string(text::trimWhitespace(name));
        // The rows searched include those from the launch defaults and from earlier lines, so a
        // repeated variable adds neither a second row nor a second setting.
        const bool known = std::any_of(manifest.env.begin(), manifest.env.end(), [&name](const MCPBEnvVar& row) { return row.name == name; });
        if (name.empty() || known)
            continue;
        const std::string displayTitle = MCPB::title(name);
        const bool secret = MCPB::looksSecret(name);
        MCPBSetting setting(MCPB::settingKey(name), MCPBSettingType::string, displayTitle,
            displayTitle + " for this server", secret, secret);
        // The environment row holds the setting's reference, not a value. It has to be taken
        // before the setting is moved into the list on the next line.
        manifest.env.emplace_back(name, setting.reference());
        manifest.settings.push_back(std::move(setting));
    }
}

// Whether a code point belongs to a word: a letter or a decimal digit.
bool isWordCharacter(UChar32 c)
{
    return u_isalpha(c) || u_isdigit(c);
}

bool isMark(UChar32 c)
{
    // The mask covers non-spacing, spacing and enclosing marks.
    return (U_GET_GC_MASK(c) & U_GC_M_MASK) != 0;
}

}  // namespace

MCPBManifest MCPBManifest::inspect(const std::filesystem::path& folder)
{
    MCPBManifest manifest;
    // This name stays unless package.json or pyproject.toml supplies one.
    manifest.name = MCPB::slug(folderName(folder));
    const bool hasIcon = exists(folder, "icon.png");
    if (hasIcon)
        manifest.icon = "icon.png";

    // A written manifest wins over anything that could be derived, and only an empty icon field is
    // filled in. One that does not parse is ignored and the folder is examined as if it were
    // absent.
    if (const std::optional<std::string> bytes = MCPBFolderFiles::readIfPossible(folder / "manifest.json")) {
        if (std::optional<MCPBManifest> written = MCPBManifest::parse(*bytes)) {
            if (written->icon.empty() && hasIcon)
                written->icon = "icon.png";
            return *written;
        }
    }

    // The order decides mixed folders: with both package.json and pyproject.toml the server is a
    // Node one. An unreadable or malformed package.json lets pyproject.toml have its turn.
    if (const std::optional<Tree> package = readJSONObject(folder / "package.json")) {
        fillFromPackage(manifest, *package, folder);
    } else if (const std::optional<std::string> pyproject = readText(folder / "pyproject.toml")) {
        fillFromPyproject(manifest, *pyproject, folder);
    } else if (exists(folder, "requirements.txt") || exists(folder, "server/main.py") || exists(folder, "main.py")) {
        manifest.serverType = MCPBServerType::python;
        manifest.entryPoint = firstExisting(folder, { "server/main.py", "main.py", "server.py" }, "server/main.py");
    } else if (const std::vector<std::string> programs = MCPB::executables(folder); !programs.empty()) {
        manifest.serverType = MCPBServerType::binary;
        // The list begins with server/, then bin/, then the folder itself, so "server/run" is
        // preferred to "bin/run".
        manifest.entryPoint = programs.front();
    } else {
        manifest.serverType = MCPBServerType::node;
        manifest.entryPoint = "server/index.js";
    }

    // Needs the final server type and entry point, so it follows all the branches above.
    MCPBServerType::Launch launch = manifest.serverType.defaults(manifest.entryPoint);
    manifest.command = std::move(launch.command);
    manifest.args = std::move(launch.args);
    manifest.env = std::move(launch.env);
    // Python's default environment is kept only when the folder has server/lib. Clearing it after
    // the template is read would also throw away the template's variables.
    if (manifest.serverType == MCPBServerType::python && !exists(folder, "server/lib"))
        manifest.env.clear();

    fillFromEnvironmentTemplate(manifest, folder);
    // Derived last, since the name may have changed from the folder's to the project's.
    manifest.displayName = MCPB::title(manifest.name);
    return manifest;
}

std::string MCPB::slug(std::string_view text)
{
    // Composing first lets a letter typed with a separate accent and its single-character form
    // give the same slug.
    const std::string lower = text::lowercased(nfc(text));
    const auto* bytes = reinterpret_cast<const uint8_t*>(lower.data());
    const auto length = static_cast<int32_t>(lower.size());
    std::string out;
    bool pendingDash = false;
    bool inWord = false;
    for (int32_t at = 0; at < length;) {
        const int32_t start = at;
        UChar32 c;
        U8_NEXT(bytes, at, length, c);
        // U8_NEXT gives a negative value for malformed bytes, which then act as a separator. A
        // mark is kept only directly after a kept character, so an accent without a letter before
        // it separates words as well.
        const bool keep = c >= 0 && (isWordCharacter(c) || (inWord && isMark(c)));
        inWord = keep;
        if (!keep) {
            // The dash is only remembered here and written when another kept character arrives. In
            // "a  b!" the two spaces leave one pending dash, "b" writes "-b", and the one pending
            // after "!" is dropped, giving "a-b". With nothing written yet no dash is noted, so
            // none can lead.
            pendingDash = !out.empty();
            continue;
        }
        if (pendingDash)
            out.push_back('-');
        pendingDash = false;
        out.append(lower, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    }
    return out;
}

std::optional<std::string> MCPB::folderIcon(const std::filesystem::path& folder)
{
    // The size limit goes into the read itself instead of being checked on the result.
    std::optional<std::string> bytes = MCPBFolderFiles::readBeneathIfPossible(folder, "icon.png", iconSizeLimit);
    if (!bytes || !pngSize(*bytes))
        return std::nullopt;
    return bytes;
}

std::string MCPB::settingKey(std::string_view name)
{
    std::string key;
    for (std::size_t offset = 0; offset < name.size();) {
        // Steps by code point, not by byte, so a two-byte letter such as "é" becomes one "_"
        // instead of two.
        const char32_t c = nextCodePoint(name, offset);
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
        key.push_back(kept ? static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c) : '_');
    }
    // An empty name gives "_", so the key is not empty, and "2FA_CODE" gives "_2fa_code".
    if (key.empty() || (key.front() >= '0' && key.front() <= '9'))
        key.insert(key.begin(), '_');
    return key;
}

std::string MCPB::title(std::string_view name)
{
    std::string spaced(name);
    std::replace(spaced.begin(), spaced.end(), '_', ' ');
    std::replace(spaced.begin(), spaced.end(), '-', ' ');
    std::string out;
    std::string_view rest = spaced;
    while (!rest.empty()) {
        const std::size_t space = rest.find(' ');
        const std::string_view piece = rest.substr(0, space);
        // The rest moves on before any continue, so the loop always ends. Adjacent separators make
        // empty pieces, which are skipped: "my__server" gives "My Server".
        rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
        if (piece.empty())
            continue;
        // Lowercasing first makes the list below match in any case and tames capitals: "API_KEY"
        // gives "API Key".
        const std::string word = text::lowercased(piece);
        if (!out.empty())
            out.push_back(' ');
        if (word == "api" || word == "mcp" || word == "url" || word == "id" || word == "ai") {
            out += text::uppercased(word);
            continue;
        }
        // The first character with the marks that belong to it.
        const auto* bytes = reinterpret_cast<const uint8_t*>(word.data());
        const auto length = static_cast<int32_t>(word.size());
        int32_t firstEnd = 0;
        UChar32 c;
        U8_NEXT(bytes, firstEnd, length, c);
        // Reads one code point ahead and moves firstEnd only past marks, so it stops in front of
        // the next letter and only the first letter with its accents is capitalised.
        for (int32_t next = firstEnd; next < length;) {
            U8_NEXT(bytes, next, length, c);
            if (c < 0 || !isMark(c))
                break;
            firstEnd = next;
        }
        out += text::uppercased(std::string_view(word).substr(0, static_cast<std::size_t>(firstEnd)));
        out += word.substr(static_cast<std::size_t>(firstEnd));
    }
    return out;
}

MCPBAuthor MCPB::parseAuthor(std::string_view text)
{
    MCPBAuthor author;
    std::string working(text);
    const auto removeFirst = [&working](const std::string& part) {
        if (const std::size_t at = working.find(part); at != std::string::npos)
            working.erase(at, part.size());
    };
    // Positions are looked up in the untouched text, while the parts are cut out of the working
    // copy. For "Ann <mail> (site)" the brackets are at 4 and 9, so the email is the 4 characters
    // from 5. Once both parts are removed, trimming leaves "Ann". An unclosed bracket is left in
    // the name.
    const std::size_t lessThan = text.find('<');
    const std::size_t greaterThan = text.find('>');
    if (lessThan != std::string_view::npos && greaterThan != std::string_view::npos && greaterThan > lessThan) {
        author.email = std::string(text.substr(lessThan + 1, greaterThan - lessThan - 1));
        removeFirst("<" + author.email + ">");
    }
    const std::size_t open = text.find('(');
    const std::size_t close = text.find(')');
    if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
        author.url = std::string(text.substr(open + 1, close - open - 1));
        removeFirst("(" + author.url + ")");
    }
    author.name = std::string(text::trimWhitespace(working));
    return author;
}

std::map<std::string, std::string> MCPB::projectTable(std::string_view text)
{
    std::map<std::string, std::string> table;
    bool inProject = false;
    for (const std::string_view rawLine : BundleText::splitLines(text)) {
        const std::string_view line = text::trimWhitespace(rawLine);
        if (line.starts_with('[')) {
            // Any other header, such as "[project.scripts]", ends the table, so its keys are not
            // mistaken for the project's own.
            inProject = line == "[project]";
            continue;
        }
        const std::size_t equals = line.find('=');
        if (!inProject || equals == std::string_view::npos)
            continue;
        const std::string_view key = text::trimWhitespace(line.substr(0, equals));
        const std::string_view value = text::trimWhitespace(line.substr(equals + 1));
        if (!value.starts_with('"') || value.size() < 2)
            continue;
        // The first quote after the opening one ends the value, so a trailing comment is dropped:
        // the line version = "1.2" # beta gives 1.2. A repeated key keeps its last value.
        const std::size_t closing = value.find('"', 1);
        if (closing == std::string_view::npos)
            continue;
        table[std::string(key)] = std::string(value.substr(1, closing - 1));
    }
    return table;
}

std::vector<std::string> MCPB::executables(const std::filesystem::path& folder)
{
    std::vector<std::string> programs;
    for (const std::string place : { "server", "bin", "" }) {
        const std::filesystem::path directory = place.empty() ? folder : folder / place;
        std::error_code error;
        std::vector<std::string> names;
        for (std::filesystem::directory_iterator it(directory, error), end; !error && it != end; it.increment(error))
            names.push_back(it->path().filename().string());
        // A missing server/ or bin/ ends up here and is passed over; a failure partway also drops
        // the names already read from that directory.
        if (error)
            continue;
        // Directory order is unspecified, so sorting keeps the program that inspect picks the same
        // from run to run.
        std::sort(names.begin(), names.end());
        for (const std::string& name : names) {
            const std::filesystem::path path = directory / name;
            std::error_code statusError;
            const auto status = std::filesystem::status(path, statusError);
            // status follows links, so a link to a program counts and one that leads nowhere does
            // not. Directories are ruled out separately because X_OK also succeeds for one that
            // may be searched.
            if (name.find('.') != std::string::npos || statusError || !std::filesystem::exists(status)
                || std::filesystem::is_directory(status) || ::access(path.c_str(), X_OK) != 0)
                continue;
            programs.push_back(place.empty() ? name : place + "/" + name);
        }
    }
    return programs;
}

}  // namespace vellumbry
