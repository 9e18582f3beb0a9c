/*
 * Turns the saved MCP settings of a request into a connection that is ready to open: a found
 * program with its arguments, environment and folder for stdio, or a built POST request for the
 * other transports. resolve() checks the revision and picks the branch. Both branches fill in
 * variables and gather unresolved names in the connection, while bad input is thrown as
 * ParseError. commandLineWords() and commandLine() serve the display side, before and after
 * resolving.
 */
#include "mcp/MCPConnection.h"

#include "building/DraftRequest.h"
#include "building/RequestBuilder.h"
#include "building/TextRules.h"
#include "mcp/MCPHeaders.h"

#include <utility>

namespace vellumbry {

namespace fs = std::filesystem;

namespace {

// An empty text gives the root, which may itself be none. With the root /srv/site, "tools" becomes
// /srv/site/tools; without a root it counts from the app's current folder.
std::optional<fs::path> workingFolder(
    std::string_view typed, const std::optional<fs::path>& root, const MCPCommand::Host& host)
{
    const std::string_view trimmed = text::trimWhitespace(typed);
    if (trimmed.empty())
        return root;
    const fs::path path(MCPCommand::expandingHome(trimmed, host));
    if (path.is_absolute())
        return path;
    return root.value_or(host.currentDirectory) / path;
}

// What the user reads when the program text is a whole command line.
std::string commandLineMessage(const std::string& program, const std::vector<std::string>& words)
{
    // `words` must not be empty; MCPCommand::commandLineWords returns at least two.
    return "\u201C" + program + "\u201D is a whole command line, but Vellumbry runs one program: \u201C" + words.front()
        + "\u201D. Move the rest to the arguments on the Server tab, one per line (the tab offers to do it).";
}

// The revision goes into a request header as typed (only spaces and tabs at its ends are
// trimmed), so a line break in it would smuggle a header of its own into every request.
void checkRevision(std::string_view revision)
{
    if (!MCPHeaders::isPlainValue(text::trimWhitespace(revision)))
        throw ParseError("The protocol revision can\u2019t hold line breaks or other control characters.");
}

MCPConnection resolveCommand(const APIRequest& request, const APICollection& collection, const SendContext& context,
    const MCPCommand::Host& host)
{
    const MCPSettings& settings = request.mcp;
    const Interpolator scope(
        VariableScope { RequestBuilder::variableLayers(request, collection, context) }, context.dynamic);
    MCPConnection connection;
    connection.transport = settings.transport;
    connection.protocolVersion = settings.protocolVersion;

    std::map<std::string, std::string> entries;
    for (const KeyValue& row : settings.env) {
        // Tests the name as typed. One that turns empty only once its variables are filled in is
        // dropped later by MCPCommand::environment. Of two rows with the same final name, the
        // later wins.
        if (!row.enabled || row.name.empty())
            continue;
        std::string name = MCPConnection::appendUnresolved(row.name, scope, connection.unresolved);
        entries[std::move(name)] = MCPConnection::appendUnresolved(row.value, scope, connection.unresolved);
    }

    // Needed before the program is looked up, since a relative program path counts from this
    // folder.
    connection.directory = workingFolder(
        MCPConnection::appendUnresolved(settings.directory, scope, connection.unresolved), context.root, host);

    const std::string program = MCPConnection::appendUnresolved(settings.command, scope, connection.unresolved);
    // Checked after variables are filled in, so a command whose variable holds only blanks is
    // reported here too.
    if (text::trimWhitespace(program).empty())
        throw ParseError("Type the program to run, like /usr/local/bin/node or npx.");

    // Built before the lookup so that a PATH row of the user steers it: the program is searched
    // for in the same PATH the child gets.
    connection.environment = MCPCommand::environment(entries, host);
    // The key is always there, because MCPCommand::environment seeds it. The reference stays valid
    // as long as the map keeps this entry.
    const std::string& searchPath = connection.environment["PATH"];
    connection.executable = MCPCommand::findProgram(program, searchPath, connection.directory, host);
    if (!connection.executable) {
        // Comes before the slash test: "npx -y /srv/server" holds a slash, and would otherwise be
        // reported as a missing path.
        if (const auto words = MCPCommand::commandLineWords(program, searchPath, connection.directory, host))
            throw ParseError(commandLineMessage(program, *words));
        if (program.find('/') != std::string::npos)
            throw ParseError("There\u2019s no program at \u201C" + program + "\u201D that Vellumbry can run.");
        throw ParseError("Couldn\u2019t find \u201C" + program + "\u201D in PATH (" + searchPath
            + "). Type its full path, or set PATH on the Server tab.");
    }

    // Each row stays one argument whatever blanks its value brings in; nothing is split as a shell
    // would.
    for (const std::string& argument : settings.args)
        connection.arguments.push_back(MCPConnection::appendUnresolved(argument, scope, connection.unresolved));
    return connection;
}

MCPConnection resolveHTTP(const APIRequest& request, const APICollection& collection, const SendContext& context)
{
    // Works on a copy, so the caller's request keeps its own method. MCP over HTTP sends its
    // messages by POST.
    APIRequest post = request;
    post.method = "POST";
    const DraftRequest draft(post, collection);
    PreparedRequest built
        = RequestBuilder::build(draft, RequestBuilder::variableLayers(post, collection, context), context);
    MCPConnection connection;
    connection.transport = request.mcp.transport;
    connection.protocolVersion = request.mcp.protocolVersion;
    // Copied before `built` is moved from on the next line; the order matters.
    connection.unresolved = built.unresolved;
    connection.http = std::move(built);
    return connection;
}

} // namespace

MCPConnection MCPConnection::resolve(const APIRequest& request, const APICollection& collection,
    const SendContext& context, const MCPCommand::Host& host)
{
    // Runs first, so a bad revision is refused for every transport before any variable is filled
    // in or program looked up.
    checkRevision(request.mcp.protocolVersion);
    if (request.mcp.transport == MCPTransport::stdio)
        return resolveCommand(request, collection, context, host);
    return resolveHTTP(request, collection, context);
}

std::string MCPConnection::appendUnresolved(
    std::string_view text, const Interpolator& scope, std::vector<std::string>& unresolved)
{
    return scope.resolve(text, unresolved);
}

std::optional<std::vector<std::string>> MCPConnection::commandLineWords(
    const MCPSettings& settings, const std::optional<fs::path>& root, const MCPCommand::Host& host)
{
    // A single word is never a command line: the search path, which looks at folders, is not
    // made for it (the server editor asks on every key).
    if (text::trimWhitespace(settings.command).find_first_of(" \t\n") == std::string_view::npos)
        return std::nullopt;
    // The rows are used as typed, without filling in variables, so a PATH row takes part in the
    // lookup with its raw text.
    std::map<std::string, std::string> entries;
    for (const KeyValue& row : settings.env) {
        if (row.enabled && !row.name.empty())
            entries[row.name] = row.value;
    }
    const std::map<std::string, std::string> environment = MCPCommand::environment(entries, host);
    return MCPCommand::commandLineWords(
        settings.command, environment.at("PATH"), workingFolder(settings.directory, root, host), host);
}

std::string MCPConnection::commandLine() const
{
    // Connections over HTTP have no executable, and give an empty line.
    if (!executable)
        return {};
    // Shows the path that was found, not the text typed: "npx" may read /usr/bin/npx here.
    return MCPCommand::shellLine(executable->string(), arguments);
}

} // namespace vellumbry
