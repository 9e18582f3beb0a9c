/*
 * Turns a draft request, its variable layers and a send context into a PreparedRequest, or throws
 * a BuildError when a file, a header, the GraphQL variables or the URL can't be used. A Build
 * object does one run: its steps share a list of query pairs and a list of headers, which auth and
 * body may change before defaults are filled in and the URL is put together. References are
 * resolved through one interpolator, which gathers unresolved names in a common list. The static
 * functions choose the auth and variable layers that apply and decide which files a body may be
 * read from.
 */
#include "building/RequestBuilder.h"

#include "base/Base64.h"
#include "building/BuildError.h"
#include "building/MIMETypes.h"
#include "building/TextRules.h"
#include "building/URLText.h"
#include "model/JSONOut.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <pwd.h>
#include <set>
#include <unistd.h>

namespace vellumbry {

namespace fs = std::filesystem;

namespace {

    constexpr std::string_view crlf = "\r\n";

    fs::path homeFolder()
    {
        // An empty HOME counts as unset, and the user database is asked instead.
        if (const char* home = std::getenv("HOME"); home && *home)
            return home;
        std::vector<char> buffer(16384);
        passwd entry {};
        passwd* result = nullptr;
        // The entry's strings live in the buffer, so the path is made from pw_dir while the buffer
        // still exists.
        if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result)
            return result->pw_dir;
        return "/";
    }

    // Compares whole components, so "/work/api2" is not inside "/work/api", and a folder counts as
    // inside itself. It looks at the text alone: callers normalise or canonicalise both paths
    // first, or a ".." would go unnoticed.
    bool isInside(const fs::path& path, const fs::path& folder)
    {
        auto inner = path.begin();
        for (auto part = folder.begin(); part != folder.end(); ++part, ++inner) {
            if (inner == path.end() || *inner != *part)
                return false;
        }
        return true;
    }

    // Resolves links and "..", which needs the file to exist: a missing one gives none instead of
    // an exception.
    std::optional<fs::path> canonicalPath(const fs::path& path)
    {
        std::error_code error;
        fs::path resolved = fs::canonical(path, error);
        if (error)
            return std::nullopt;
        return resolved;
    }

    // A path the request gives relative to the collection folder that leads out of it, by its
    // ".." or through a link.
    bool leavesCollection(std::string_view path, const SendContext& context)
    {
        if (RequestBuilder::isOutsidePath(path) || !context.root)
            return false;
        const fs::path named = RequestBuilder::fileURL(path, context.root).lexically_normal();
        fs::path folder = context.root->lexically_normal();
        // "/work/api/" ends in an empty component that no file path would match in isInside; the
        // parent path drops it and gives "/work/api".
        if (!folder.has_filename())
            folder = folder.parent_path();
        // Catches ".." without touching the disk, so it works for missing files too: with the root
        // "/work/api", "../keys.txt" becomes "/work/keys.txt", which is outside.
        if (!isInside(named, folder))
            return true;
        // The second test follows links. A file or root that can't be resolved counts as not
        // leaving, so a file that is merely missing is reported as unreadable.
        const auto target = canonicalPath(named);
        const auto root = canonicalPath(*context.root);
        return target && root && !isInside(*target, *root);
    }

