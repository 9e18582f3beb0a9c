/*
 * Turns a pasted curl command into an APIRequest and a list of the words the request has no place
 * for. read() splits the command into words, readWords() gathers them in one ReadingState, and the
 * later steps build the request from it. Those steps share and edit that state, so their order
 * counts: readAuth() and readBody() drop header rows that the request expresses elsewhere,
 * readBody() may extend the URL, and only then are the headers moved out. A command that is not
 * curl, has no URL or reads standard input ends in an ImportError.
 */
#include "curl/CurlReader.h"

#include "building/Header.h"
#include "building/TextRules.h"
#include "building/URLText.h"
#include "curl/BasicCredentials.h"
#include "curl/CurlArguments.h"
#include "curl/CurlOptions.h"
#include "curl/CurlTokenizer.h"
#include "model/Tree.h"

#include <algorithm>

namespace vellumbry::Curl {

namespace {

// The switch has no default; the return after it covers a value that matches none of the cases.
const char* importMessage(ImportError::Kind kind)
{
    switch (kind) {
    case ImportError::Kind::notCurl:
        return "This doesn\u2019t look like a cURL command. It should start with \u201Ccurl\u201D.";
    case ImportError::Kind::noURL:
        return "The cURL command has no URL.";
    case ImportError::Kind::readsStandardInput:
        return "The cURL command reads data from standard input (\u201C-\u201D), which a pasted command can\u2019t "
               "give. Put the data in the command, or name a file instead.";
    }
    return "";
}

// Accepts the bare name or a path that ends in it: "/usr/bin/curl" passes, "mycurl" does not. The
// comparison is case-sensitive.
bool isCurlProgram(std::string_view word)
{
    return word == "curl" || word.ends_with("/curl") || word == "curl.exe" || word.ends_with("\\curl.exe");
}

// What the words of one command have said so far.
struct ReadingState {
    // Stays empty unless --request is given; read() then derives the method from the other fields.
    std::optional<std::string> method;
    std::optional<std::string> url;
    std::vector<KeyValue> headers;
    // In command order, because the parts are later joined in that order.
    std::vector<DataPart> data;
    std::vector<MultipartField> form;
    std::optional<std::string> user;
    std::optional<std::string> bearer;
    std::optional<std::string> uploadFile;
    std::optional<std::string> range;
    // Arguments as typed; urlencodedPart() reads them later, once for the standard input check and
    // once for the URL.
    std::vector<std::string> urlQueries;
    // Sends the data to the query instead of the body, so each test for a body made of data has to
    // look at this too.
    bool get = false;
    bool head = false;
    bool digest = false;
    // Counts only together with digest: when both are set, readAuth() chooses basic.
    bool basic = false;
    bool json = false;
    // Words the request has no place for, as written: surplus URLs and options that change what
    // curl would send.
    std::vector<std::string> leftOut;
};

// Options that only shape what curl itself shows or writes, or that the app does by itself
// (following redirects, asking for compressed answers): leaving them out changes no request.
bool changesNothingSent(std::string_view option)
{
    // Short forms stand here only for letters that longName() leaves as a dash and a letter, such
    // as "-s". -L needs no entry of its own, since it arrives as "--location".
    static constexpr std::string_view quiet[] { "--compressed", "--create-dirs", "--dump-header", "--fail",
        "--fail-with-body", "--globoff", "--include", "--location", "--no-buffer", "--no-progress-meter", "--output",
        "--output-dir", "--progress-bar", "--remote-name", "--remote-name-all", "--show-error", "--silent", "--stderr",
        "--trace", "--trace-ascii", "--trace-time", "--verbose", "--write-out", "-#", "-D", "-N", "-O", "-S", "-f",
        "-i", "-o", "-s", "-v", "-w" };
    return std::find(std::begin(quiet), std::end(quiet), option) != std::end(quiet);
}

// stripLineBreaks matters only for a file part; data typed in the command is kept as it is.
void addData(ReadingState& state, const std::string& value, bool stripLineBreaks)
{
    if (value.starts_with('@'))
        state.data.push_back(DataPart::file(value.substr(1), stripLineBreaks));
    else
        state.data.push_back(DataPart::plain(value));
}

// Whether the request takes the option in: false for one it has no place for, or one missing
// its value.
bool apply(ReadingState& state, std::string_view option, const std::optional<std::string>& value)
{
    if (option == "--user") {
        state.user = value;
        return true;
    }
    if (option == "--oauth2-bearer") {
        state.bearer = value;
        return true;
    }
    if (option == "--upload-file") {
        state.uploadFile = value;
        return true;
    }
    // These flags come without a value, so they have to be handled before the check below turns
    // away options that have none.
    if (option == "--get" || option == "--head" || option == "--digest" || option == "--basic") {
        (option == "--get" ? state.get : option == "--head" ? state.head : option == "--digest" ? state.digest : state.basic) = true;
        return true;
    }
    if (!value)
        return false;
    if (option == "--request") {
        state.method = text::uppercased(*value);
    } else if (option == "--header") {
        appendHeader(*value, state.headers);
    } else if (option == "--data" || option == "--data-ascii" || option == "--data-binary") {
        // Only --data-binary keeps the line breaks of a file; --data and --data-ascii drop them.
        addData(state, *value, option != "--data-binary");
    } else if (option == "--data-raw") {
        // A leading "@" is plain data here, which is why this does not go through addData().
        state.data.push_back(DataPart::plain(*value));
    } else if (option == "--json") {
        // Repeated --json texts form one document, so they are joined without the "&" that
        // separates other data: '{"a":1' followed by ',"b":2}' gives '{"a":1,"b":2}'. A file, or
        // text after a file, starts a new part. state.json is set only afterwards, so the first
        // --json never continues earlier --data.
        const bool continues = state.json && !value->starts_with('@') && !state.data.empty() &&
            state.data.back().kind == DataPart::Kind::text;
        if (continues)
            state.data.back().text += *value;
        else
            addData(state, *value, false);
        state.json = true;
    } else if (option == "--data-urlencode") {
        state.data.push_back(urlencodedPart(*value));
    } else if (option == "--form" || option == "--form-string") {
        state.form.push_back(formField(*value, option == "--form-string"));
    } else if (option == "--user-agent") {
        state.headers.emplace_back("User-Agent", *value);
    } else if (option == "--referer") {
        state.headers.emplace_back("Referer", *value);
    } else if (option == "--cookie") {
        // Without "=" the value names a file of cookies.
        if (value->find('=') == std::string::npos)
            return false;
        state.headers.emplace_back("Cookie", *value);
    } else if (option == "--url") {
        // --url replaces a URL found earlier, which moves to leftOut, whereas a later bare word
        // does not replace one.
        if (state.url)
            state.leftOut.push_back(*state.url);
        state.url = value;
    } else if (option == "--url-query") {
        state.urlQueries.push_back(*value);
    } else if (option == "--range") {
        state.range = value;
    } else {
        return false;
    }
    return true;
}

// Applies the option, keeping it as written (`written`: its name as the command spells it) when
// the request has no place for it.
void take(ReadingState& state, std::string_view option, const std::optional<std::string>& value,
    std::string_view written)
{
    // Both spellings are looked up because either can be the listed one: -L comes as option
    // "--location" and written "-L", while "--silent=1" comes as that whole word and written
    // "--silent". Only the name is kept in leftOut, not the value.
    if (!apply(state, option, value) && !changesNothingSent(written) && !changesNothingSent(option))
        state.leftOut.emplace_back(written);
}

// "-" names standard input wherever curl reads a file, and so does "." after -T.
bool readsStandardInput(const ReadingState& state)
{
    // The kind has to be checked as well: the plain data "-" is just a dash, while "@-" became a
    // file part with the path "-".
    const auto isStandardInput
        = [](const DataPart& part) { return part.kind != DataPart::Kind::text && part.text == "-"; };
    if (std::any_of(state.data.begin(), state.data.end(), isStandardInput))
        return true;
    for (const std::string& query : state.urlQueries) {
        if (isStandardInput(urlencodedPart(query)))
            return true;
    }
    for (const MultipartField& field : state.form) {
        if (field.isFile && field.files == std::vector<std::string> { "-" })
            return true;
    }
    // An empty optional equals neither text, so a command without an upload passes.
    return state.uploadFile == "-" || state.uploadFile == ".";
}

// Walks the words once, starting after the program name. Bare words become the URL or go to
// leftOut, and options go through take() together with their value, whether it is attached or is
// the next word.
ReadingState readWords(const std::vector<std::string>& words)
{
    ReadingState state;
    bool optionsEnded = false;
    // Advances the caller's index, so the loop does not read the consumed value again as a URL or
    // an option. At the end of the command it returns nothing and leaves the index alone.
    const auto nextWord = [&](std::size_t& index) -> std::optional<std::string> {
        if (index + 1 >= words.size())
            return std::nullopt;
        return words[++index];
    };
    for (std::size_t index = 1; index < words.size(); ++index) {
        const std::string& word = words[index];
        // A lone "-" counts as a bare word, and so does everything after "--", even if it starts
        // with a dash.
        if (optionsEnded || !word.starts_with('-') || word == "-") {
            if (!state.url)
                state.url = word;
            else
                state.leftOut.push_back(word);
            continue;
        }
        if (word == "--") {
            optionsEnded = true;
            continue;
        }
        if (word.starts_with("--")) {
            const std::size_t equals = word.find('=');
            if (equals != std::string::npos) {
                // Splits at the first "=", so "--data=a=b" gives the option "--data" and the value
                // "a=b".
                const std::string option = word.substr(0, equals);
                // A flag with "=" is passed on as the whole word, which matches no option in
                // apply(); it is reported under its bare name.
                if (takesValue(option))
                    take(state, option, word.substr(equals + 1), option);
                else
                    take(state, word, std::nullopt, option);
                continue;
            }
            if (takesValue(word))
                take(state, word, nextWord(index), word);
            else
                take(state, word, std::nullopt, word);
            continue;
        }
        // Letters can be bundled: in "-sXPOST", s is a flag and the loop goes on, then X takes a
        // value and the rest, "POST", is that value. With "-sX POST" nothing is left in the word,
        // so the next word is used. Either way the bundle ends there.
        for (std::size_t letter = 1; letter < word.size(); ++letter) {
            const char shortOption = word[letter];
            const std::string option = longName(shortOption);
            const std::string written { '-', shortOption };
            if (!takesValue(shortOption)) {
                take(state, option, std::nullopt, written);
                continue;
            }
            if (letter + 1 < word.size())
                take(state, option, word.substr(letter + 1), written);
            else
                take(state, option, nextWord(index), written);
            break;
        }
    }
    return state;
}

// The row's value is lowercased before the comparison, so valuePart has to be given in lower case.
// With prefix the value must start with it; otherwise it may stand anywhere.
void removeHeaders(std::vector<KeyValue>& rows, std::string_view name, std::string_view valuePart,
    bool prefix = false)
{
    std::erase_if(rows, [&](const KeyValue& row) {
        if (!headerNameEquals(row.name, name))
            return false;
        const std::string value = text::lowercased(row.value);
        return prefix ? value.starts_with(valuePart) : value.find(valuePart) != std::string::npos;
    });
}

// Tries --user first, then --oauth2-bearer, then an Authorization header. A header that is turned
// into auth leaves the rows, so that it is not held twice; one in another scheme stays as a plain
// row.
Auth readAuth(ReadingState& state)
{
    if (state.user) {
        // Splits at the first colon, so a password may contain more: "a:b:c" gives user "a" and
        // password "b:c". Without a colon the password is empty.
        const std::size_t colon = state.user->find(':');
        std::string username = state.user->substr(0, colon);
        std::string password = colon == std::string::npos ? std::string() : state.user->substr(colon + 1);
        if (state.digest && !state.basic) {
            Auth auth = Auth::none();
            auth.mode = Auth::Mode::digest;
            auth.username = std::move(username);
            auth.password = std::move(password);
            return auth;
        }
        return Auth::basic(std::move(username), std::move(password));
    }
    if (state.bearer)
        return Auth::bearer(*state.bearer);
    // This is a copy of the value, so the credentials read from it survive the removal of the rows
    // below.
    if (const auto authorization = lastHeaderValue("Authorization", state.headers)) {
        const std::string lowered = text::lowercased(*authorization);
        if (lowered.starts_with("bearer ")) {
            // The lowered copy serves only to recognise the scheme; the token is cut from the
            // original to keep its case. 7 is the length of "bearer " with its blank.
            const std::string token(text::trimWhitespace(std::string_view(*authorization).substr(7)));
            std::erase_if(state.headers, [](const KeyValue& row) { return headerNameEquals(row.name, "Authorization"); });
            return Auth::bearer(token);
        }
        if (lowered.starts_with("basic ")) {
            // Credentials that cannot be read leave the header row in place, and the function ends
            // with no auth.
            const auto credentials = basicCredentials(text::trimWhitespace(std::string_view(*authorization).substr(6)));
            if (credentials) {
                std::erase_if(
                    state.headers, [](const KeyValue& row) { return headerNameEquals(row.name, "Authorization"); });
                return Auth::basic(credentials->user, credentials->password);
            }
        }
    }
    return Auth::none();
}

// Looks only at the first character after blanks and line breaks, so a bare number or string does
// not count, nor does an empty text.
bool looksLikeJSON(std::string_view bytes)
{
    const std::size_t first = bytes.find_first_not_of(" \t\r\n");
    return first != std::string_view::npos && (bytes[first] == '{' || bytes[first] == '[');
}

bool parsesAsJSON(std::string_view text)
{
    try {
        Tree::parseJSON(text);
        return true;
    } catch (const ParseError&) {
        return false;
    }
}

// The rows of a form body, when the builder would send them as the very bytes typed. None when
// decoding and encoding again would change a byte (an escape written another way, a word
// without "=", brackets, an escape of a byte that is not UTF-8), when the builder would leave
// a row out (no name) or when a decoded row would hold a {{reference}} the builder resolves:
// the server must read what curl would send.
std::optional<std::vector<KeyValue>> exactFormRows(const std::string& text)
{
    // The decoded pairs are collected twice: once to be encoded again for the comparison, once as
    // the rows to return. The pairs are filled first because the rows take the strings by move.
    URLText::Pairs pairs;
    std::vector<KeyValue> rows;
    for (URLText::QueryItem& item : URLText::queryItems(text)) {
        const bool sentAsDecoded = !item.name.empty() && isValidUTF8(item.name) && isValidUTF8(item.value)
            && item.name.find("{{") == std::string::npos && item.value.find("{{") == std::string::npos;
        if (!sentAsDecoded)
            return std::nullopt;
        pairs.emplace_back(item.name, item.value);
        rows.emplace_back(std::move(item.name), std::move(item.value));
    }
    // The deciding test: the rows are accepted only if encoding them gives back the typed text
    // byte for byte.
    if (URLText::formBody(pairs) != text)
        return std::nullopt;
    return rows;
}

// A form body as rows when they send the same bytes, else as the text itself with curl's
// Content-Type. Only a Content-Type row equal to the one the builder adds for rows goes.
Body formBody(ReadingState& state, const std::string& text)
{
    constexpr std::string_view formType = "application/x-www-form-urlencoded";
    Body body;
    if (auto rows = exactFormRows(text)) {
        body.mode = Body::Mode::formURLEncoded;
        body.form = std::move(*rows);
        std::erase_if(state.headers,
            [&](const KeyValue& row) { return headerNameEquals(row.name, "Content-Type") && row.value == formType; });
        return body;
    }
    body.mode = Body::Mode::text;
    body.raw = text;
    // The text mode does not carry the form type by itself, so a row is added unless the user
    // declared a Content-Type.
    if (!lastHeaderValue("Content-Type", state.headers))
        state.headers.emplace_back("Content-Type", std::string(formType));
    return body;
}

// The JSON text as typed: a body signature covers these bytes. With --json, a Content-Type row
// equal to the one the builder adds goes; any other the user wrote stays.
Body jsonBody(ReadingState& state, const std::string& text)
{
    if (state.json) {
        std::erase_if(state.headers, [](const KeyValue& row) {
            return headerNameEquals(row.name, "Content-Type") && row.value == "application/json";
        });
    }
    return Body::json(text);
}

FileVariant fileVariant(std::string path, std::string contentType)
{
    return FileVariant(std::move(path), std::move(contentType), true);
}

// A multipart/form-data row that says nothing but the type and a boundary: the builder writes
// the same with the boundary of the body it makes. Any other multipart type stays, as curl
// keeps it.
bool isPlainFormDataType(std::string_view value)
{
    // Collects every piece between semicolons except the boundary, lowercased and trimmed.
    // "Multipart/Form-Data; boundary=x" leaves "multipart/form-data;" and matches; an added
    // "charset=utf-8" stays in the rest and does not.
    std::string rest;
    std::size_t start = 0;
    while (start <= value.size()) {
        const std::size_t end = std::min(value.find(';', start), value.size());
        const std::string piece = text::lowercased(text::trimWhitespace(value.substr(start, end - start)));
        // Moves past the semicolon. After the last piece, start becomes size + 1, which ends the
        // loop; a value ending in ";" gives one more, empty piece, which is skipped.
        start = end + 1;
        if (!piece.empty() && !piece.starts_with("boundary="))
            rest += piece + ";";
    }
    return rest == "multipart/form-data;";
}

// Picks the body by precedence: form fields, then data, then an upload, which is used only when
// there is no data or --get has sent it to the query. May remove Content-Type rows that the chosen
// body makes needless, and changes url only for an upload.
Body readBody(ReadingState& state, std::string& url)
{
    if (!state.form.empty()) {
        Body body;
        body.mode = Body::Mode::multipart;
        body.multipart = state.form;
        std::erase_if(state.headers, [](const KeyValue& row) {
            return headerNameEquals(row.name, "Content-Type") && isPlainFormDataType(row.value);
        });
        return body;
    }
    if (state.data.empty() || state.get) {
        if (!state.uploadFile)
            return Body();
        Body body;
        body.mode = Body::Mode::file;
        body.files.push_back(
            fileVariant(*state.uploadFile, lastHeaderValue("Content-Type", state.headers).value_or("none")));
        // By now url already carries the added query, so the file name has to go in before it.
        url = uploadURL(url, *state.uploadFile);
        return body;
    }
    // Only a single file part can become a file body. Several parts are joined as text further
    // down, where a file appears as "@" and its path.
    if (state.data.size() == 1 && state.data.front().kind == DataPart::Kind::file) {
        const std::string fallback = state.json ? "application/json" : "application/x-www-form-urlencoded";
        Body body;
        body.mode = Body::Mode::file;
        body.files.push_back(
            fileVariant(state.data.front().text, lastHeaderValue("Content-Type", state.headers).value_or(fallback)));
        body.files.back().stripLineBreaks = state.data.front().stripLineBreaks;
        // Has to come after the lookup above, which may take the type of the file from the very
        // row removed here.
        if (state.json)
            removeHeaders(state.headers, "Content-Type", "json");
        return body;
    }

    std::string text;
    for (std::size_t i = 0; i < state.data.size(); ++i) {
        if (i > 0)
            text += '&';
        text += state.data[i].literalText();
    }
    // The type is lowercased only for choosing the mode; the header row keeps its spelling.
    // Without a declared type, --json counts as application/json.
    const auto declared = lastHeaderValue("Content-Type", state.headers);
    const std::string contentType
        = declared ? text::lowercased(*declared) : (state.json ? std::string("application/json") : std::string());
    if (contentType.find("json") != std::string::npos)
        return jsonBody(state, text);
    if (!contentType.empty() && contentType.find("x-www-form-urlencoded") != std::string::npos)
        return formBody(state, text);
    // Any other declared type keeps the text untouched, and its header row stays.
    if (!contentType.empty()) {
        Body body;
        body.mode = contentType.find("xml") != std::string::npos ? Body::Mode::xml : Body::Mode::text;
        body.raw = text;
        return body;
    }
    // With no declared type, the text is taken as JSON only if it parses and is an object or an
    // array. A bare 42 is treated as form data.
    if (parsesAsJSON(text) && looksLikeJSON(text))
        return jsonBody(state, text);
    return formBody(state, text);
}

// curl asks for a range of the response only when the request carries no body; a single
// number is the start of an open range.
void addRange(ReadingState& state)
{
    // Agrees with readBody() on what counts as a body: data moved to the query by --get does not.
    // An explicit Range header wins over --range.
    const bool hasBody = !state.form.empty() || (!state.data.empty() && !state.get) || state.uploadFile;
    if (!state.range || hasBody || lastHeaderValue("Range", state.headers))
        return;
    std::string range = *state.range;
    // "500" becomes "bytes=500-", while "0-99" and "-500" already have a dash and stay as typed.
    if (!range.empty() && range.front() >= '0' && range.front() <= '9' && range.find('-') == std::string::npos)
        range += '-';
    state.headers.emplace_back("Range", "bytes=" + range);
}

}  // namespace

ImportError::ImportError(Kind kind)
    : std::runtime_error(importMessage(kind))
    , kind_(kind)
{
}

// Gives only the request; a caller that wants to show what was left out has to use read().
APIRequest parse(std::string_view command, std::optional<std::string> name)
{
    return read(command, std::move(name)).request;
}

Reading read(std::string_view command, std::optional<std::string> name)
{
    const std::vector<std::string> words = tokenize(text::trimWhitespaceAndNewlines(command));
    if (words.empty() || !isCurlProgram(words.front()))
        throw ImportError(ImportError::Kind::notCurl);
    ReadingState state = readWords(words);
    if (!state.url)
        throw ImportError(ImportError::Kind::noURL);
    // Checked before anything is built, so "-" does not end up in the request as a file path.
    if (readsStandardInput(state))
        throw ImportError(ImportError::Kind::readsStandardInput);

    APIRequest request;
    // Runs while the header rows are still in the state, because it may take the Authorization
    // rows out of them.
    request.auth = readAuth(state);

    std::vector<std::string> queries;
    for (const std::string& query : state.urlQueries)
        queries.push_back(urlencodedPart(query).literalText());
    // The --url-query parts come first and the --get data after them, both ahead of any fragment.
    std::string url = appendingQuery(queries, *state.url);
    if (state.get) {
        std::vector<std::string> data;
        for (const DataPart& part : state.data)
            data.push_back(part.literalText());
        url = appendingQuery(data, url);
    }
    // Has to run before url is stored in the request, since an upload to a folder adds the file
    // name to it.
    request.body = readBody(state, url);
    addRange(state);

    // --json asks for a JSON answer too, but an Accept row from the user is kept, even an empty
    // one.
    const bool hasAccept = std::any_of(
        state.headers.begin(), state.headers.end(), [](const KeyValue& row) { return headerNameEquals(row.name, "Accept"); });
    if (state.json && !hasAccept)
        state.headers.emplace_back("Accept", "application/json");

    // An explicit method wins, then --head, then what the body implies: POST for a form or for
    // data sent as a body, PUT for an upload. Data moved to the query by --get leaves GET.
    if (state.method)
        request.method = *state.method;
    else if (state.head)
        request.method = "HEAD";
    else if (!state.form.empty() || (!state.data.empty() && !state.get))
        request.method = "POST";
    else if (state.uploadFile && !state.get)
        request.method = "PUT";
    else
        request.method = "GET";

    request.url = url;
    request.headers = std::move(state.headers);
    // Read from the finished URL, so the rows also cover what --url-query and --get added.
    for (URLText::QueryItem& item : URLText::queryItemsInURL(url))
        request.params.emplace_back(std::move(item.name), std::move(item.value));
    // The command gives no values for path parameters, so their rows start out empty.
    for (std::string& pathName : URLText::pathParams(url))
        request.params.emplace_back(std::move(pathName), std::string(), Param::Kind::path);
    request.name = name && !name->empty() ? *name : defaultName(request.method, request.url);
    return { std::move(request), std::move(state.leftOut) };
}

// Joins the method and the path: "GET" with "host/v1/items?x=1" gives "GET /v1/items". The scheme
// is cut first, because its slashes would otherwise be taken for the start of the path. Without a
// path the name ends in "/".
std::string defaultName(std::string_view method, std::string_view url)
{
    if (const std::size_t scheme = url.find("://"); scheme != std::string_view::npos)
        url.remove_prefix(scheme + 3);
    url = url.substr(0, url.find_first_of("?#"));
    const std::size_t slash = url.find('/');
    const std::string_view path = slash == std::string_view::npos ? std::string_view("/") : url.substr(slash);
    return std::string(method) + " " + std::string(path);
}

// Searches from the end, so the last of several rows with the same name decides. An empty value is
// still a value and differs from no row at all.
std::optional<std::string> lastHeaderValue(std::string_view name, const std::vector<KeyValue>& rows)
{
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        if (headerNameEquals(row->name, name))
            return row->value;
    }
    return std::nullopt;
}