    std::optional<std::string> readRegularFile(const fs::path& file)
    {
        std::error_code error;
        // Folders, pipes and devices are refused before opening, since reading a pipe or device
        // could block or go on without end.
        if (!fs::is_regular_file(file, error))
            return std::nullopt;
        std::ifstream stream(file, std::ios::binary);
        if (!stream)
            return std::nullopt;
        std::string bytes((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
        if (stream.bad())
            return std::nullopt;
        return bytes;
    }

    bool hasLineBreakOrNUL(std::string_view text)
    {
        // The length is given because a view made from the literal alone would stop at the NUL.
        return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
    }

    // A multipart type with the given boundary in place of any the user wrote, which could not
    // match the body.
    std::string withBoundary(std::string_view type, std::string_view boundary)
    {
        std::string out;
        std::size_t start = 0;
        // Goes through the pieces between semicolons. "multipart/related; boundary=abc; type=x"
        // loses its second piece and becomes "multipart/related; type=x; boundary=" with the new
        // boundary at the end. Other parameters keep their text and order.
        while (start <= type.size()) {
            const std::size_t end = std::min(type.find(';', start), type.size());
            const std::string_view piece = type.substr(start, end - start);
            start = end + 1;
            if (text::lowercased(text::trimWhitespace(piece)).starts_with("boundary="))
                continue;
            if (!out.empty())
                out += ';';
            out += piece;
        }
        return std::string(text::trimWhitespace(out)) + "; boundary=" + std::string(boundary);
    }

    // Where `c` first stands at or after `from` outside every {{reference}}, or npos: a "?", "#"
    // or "&" inside a reference's name is part of the name.
    std::size_t findOutsideReferences(std::string_view text, char c, std::size_t from = 0)
    {
        // Looking for "?" in "{{a?b}}?x=1": the first hit, at 3, lies after the "{{" at 0, so the
        // search jumps past the "}}" to 7 and finds the real one there.
        std::size_t index = from;
        for (;;) {
            const std::size_t found = text.find(c, index);
            const std::size_t open = text.find("{{", index);
            if (found == std::string_view::npos || open == std::string_view::npos || found < open)
                return found;
            const std::size_t close = text.find("}}", open + 2);
            // A "{{" that is never closed is plain text, so the hit after it counts.
            if (close == std::string_view::npos)
                return found;
            index = close + 2;
        }
    }

    bool isSendableScheme(std::string_view url)
    {
        // Lower-cased, so "HTTPS:" passes too; makeURL turns a scheme that isn't listed here into
        // an invalidURL error.
        const std::string scheme = text::lowercased(url.substr(0, url.find(':')));
        return scheme == "http" || scheme == "https" || scheme == "ws" || scheme == "wss";
    }

    // One build: the interpolator, the names it could not resolve, and what has been made so far.
    class Build {
    public:
        Build(const DraftRequest& draft, const RequestBuilder::Layers& layers, const SendContext& context)
            : draft_(draft)
            , context_(context)
            , interpolator_(VariableScope { layers }, context.dynamic)
        {
        }

        // Runs once per object, since the collected names are moved out at the end. The order
        // matters: the URL's text must be resolved before queryItems can compare names with it,
        // and the auth and body steps may still add query pairs, so makeURL comes after them.
        PreparedRequest run()
        {
            std::string url = urlWithPathParams();
            URLText::Pairs query = queryItems(url);
            std::vector<Header> headers = resolvedHeaders();
            // Comes before applyAuth, which marks the headers it adds by itself.
            markKeyringHeaders(headers);
            std::optional<DigestCredentials> digest = applyAuth(headers, query);
            // May rewrite a multipart Content-Type among the headers, so it comes before the
            // defaults, which fill in just what is still absent.
            EncodedBody body = encodeBody(query, headers);
            addDefaultHeaders(headers, body.contentType);
            checkHeaders(headers);

            PreparedRequest prepared;
            prepared.url = makeURL(url, query);
            // A WebSocket opens with a GET handshake, whatever method the draft holds.
            prepared.method = draft_.kind == RequestKind::websocket ? "GET" : draft_.method;
            prepared.headers = std::move(headers);
            prepared.body = std::move(body.bytes);
            prepared.multipartParts = std::move(body.parts);
            prepared.bodyFile = std::move(body.file);
            // The setting is in milliseconds and the result in seconds: 30000 gives 30. Zero or
            // less means the context's default, which is already in seconds.
            prepared.timeout = draft_.settings.timeout > 0 ? draft_.settings.timeout / 1000 : context_.defaultTimeout;
            prepared.followRedirects = draft_.settings.followRedirects;
            // Clamped before the cast, so a negative count becomes 0 and a huge one INT_MAX
            // instead of overflowing.
            prepared.maxRedirects = static_cast<int>(std::clamp<std::int64_t>(draft_.settings.maxRedirects, 0, INT_MAX));
            prepared.digest = std::move(digest);
            prepared.unresolved = std::move(unresolved_);
            prepared.secretHeaderNames = std::move(secretHeaderNames_);
            return prepared;
        }

    private:
        // Adds the names it can't resolve to unresolved_, so the order in which the steps call it
        // is the order in which they are reported.
        std::string resolve(std::string_view text) { return interpolator_.resolve(text, unresolved_); }

        // A file never chosen is told apart from one chosen that can no longer be read.
        BuildError unreadable(std::string_view resolvedPath, const std::string& writtenPath) const
        {
            // Asked first, because a relative path that leaves the folder is refused even if the
            // file is there and readable. The tests use the resolved path, while the error shows
            // the path as the request writes it.
            if (leavesCollection(resolvedPath, context_))
                return BuildError(BuildError::Kind::leavesCollection, writtenPath);
            const bool unchosen = RequestBuilder::isUnchosen(resolvedPath, context_);
            return BuildError(
                unchosen ? BuildError::Kind::unchosenFile : BuildError::Kind::unreadableFile, writtenPath);
        }

        // The URL text with its references resolved. In a query item's name or value a
        // reference's value stands as that row's own text would (queryReferenceText), so whatever it
        // holds reaches the server as that one name or value; elsewhere it stands as it is, and so
        // does a reference that is a whole query item by itself ("?{{qs}}&c=3"): that one holds
        // query text, items and all, as other clients' users write it.
        // Notes the names of the URL's own query items, as written and as rows read them.
        std::string resolvedURL()
        {
            const std::string_view text = draft_.url;
            const std::size_t mark = findOutsideReferences(text, '?');
            const std::size_t hash
                = std::min(findOutsideReferences(text, '#', mark == std::string_view::npos ? 0 : mark), text.size());
            if (mark == std::string_view::npos || mark > hash)
                return resolve(text);
            // The text before "?" and the text from "#" on go through plain resolve; just the
            // query between them is taken apart item by item.
            std::string url = resolve(text.substr(0, mark)) + "?";
            const std::string_view query = text.substr(mark + 1, hash - mark - 1);
            std::size_t start = 0;
            for (;;) {
                const std::size_t end = std::min(findOutsideReferences(query, '&', start), query.size());
                const std::string_view piece = query.substr(start, end - start);
                const std::size_t equals = std::min(findOutsideReferences(piece, '='), piece.size());
                const std::string_view name = piece.substr(0, equals);
                // Noted before resolving, because queryItems compares them with the params' names
                // as written. An item without a name, as in "?=x", is not noted.
                if (!name.empty()) {
                    urlQueryNames_.emplace(name);
                    urlQueryNames_.insert(URLText::queryRowFromText(name, true));
                }
                // With qs holding "a=1&b=2", "?{{qs}}&c=3" becomes "?a=1&b=2&c=3", while in
                // "?q={{qs}}" the same text goes in as the one value of q. An "=" inside the
                // braces isn't seen as a separator, so nothing is added after a sole reference.
                if (Interpolator::isSoleReference(piece))
                    url += resolve(piece);
                else
                    url += resolveQueryPart(name, true);
                // Keeps "a=" and "a" apart: the first has an "=" with nothing after it, the second
                // none.
                if (equals < piece.size())
                    url += "=" + resolveQueryPart(piece.substr(equals + 1), false);
                // Ends after the last piece, even an empty one, so the closing "&" of "a=1&" is
                // kept.
                if (end >= query.size())
                    break;
                url += "&";
                start = end + 1;
            }
            return url + resolve(text.substr(hash));
        }

        std::string resolveQueryPart(std::string_view text, bool name)
        {
            std::string out;
            std::size_t index = 0;
            while (index < text.size()) {
                const std::size_t open = text.find("{{", index);
                // Without an opening "{{" there is no close either, so both that case and an
                // unclosed reference copy the rest as it stands and end the loop.
                const std::size_t close = open == std::string_view::npos ? open : text.find("}}", open + 2);
                if (close == std::string_view::npos) {
                    out += text.substr(index);
                    break;
                }
                // The text between references is copied as the user wrote it; just the values put
                // in are passed through queryReferenceText.
                out += text.substr(index, open - index);
                const std::string_view reference = text.substr(open, close + 2 - open);
                const std::string value = resolve(reference);
                // Left unresolved, the reference stays as written, braces and all.
                out += value == reference ? std::string(reference) : URLText::queryReferenceText(value, name);
                index = close + 2;
            }
            return out;
        }

        std::string urlWithPathParams()
        {
            // Trimmed after resolving, so spaces or line breaks at the ends that came from a
            // variable's value go as well.
            std::string url(text::trimWhitespaceAndNewlines(resolvedURL()));
            for (const Param& param : draft_.pathParams) {
                if (param.name.empty())
                    continue;
                // Each value is encoded before it goes in, and each pass works on the URL the one
                // before it left. A param without a name is skipped, and its value is not
                // resolved.
                url = URLText::replacingPathParam(param.name, URLText::encodePathValue(resolve(param.value)), url);
            }
            return url;
        }

        // The query params, less those whose name the URL's own query already has, as written
        // there or once resolved: a row the URL holds is never added a second time.
        URLText::Pairs queryItems(std::string_view url)
        {
            // Holds the resolved URL's names in both readings, so a param is recognised whichever
            // form the URL uses. Pairs added below don't go in: two params named tag are both
            // sent, but a param page is dropped when the URL has "?page=1".
            std::set<std::string, std::less<>> present;
            for (auto& item : URLText::queryItemsInURL(url))
                present.insert(std::move(item.name));
            for (auto& item : URLText::rawQueryItemsInURL(url))
                present.insert(std::move(item.name));
            URLText::Pairs pairs;
            for (const Param& param : draft_.queryParams) {
                if (param.name.empty())
                    continue;
                const bool inURL = urlQueryNames_.contains(param.name);
                // Resolved even if the row is then left out, so its unresolved names are still
                // reported. The name has a statement of its own because the arguments of one call
                // are evaluated in no fixed order.
                std::string name = resolve(param.name);
                std::string value = resolve(param.value);
                if (!inURL && !present.contains(name))
                    pairs.emplace_back(std::move(name), std::move(value));
            }
            return pairs;
        }

        std::vector<Header> resolvedHeaders()
        {
            std::vector<Header> headers;
            for (const Header& header : draft_.headers) {
                std::string name = resolve(header.name);
                headers.push_back({ std::move(name), resolve(header.value) });
            }
            return headers;
        }

        // A header that holds a value from the keyring carries a secret whatever its name.
        void markKeyringHeaders(const std::vector<Header>& headers)
        {
            const std::vector<std::string> secrets = context_.keyringValues();
            for (const Header& header : headers) {
                // Looks for the secret anywhere in the resolved value, so "Token abc" is marked
                // when the keyring holds "abc". The mark goes on the name, so it covers other
                // headers of the same name too.
                const bool carriesSecret = std::any_of(secrets.begin(), secrets.end(),
                    [&](const std::string& secret) { return header.value.find(secret) != std::string::npos; });
                if (carriesSecret)
                    secretHeaderNames_.insert(text::lowercased(header.name));
            }
        }

        // Whatever the auth adds carries its credential, under any name.
        void addAuthHeader(std::vector<Header>& headers, std::string name, std::string value)
        {
            // The lower-cased copy is made first, as the name is moved away on the next line.
            secretHeaderNames_.insert(text::lowercased(name));
            headers.push_back({ std::move(name), std::move(value) });
        }

        // Changes the headers or the query in place, and returns credentials for digest alone. A
        // header the user wrote wins over the one a bearer, basic or API key auth would add.
        std::optional<DigestCredentials> applyAuth(std::vector<Header>& headers, URLText::Pairs& query)
        {
            const Auth& auth = draft_.auth;
            switch (auth.mode) {
            case Auth::Mode::bearer: {
                const std::string token = resolve(auth.token);
                // An empty token adds no header at all. The token is resolved before this test, so
                // an unresolved name in it is reported even when the user's own header wins; basic
                // tests for the header first and then resolves nothing.
                if (!token.empty() && !RequestBuilder::hasHeader("Authorization", headers))
                    addAuthHeader(headers, "Authorization", "Bearer " + token);
                return std::nullopt;
            }
            case Auth::Mode::basic: {
                if (RequestBuilder::hasHeader("Authorization", headers))
                    return std::nullopt;
                const std::string username = resolve(auth.username);
                const std::string password = resolve(auth.password);
                // For user "user" and password "pw" this encodes "user:pw" and sends "Basic
                // dXNlcjpwdw==". Empty fields still give a header, made from the ":" alone.
                addAuthHeader(headers, "Authorization", "Basic " + base64Encode(username + ":" + password));
                return std::nullopt;
            }
            case Auth::Mode::apikey: {
                const std::string key = resolve(auth.key);
                if (key.empty())
                    return std::nullopt;
                // A key in the query joins the pairs that makeURL writes into the URL, after the
                // params, and marks no header name.
                if (auth.placement == Auth::Placement::query) {
                    std::string value = resolve(auth.value);
                    query.emplace_back(key, std::move(value));
                    return std::nullopt;
                }
                if (!RequestBuilder::hasHeader(key, headers))
                    addAuthHeader(headers, key, resolve(auth.value));
                return std::nullopt;
            }
            case Auth::Mode::digest: {
                // No header is made here, since a Digest answer depends on the server's challenge.
                // The credentials travel in the PreparedRequest, even when both are empty.
                std::string user = resolve(auth.username);
                std::string password = resolve(auth.password);
                return DigestCredentials { std::move(user), std::move(password) };
            }
            // An inherit that gets this far has no parent to ask here, so it adds nothing, as none
            // does.
            case Auth::Mode::inherit:
            case Auth::Mode::none:
            case Auth::Mode::other:
                return std::nullopt;
            }
            return std::nullopt;
        }

        struct EncodedBody {
            std::optional<std::string> bytes;
            std::optional<std::string> contentType;
            std::vector<PreparedPart> parts;
            std::optional<PreparedRequest::BodyFile> file;
        };

        // Picks the encoder by the type the draft's body holds. A new body type needs a branch of
        // its own, since the last one hands whatever is left to graphQLBody. The query and headers
        // are passed on for the two encoders that change them: GraphQL over GET and multipart.
        EncodedBody encodeBody(URLText::Pairs& query, std::vector<Header>& headers)
        {
            return std::visit(
                [&](const auto& part) -> EncodedBody {
                    using Part = std::decay_t<decltype(part)>;
                    // No bytes at all means no body, which differs from a raw body with empty
                    // text: that one has bytes, zero of them.
                    if constexpr (std::is_same_v<Part, DraftRequest::NoBody>)
                        return {};
                    else if constexpr (std::is_same_v<Part, DraftRequest::RawBody>)
                        return { resolve(part.text), part.contentType };
                    else if constexpr (std::is_same_v<Part, DraftRequest::FormBody>)
                        return { formBody(part), "application/x-www-form-urlencoded" };
                    else if constexpr (std::is_same_v<Part, DraftRequest::MultipartBody>)
                        return multipartBody(part, headers);
                    else if constexpr (std::is_same_v<Part, DraftRequest::FileBody>)
                        return fileBody(part);
                    else
                        return graphQLBody(part, query);
                },
                draft_.body);
        }

        std::string formBody(const DraftRequest::FormBody& form)
        {
            URLText::Pairs pairs;
            for (const KeyValue& row : form.rows) {
                // Rows without a name are left out before resolving, so their values report no
                // unresolved names.
                if (row.name.empty())
                    continue;
                std::string name = resolve(row.name);
                pairs.emplace_back(std::move(name), resolve(row.value));
            }
            return URLText::formBody(pairs);
        }

        EncodedBody fileBody(const DraftRequest::FileBody& file)
        {
            const std::string resolvedPath = resolve(file.path);
            auto bytes = RequestBuilder::readBodyFile(resolvedPath, context_);
            if (!bytes)
                throw unreadable(resolvedPath, file.path);
            // Takes out each CR and LF, so "a\r\nb" is sent as "ab". The flag is kept in the
            // source below so that a copy of the request can do the same.
            if (file.stripLineBreaks)
                std::erase_if(*bytes, [](char c) { return c == '\r' || c == '\n'; });
            // Normalised but not canonical: a link keeps its own name, and the MIME type comes
            // from that name's extension, not from the link's target.
            const fs::path named = RequestBuilder::fileURL(resolvedPath, context_.root).lexically_normal();
            PreparedRequest::BodyFile source { named.string(), file.stripLineBreaks };
            if (file.contentType.empty())
                return { std::move(bytes), RequestBuilder::mimeType(named), {}, std::move(source) };
            // "none" in any letter case leaves the type absent, so addDefaultHeaders adds no
            // Content-Type. An empty setting, handled above, means guessing the type from the
            // extension instead.
            if (text::lowercased(file.contentType) == "none")
                return { std::move(bytes), std::nullopt, {}, std::move(source) };
            return { std::move(bytes), file.contentType, {}, std::move(source) };
        }

        // The user's own multipart type (multipart/related, multipart/mixed, …) is kept, as curl
        // keeps it, with the boundary of this body; its parts are then attachments, since
        // "form-data" belongs to multipart/form-data alone.
        EncodedBody multipartBody(const DraftRequest::MultipartBody& multipart, std::vector<Header>& headers)
        {
            std::string id = context_.dynamic.uuid().text();
            // A UUID has 32 hex digits once its dashes are gone; the boundary takes the first 16.
            std::erase(id, '-');
            const std::string boundary = "----VellumbryBoundary" + id.substr(0, 16);
            // Searches from the end, so of several multipart types the last is used, the one
            // PreparedRequest::header would report if no other Content-Type follows.
            const auto userType = std::find_if(headers.rbegin(), headers.rend(), [](const Header& header) {
                return headerNameEquals(header.name, "Content-Type")
                    && text::lowercased(header.value).starts_with("multipart/");
            });
            std::string_view disposition = "form-data";
            if (userType != headers.rend()) {
                if (!text::lowercased(userType->value).starts_with("multipart/form-data"))
                    disposition = "attachment";
                // Written into the caller's header list, so the header and the delimiters below
                // name the same boundary. The type set in encoded is then not used, since
                // addDefaultHeaders finds a Content-Type already there.
                userType->value = withBoundary(userType->value, boundary);
            }
            EncodedBody encoded { std::string(), "multipart/form-data; boundary=" + boundary, {} };
            // Refers to the string inside encoded, so bytes must not be reset or replaced while
            // the parts are being written.
            std::string& body = *encoded.bytes;
            const auto line = [&](std::string_view text) {
                body += text;
                body += crlf;
            };
            for (const MultipartField& field : multipart.fields) {
                if (field.name.empty())
                    continue;
                const std::string name = resolve(field.name);
                // A bare quote would end the quoted name early, so a"b is written as a%22b. The
                // part recorded for copies keeps the name without this change.
                const std::string fieldName = text::replacingAll(name, "\"", "%22");
                const std::string head
                    = "Content-Disposition: " + std::string(disposition) + "; name=\"" + fieldName + "\"";
                const bool hasContentType = field.contentType && !field.contentType->empty();
                const std::optional<std::string> ownType = hasContentType ? field.contentType : std::nullopt;
                if (!field.isFile) {
                    std::string value = resolve(field.value);
                    line("--" + boundary);
                    line(head);
                    if (ownType)
                        line("Content-Type: " + *ownType);
                    // The empty line ends the part's headers; the content follows it.
                    line("");
                    line(value);
                    // The value is moved here, so it must already be written to the body.
                    encoded.parts.push_back({ name, std::move(value), std::nullopt, std::nullopt, ownType });
                    continue;
                }
                // Each file becomes a part of its own under the same field name, and a field
                // without files adds none. The first file that can't be read ends the whole build.
                for (const std::string& path : field.files) {
                    const std::string resolvedPath = resolve(path);
                    auto bytes = RequestBuilder::readBodyFile(resolvedPath, context_);
                    if (!bytes)
                        throw unreadable(resolvedPath, path);
                    const fs::path file = RequestBuilder::fileURL(resolvedPath, context_.root);
                    line("--" + boundary);
                    // Sent like a text field, with no file name and no guessed type, and recorded
                    // with its content instead of its path.
                    if (field.asText.value_or(false)) {
                        line(head);
                        if (ownType)
                            line("Content-Type: " + *ownType);
                        line("");
                        body += *bytes;
                        body += crlf;
                        encoded.parts.push_back({ name, std::move(*bytes), std::nullopt, std::nullopt, ownType });
                        continue;
                    }
                    // A name set on the field goes to each of its files; otherwise a file is
                    // announced by the last component of its path, as "/work/a.png" is by "a.png".
                    const std::string fileName = field.fileName ? resolve(*field.fileName) : file.filename().string();
                    const std::string type = ownType.value_or(RequestBuilder::mimeType(file));
                    line(head + "; filename=\"" + text::replacingAll(fileName, "\"", "%22") + "\"");
                    line("Content-Type: " + type);
                    line("");
                    body += *bytes;
                    body += crlf;
                    // A copy runs in a shell or a program of its own, in a folder of its own, that
                    // does not expand "~/".
                    encoded.parts.push_back({ name, std::string(), file.lexically_normal().string(), fileName, type });
                }
            }
            // The two dashes at the end mark the last delimiter. A form without usable fields
            // consists of this line alone.
            line("--" + boundary + "--");
            return encoded;
        }

        EncodedBody graphQLBody(const DraftRequest::GraphQLPart& graphql, URLText::Pairs& query)
        {
            // References are resolved before parsing, so {"id": {{id}}} is valid as long as the
            // value put in makes it JSON.
            const std::string variablesText(text::trimWhitespaceAndNewlines(resolve(graphql.variables)));
            std::optional<std::string> variables;
            if (!variablesText.empty()) {
                try {
                    std::string compact;
                    // Parsing also serves as the check: text that isn't JSON throws here, and the
                    // build ends with the parser's message. What is sent is written again from the
                    // parsed tree, not copied from the user's text.
                    Tree::parseJSON(variablesText).writeJSON(compact, 0, true);
                    variables = std::move(compact);
                } catch (const ParseError& error) {
                    throw BuildError(BuildError::Kind::badGraphQLVariables, error.message());
                }
            }
            const std::string queryText = resolve(graphql.query);
            if (draft_.method != "GET") {
                // Empty variables are sent as {}, so the query "{ me }" gives {"query":"{ me
                // }","variables":{}}. The query text is escaped as a JSON string, while the
                // variables go in as JSON.
                return { "{\"query\":" + JSONOut::escape(queryText) + ",\"variables\":" + variables.value_or("{}") + "}",
                    "application/json" };
            }
            // A GET carries both as query items and has no body, so no Content-Type is added for
            // it either. Here empty variables are left out instead of being sent as {}.
            query.emplace_back("query", queryText);
            if (variables)
                query.emplace_back("variables", *variables);
            return {};
        }

        // Fills in just what is absent: a header the user wrote is kept, even one with an empty
        // value. A WebSocket request gets no default Accept.
        void addDefaultHeaders(std::vector<Header>& headers, const std::optional<std::string>& contentType)
        {
            if (contentType && !RequestBuilder::hasHeader("Content-Type", headers))
                headers.push_back({ "Content-Type", *contentType });
            if (!RequestBuilder::hasHeader("User-Agent", headers))
                headers.push_back({ "User-Agent", std::string(RequestBuilder::userAgent) });
            if (draft_.kind != RequestKind::websocket && !RequestBuilder::hasHeader("Accept", headers))
                headers.push_back({ "Accept", "*/*" });
        }

        // A line break or NUL would let a value end the header and start another one.
        static void checkHeaders(const std::vector<Header>& headers)
        {
            // Looks at the final list, so a break that came in through a variable or the auth is
            // found too. The error names the header but doesn't repeat its value, which may be a
            // secret.
            for (const Header& header : headers) {
                if (hasLineBreakOrNUL(header.name) || hasLineBreakOrNUL(header.value))
                    throw BuildError(BuildError::Kind::invalidHeader, header.name);
            }
        }

        std::string makeURL(const std::string& url, const URLText::Pairs& query)
        {
            // The pairs are added to the text before it is parsed as a URL, so an error shows the
            // address with its query.
            const std::string text = URLText::appendingQuery(query, url);
            const auto made = URLText::makeURL(text, draft_.settings.encodeURL, draft_.kind == RequestKind::websocket);
            if (!made || !isSendableScheme(*made))
                throw BuildError(BuildError::Kind::invalidURL, text);
            return *made;
        }

        // References, not copies: the draft and the context must outlive the Build, which they do
        // in RequestBuilder::build, where it lasts for one expression.
        const DraftRequest& draft_;
        const SendContext& context_;
        Interpolator interpolator_;
        std::vector<std::string> unresolved_;
        std::set<std::string> secretHeaderNames_;
        // The names of the URL text's own query items, as written and as their rows read.
        std::set<std::string, std::less<>> urlQueryNames_;
    };

}  // namespace

// A request's own none is final, but a folder's none is passed over: for an inheriting request
// with the folders A (bearer) and B (none), in list order, the search starts at B, goes on and
// returns A's bearer. The collection's setting is used after the folders, and there none does
// count.
Auth RequestBuilder::effectiveAuth(const APIRequest& request, const APICollection& collection)
{
    if (request.auth.mode != Auth::Mode::inherit)
        return request.auth;
    const std::vector<const APIFolder*> folders = collection.folders(request.id);
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
        const Auth::Mode mode = (*folder)->defaults.auth.mode;
        if (mode != Auth::Mode::inherit && mode != Auth::Mode::none)
            return (*folder)->defaults.auth;
    }
    if (collection.defaults.auth.mode != Auth::Mode::inherit)
        return collection.defaults.auth;
    return Auth::none();
}

// Lists the values in a fixed order: runtime, the request's own, its folders from the end of the
// list, environment, collection, secrets. Build hands them to VariableScope in this order, so a
// new layer's place here matters.
RequestBuilder::Layers RequestBuilder::variableLayers(
    const APIRequest& request, const APICollection& collection, const SendContext& context)
{
    Layers layers;
    layers.push_back(context.runtime);
    layers.push_back(VariableScope::values(request.variables));
    const std::vector<const APIFolder*> folders = collection.folders(request.id);
    for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder)
        layers.push_back(VariableScope::values((*folder)->defaults.variables));
    layers.push_back(context.environment);
    layers.push_back(VariableScope::values(collection.defaults.variables));
    layers.push_back(context.secrets);
    return layers;
}

PreparedRequest RequestBuilder::build(const DraftRequest& draft, const Layers& layers, const SendContext& context)
{
    return Build(draft, layers, context).run();
}

PreparedRequest RequestBuilder::prepare(
    const APIRequest& request, const APICollection& collection, const SendContext& context)
{
    return build(DraftRequest(request, collection), variableLayers(request, collection, context), context);
}

// Looks at the name alone, so a header with an empty value counts as present and holds back the
// default or auth header.
bool RequestBuilder::hasHeader(std::string_view name, const std::vector<Header>& headers)
{
    return std::any_of(
        headers.begin(), headers.end(), [&](const Header& header) { return headerNameEquals(header.name, name); });
}

// Makes a path without looking at the file. With the root "/work/api", "data/a.json" becomes
// "/work/api/data/a.json". A ".." stays in the result, so callers that compare paths must
// normalise it.
fs::path RequestBuilder::fileURL(std::string_view path, const std::optional<fs::path>& root)
{
    if (path.starts_with('/'))
        return fs::path(path);
    if (path.starts_with("~/"))
        return homeFolder() / fs::path(path.substr(2));
    if (root)
        return *root / fs::path(path);
    std::error_code error;
    return fs::current_path(error) / fs::path(path);
}

std::string RequestBuilder::mimeType(const fs::path& file)
{
    const std::string extension = file.extension().string();
    // The extension comes with its dot, so "a.json" gives ".json", "a." gives "." and "a" gives
    // nothing; the last two have no type to look up.
    if (extension.size() < 2)
        return "application/octet-stream";
    return mimeTypeForExtension(std::string_view(extension).substr(1));
}