// "host/p?a=1#top" with "b=2" and "c=3" gives "host/p?a=1&b=2&c=3#top". The texts go in as they
// are, so they must be encoded already. An empty list returns the URL without a stray "?".
std::string appendingQuery(const std::vector<std::string>& texts, std::string_view url)
{
    if (texts.empty())
        return std::string(url);
    const std::size_t hash = url.find('#');
    const std::string_view fragment = hash == std::string_view::npos ? std::string_view() : url.substr(hash);
    std::string out(url.substr(0, hash));
    // Looks only at the part before the fragment, so a "?" after "#" does not count as an existing
    // query.
    out += out.find('?') == std::string::npos ? '?' : '&';
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (i > 0)
            out += '&';
        out += texts[i];
    }
    out += fragment;
    return out;
}

// Adds the file's name when the URL names a folder or only a host: "host/dir/?v=1" with "a/b.txt"
// gives "host/dir/b.txt?v=1", and "host" gives "host/b.txt". "host/dir" already names the target
// and stays as it is.
std::string uploadURL(std::string_view url, std::string_view file)
{
    const std::size_t cut = url.find_first_of("?#");
    const std::string_view base = url.substr(0, cut);
    const std::string_view tail = cut == std::string_view::npos ? std::string_view() : url.substr(cut);
    const std::size_t lastSlash = file.rfind('/');
    const std::string_view fileName = lastSlash == std::string_view::npos ? file : file.substr(lastSlash + 1);
    // A path ending in "/" has no file name to add.
    if (fileName.empty())
        return std::string(url);
    const std::size_t scheme = base.find("://");
    const std::string_view afterScheme = scheme == std::string_view::npos ? base : base.substr(scheme + 3);
    // The scheme is skipped so that its own slashes are not taken for a path.
    if (afterScheme.find('/') != std::string_view::npos) {
        if (!base.ends_with('/'))
            return std::string(url);
        return std::string(base) + std::string(fileName) + std::string(tail);
    }
    return std::string(base) + "/" + std::string(fileName) + std::string(tail);
}

}  // namespace vellumbry::Curl