// Judges by the text alone. The two beginnings are the ones fileURL resolves without the root, so
// both functions must change together.
bool RequestBuilder::isOutsidePath(std::string_view path)
{
    return path.starts_with('/') || path.starts_with("~/");
}

bool RequestBuilder::isUnchosen(std::string_view path, const SendContext& context)
{
    // A relative path needs no choosing: readBodyFile limits it to the collection folder instead.
    if (!isOutsidePath(path))
        return false;
    // A chosen file that is gone since still counts as chosen: its path is the same.
    const fs::path named = fileURL(path, context.root).lexically_normal();
    const auto target = canonicalPath(named);
    // Matches by normalised path or by the file both lead to, so a picked file is recognised
    // through a link as well. The test of target is needed because two missing files both give
    // none and would compare as equal. With nothing picked, each outside path is unchosen.
    return std::none_of(context.pickedFiles.begin(), context.pickedFiles.end(), [&](const fs::path& file) {
        return file.lexically_normal() == named || (target && canonicalPath(file) == target);
    });
}

// Lists the outside files the draft would send that exist but were not picked, each once, without
// reading them.
std::vector<std::string> RequestBuilder::unchosenFiles(const DraftRequest& draft, const SendContext& context)
{
    std::vector<std::string> paths;
    if (const auto* file = std::get_if<DraftRequest::FileBody>(&draft.body))
        paths.push_back(file->path);
    if (const auto* multipart = std::get_if<DraftRequest::MultipartBody>(&draft.body)) {
        for (const MultipartField& field : multipart->fields) {
            // The same fields multipartBody skips are skipped here, so no file is listed that
            // wouldn't be sent.
            if (field.isFile && !field.name.empty())
                paths.insert(paths.end(), field.files.begin(), field.files.end());
        }
    }
    std::vector<std::string> unchosen;
    for (const std::string& path : paths) {
        std::error_code error;
        // True for paths to leave out. One with references isn't known until it is resolved, and
        // one that isn't a regular file couldn't be sent even if chosen.
        const bool asked = !Interpolator::names(path).empty() || !isUnchosen(path, context)
            || !fs::is_regular_file(fileURL(path, context.root), error)
            || std::find(unchosen.begin(), unchosen.end(), path) != unchosen.end();
        if (!asked)
            unchosen.push_back(path);
    }
    return unchosen;
}

std::optional<std::string> RequestBuilder::readBodyFile(std::string_view path, const SendContext& context)
{
    const auto target = canonicalPath(fileURL(path, context.root));
    if (!target)
        return std::nullopt;
    // Outside the collection, being picked is what counts, and no root is needed.
    if (isOutsidePath(path))
        return isUnchosen(path, context) ? std::nullopt : readRegularFile(*target);
    if (!context.root)
        return std::nullopt;
    const auto root = canonicalPath(*context.root);
    // Both sides are canonical, so a link in the collection folder that points out of it is
    // refused, while one that stays inside works. What is read below is the resolved target that
    // was compared.
    if (!root || !isInside(*target, *root))
        return std::nullopt;
    return readRegularFile(*target);
}

}  // namespace vellumbry
