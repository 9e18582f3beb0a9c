/*
 * Replaces literal credentials in requests, shared defaults and environments with something
 * harmless to save, and writes the collected values to a SecretStore. A scrub walks the data in
 * place: a Pass swaps each secret literal for a {{name}} reference and gathers name and value in
 * its moved map, while environments keep an empty value flagged secret. Commit then stores the
 * gathered values and, where storing failed, puts the literals back from an unscrubbed original,
 * so callers need a copy taken before the scrub. For history copies the same Pass runs in masking
 * mode, which gathers no names and writes a mask unless the value is already stored.
 */
#include "building/SecretScrubber.h"

#include "building/EnvironmentSecrets.h"
#include "building/Interpolator.h"
#include "building/TextRules.h"
#include "building/URLText.h"

#include <algorithm>
#include <functional>
#include <map>

namespace vellumbry {

namespace {

    using Names = SecretScrubber::Names;

    // Matches whole entries and case-sensitively, so callers lower-case the word first and the
    // lists have to hold lower-case names.
    template <std::size_t N> bool contains(const std::array<std::string_view, N>& list, std::string_view word)
    {
        return std::find(list.begin(), list.end(), word) != list.end();
    }

    // Folds only A to Z; every other byte, including those of multi-byte characters, has to match
    // exactly.
    bool startsWithASCIIIgnoringCase(std::string_view text, std::string_view prefix)
    {
        // The three-iterator std::equal reads as many bytes of the text as the prefix has, so a
        // shorter text has to be turned away first.
        if (text.size() < prefix.size())
            return false;
        return std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
            const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
            return lower(a) == lower(b);
        });
    }

    // The value with every leading auth scheme removed, in list order.
    std::string_view withoutSchemes(std::string_view value)
    {
        // One pass over the list: a scheme listed before the one just removed is not tried again.
        for (const std::string_view scheme : SecretScrubber::authSchemes) {
            if (startsWithASCIIIgnoringCase(value, scheme))
                value.remove_prefix(scheme.size());
        }
        return value;
    }

    // Shared by the baseline look and the scrub. Both sides have to spell a location key the same
    // way, or the name kept for that place is not found.
    constexpr std::string_view urlPasswordLocation = "url.password";

    // The prefix keeps a path and a query parameter of the same name apart: "path:id" and
    // "query:id" can keep different stored names.
    std::string paramLocation(Param::Kind kind, std::string_view name)
    {
        return std::string(kind == Param::Kind::path ? "path:" : "query:") + std::string(name);
    }

    // Location key → the name its sole reference held, for the names stored and used nowhere else.
    class KeptNames {
    public:
        // Holds references to both arguments, so they must outlive the object and stay unchanged
        // until the last look.
        KeptNames(const SecretScrubber::Values& existing, const Names& referenced)
            : existing_(existing)
            , referenced_(referenced)
        {
        }

        // Remembers a name only if the old value was nothing but one reference, the name is
        // stored, and the referenced set lacks it. Example: the baseline token was "{{token}}" and
        // the user types a new literal; the scrub then reuses "token" and the new value replaces
        // the old one, instead of piling up "token2". A name in the referenced set is left out,
        // because overwriting it would change what those other places send.
        void look(std::string_view value, const std::string& location)
        {
            if (!Interpolator::isSoleReference(value))
                return;
            const std::vector<std::string> names = Interpolator::names(text::trimWhitespace(value));
            const std::string& name = names.front();
            if (existing_.contains(name) && !referenced_.contains(name))
                kept_[location] = name;
        }

        void look(const Auth& auth)
        {
            look(auth.token, "auth.token");
            look(auth.password, "auth.password");
            look(auth.value, "auth.value");
        }

        void look(const std::vector<KeyValue>& headers, const std::vector<Variable>& variables)
        {
            for (const KeyValue& header : headers) {
                // The scheme is stripped because the scrub leaves it in the header and puts only
                // the credential behind the reference; with it, the value would not be a sole
                // reference. The header name is lower-cased in the key, so changing its case keeps
                // the stored name.
                if (SecretScrubber::isSecretHeader(header.name))
                    look(withoutSchemes(header.value), "header:" + text::lowercased(header.name));
            }
            for (const Variable& variable : variables) {
                if (SecretScrubber::looksSecret(variable.name))
                    look(variable.value, "var:" + variable.name);
            }
        }

        void look(std::string_view url, const std::vector<Param>& params)
        {
            if (const auto password = URLText::passwordSpan(url))
                look(url.substr(password->start, password->length), std::string(urlPasswordLocation));
            // The key uses the name as written in the URL, undecoded, because the scrub builds its
            // key for URL items from that same spelling; only the test for a secret name uses the
            // decoded form.
            for (const URLText::QueryItem& item : URLText::rawQueryItemsInURL(url)) {
                if (SecretScrubber::isSecretQueryName(URLText::decodedQueryPart(item.name)))
                    look(item.value, paramLocation(Param::Kind::query, item.name));
            }
            for (const Param& param : params) {
                if (SecretScrubber::isSecretQueryName(param.name))
                    look(param.value, paramLocation(param.kind, param.name));
            }
        }

        void lookAtServerEnvironment(const std::vector<KeyValue>& rows)
        {
            for (const KeyValue& row : rows) {
                if (SecretScrubber::looksSecret(row.name))
                    look(row.value, "env:" + row.name);
            }
        }

        // Moves the map out, so it is called once, after the last look.
        std::map<std::string, std::string> take() { return std::move(kept_); }

    private:
        const SecretScrubber::Values& existing_;
        const Names& referenced_;
        std::map<std::string, std::string> kept_;
    };

    void addNames(Names& names, std::string_view text)
    {
        for (std::string& name : Interpolator::names(text))
            names.insert(std::move(name));
    }

    // Collects from username and key too, although a scrub never rewrites them: a reference there
    // still gives its name a meaning.
    void addNames(Names& names, const Auth& auth)
    {
        for (const std::string* field : { &auth.token, &auth.username, &auth.password, &auth.key, &auth.value })
            addNames(names, *field);
    }

    void addNames(Names& names, const RequestDefaults& defaults)
    {
        addNames(names, defaults.auth);
        for (const KeyValue& header : defaults.headers)
            addNames(names, header.value);
        for (const Variable& variable : defaults.variables)
            addNames(names, variable.value);
    }

    // Reads more fields than a scrub rewrites. The raw body and the mcp command, args and
    // arguments are never changed, but names they refer to must still count as used.
    void addNames(Names& names, const APIRequest& request)
    {
        addNames(names, request.auth);
        addNames(names, request.url);
        addNames(names, request.body.raw);
        for (const KeyValue& header : request.headers)
            addNames(names, header.value);
        for (const Variable& variable : request.variables)
            addNames(names, variable.value);
        for (const Param& param : request.params)
            addNames(names, param.value);
        for (const KeyValue& row : request.mcp.env)
            addNames(names, row.value);
        addNames(names, request.mcp.command);
        for (const std::string& argument : request.mcp.args)
            addNames(names, argument);
        addNames(names, request.mcp.arguments);
    }

    // Putting literals back where their values could not be stored.

    bool refersToFailed(const std::string& text, const Names& failed)
    {
        const std::vector<std::string> names = Interpolator::names(text);
        return std::any_of(names.begin(), names.end(), [&](const std::string& name) { return failed.contains(name); });
    }

    // Puts the whole field back, not just the failed reference: a URL in which two values were
    // moved and one failed gets both literals again. The comparison leaves alone a field the scrub
    // did not touch, even if it refers to a failed name.
    void restore(std::string& field, const std::string& original, const Names& failed)
    {
        if (field != original && refersToFailed(field, failed))
            field = original;
    }

    // Pairs rows by position, which holds because a scrub changes values in place and neither
    // adds, removes nor reorders rows. Rows beyond the shorter list stay as they are.
    template <typename Row> void restoreRows(std::vector<Row>& rows, const std::vector<Row>& original, const Names& failed)
    {
        for (std::size_t index = 0; index < rows.size() && index < original.size(); ++index)
            restore(rows[index].value, original[index].value, failed);
    }

    // Covers just the three fields a scrub can rewrite; username and key have nothing to put back.
    void restore(Auth& auth, const Auth& original, const Names& failed)
    {
        restore(auth.token, original.token, failed);
        restore(auth.password, original.password, failed);
        restore(auth.value, original.value, failed);
    }

    void restore(RequestDefaults& defaults, const RequestDefaults& original, const Names& failed)
    {
        restore(defaults.auth, original.auth, failed);
        restoreRows(defaults.headers, original.headers, failed);
        restoreRows(defaults.variables, original.variables, failed);
    }

    void restore(APIRequest& request, const APIRequest& original, const Names& failed)
    {
        restore(request.auth, original.auth, failed);
        restore(request.url, original.url, failed);
        restoreRows(request.params, original.params, failed);
        restoreRows(request.headers, original.headers, failed);
        restoreRows(request.variables, original.variables, failed);
        restoreRows(request.mcp.env, original.mcp.env, failed);
    }

    // Walks both trees in step, relying on the scrub having kept their shape. A position that
    // holds a request in one tree and a folder in the other is left alone.
    void restore(std::vector<CollectionItem>& items, const std::vector<CollectionItem>& original, const Names& failed)
    {
        for (std::size_t index = 0; index < items.size() && index < original.size(); ++index) {
            if (APIRequest* request = items[index].request(); request && original[index].request()) {
                restore(*request, *original[index].request(), failed);
                continue;
            }
            APIFolder* folder = items[index].folder();
            const APIFolder* originalFolder = original[index].folder();
            if (folder && originalFolder) {
                restore(folder->defaults, originalFolder->defaults, failed);
                restore(folder->items, originalFolder->items, failed);
            }
        }
    }

    // A scrubbed environment variable holds an empty value and no reference, so the failed name is
    // matched against the variable's own name. The whole variable is copied back, since the scrub
    // also changed its secret flag and reset its raw fields.
    void restore(APIEnvironment& environment, const APIEnvironment& original, const Names& failed)
    {
        auto& variables = environment.variables;
        for (std::size_t index = 0; index < variables.size() && index < original.variables.size(); ++index) {
            const Variable& before = original.variables[index];
            const bool changed = variables[index].value != before.value || variables[index].secret != before.secret;
            if (changed && failed.contains(before.name))
                variables[index] = before;
        }
    }

    // Each failure is recorded and the loop goes on, so one value that cannot be stored does not
    // keep the rest out. Only SecretStoreError is caught; any other exception leaves the function
    // with the remaining pairs unstored.
    void storeAll(SecretStore& store, const std::string& scope, const SecretScrubber::Values& pairs,
        SecretScrubber::CommitReport& report)
    {
        for (const auto& [name, value] : pairs) {
            try {
                store.set(value, name, scope);
                // Reached only if set did not throw, so a name lands in either stored or failed,
                // not both.
                report.stored.push_back(name);
            } catch (const SecretStoreError& error) {
                report.failed.push_back({ scope, name, error.what() });
            }
        }
    }

    // Stores one part's values; where a name could not be stored, its literal goes back in.
    template <typename Record>
    SecretScrubber::CommitReport commitPart(SecretStore& store, const std::string& scope,
        const SecretScrubber::Values& pairs, Record& rewritten, const Record& original)
    {
        SecretScrubber::CommitReport report;
        storeAll(store, scope, pairs, report);
        if (!report.succeeded())
            restore(rewritten, original, report.failedNames(scope));
        return report;
    }

}  // namespace

// The collection part hashes by kind alone and ignores its id. For the other kinds the id is mixed
// with the kind, so a folder and a request that share an id will usually hash differently.
std::size_t SecretScrubber::Part::hash() const
{
    const std::size_t seed = static_cast<std::size_t>(kind);
    if (kind == Kind::collection)
        return seed;
    return seed ^ (std::hash<std::string> {}(id) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
}

// The environments list has one entry per environment, even if nothing moved there, so each entry
// is checked rather than the list's size.
bool SecretScrubber::Result::isEmpty() const
{
    return collection.empty()
        && std::all_of(environments.begin(), environments.end(), [](const Values& values) { return values.empty(); });
}

std::size_t SecretScrubber::Result::movedCount() const
{
    std::size_t count = collection.size();
    for (const Values& values : environments)
        count += values.size();
    return count;
}

// The same name can fail in one scope and be stored in another, so a restore must ask for its own
// scope only.
SecretScrubber::Names SecretScrubber::CommitReport::failedNames(const std::string& scope) const
{
    Names names;
    for (const Failure& failure : failed) {
        if (failure.scope == scope)
            names.insert(failure.name);
    }
    return names;
}

SecretScrubber::Pass::Pass(Values existing, std::map<std::string, std::string> keptNames, bool masking)
    : existing_(std::move(existing))
    , keptNames_(std::move(keptNames))
    , masking_(masking)
{
}

// Picks the name for a value, in order: the name this pass already gave the same value, a stored
// name that holds it, the name this location had before, then a fresh one. The first step lets a
// value repeated across fields share one name.
std::string SecretScrubber::Pass::name(const std::string& value, std::string_view base, const std::string& location)
{
    const auto holding = [&](const Values& values) {
        return std::find_if(values.begin(), values.end(), [&](const auto& entry) { return entry.second == value; });
    };
    if (const auto found = holding(moved_); found != moved_.end())
        return found->first;
    // A value found here is not added to the moved map, as it is stored already. Shadowed names
    // are skipped: a variable of that name would be sent instead of the stored value.
    if (const auto found = std::find_if(existing_.begin(), existing_.end(),
            [&](const auto& entry) { return entry.second == value && !shadowed_.contains(entry.first); });
        found != existing_.end())
        return found->first;
    // The kept name is stored with an older value, which the commit overwrites. If another
    // location of this pass took that name first for a different value, this one falls through to
    // a fresh name.
    if (const auto kept = keptNames_.find(location); kept != keptNames_.end() && !moved_.contains(kept->second)) {
        moved_.emplace(kept->second, value);
        return kept->second;
    }
    std::string candidate(base);
    // Numbering starts at 2: with "token" and "token2" taken, the value becomes "token3". Stored
    // names are avoided as well, since reusing one here would overwrite a different value.
    for (int counter = 2; moved_.contains(candidate) || existing_.contains(candidate) || reserved_.contains(candidate);
         ++counter)
        candidate = std::string(base) + std::to_string(counter);
    moved_.emplace(candidate, value);
    return candidate;
}

// Without masking the value gets a name and becomes a reference. With masking, base and location
// are not used and no name is given out, so the moved map stays empty.
std::string SecretScrubber::Pass::replacement(
    const std::string& value, std::string_view base, const std::string& location)
{
    if (!masking_)
        return "{{" + name(value, base, location) + "}}";
    // A value the send took from the keyring is shown as the reference that holds it.
    const auto known
        = std::find_if(existing_.begin(), existing_.end(), [&](const auto& entry) { return entry.second == value; });
    if (known != existing_.end())
        return "{{" + known->first + "}}";
    // Recorded each time a value is masked, so one that appears in two fields is listed twice.
    masked_.push_back(value);
    return std::string(mask);
}

// Only the field the current mode uses is rewritten; a literal left over in the field of another
// mode stays as it is.
void SecretScrubber::Pass::scrub(Auth& auth)
{
    const auto rule = [&](std::string& field, std::string_view base, const std::string& location) {
        if (isLiteral(field))
            field = replacement(field, base, location);
    };
    switch (auth.mode) {
    case Auth::Mode::bearer:
        rule(auth.token, "token", "auth.token");
        return;
    case Auth::Mode::apikey:
        rule(auth.value, "apiKey", "auth.value");
        return;
    case Auth::Mode::basic:
    case Auth::Mode::digest:
        rule(auth.password, "password", "auth.password");
        return;
    case Auth::Mode::inherit:
    case Auth::Mode::none:
    case Auth::Mode::other:
        return;
    }
}

// Keeps a known scheme readable and moves only the credential: "basic abc" becomes "Basic
// {{basicCredentials}}", with the scheme in the list's spelling. A value without a known scheme
// moves whole, under a name made from the header's.
void SecretScrubber::Pass::scrub(std::vector<KeyValue>& headers)
{
    for (KeyValue& header : headers) {
        if (!isSecretHeader(header.name) || !isLiteral(header.value))
            continue;
        const std::string lowered = text::lowercased(header.name);
        const std::string location = "header:" + lowered;
        const std::string_view trimmed = text::trimWhitespace(header.value);
        // A bare scheme such as "Basic", with no credential after it, holds nothing to move. The
        // list entries end in a space, which is cut off for the comparison; otherwise the word
        // alone would match no scheme and be moved as if it were the secret.
        const bool schemeOnly = std::any_of(authSchemes.begin(), authSchemes.end(), [&](std::string_view scheme) {
            const std::string_view word = scheme.substr(0, scheme.size() - 1);
            return trimmed.size() == word.size() && startsWithASCIIIgnoringCase(trimmed, word);
        });
        if (schemeOnly)
            continue;
        const auto scheme = std::find_if(authSchemes.begin(), authSchemes.end(),
            [&](std::string_view candidate) { return startsWithASCIIIgnoringCase(header.value, candidate); });
        if (scheme == authSchemes.end()) {
            header.value = replacement(header.value, camelCaseName(header.name), location);
            continue;
        }
        const std::string credential(text::trimWhitespace(std::string_view(header.value).substr(scheme->size())));
        if (credential.empty())
            continue;
        const std::string_view base = *scheme == "Basic " ? "basicCredentials" : "token";
        header.value = std::string(*scheme) + replacement(credential, base, location);
    }
}

// The "Value" suffix keeps a new name apart from the variable's own: a variable "pin" flagged
// secret becomes "{{pinValue}}", where "{{pin}}" would refer to itself.
void SecretScrubber::Pass::scrubVariables(std::vector<Variable>& variables)
{
    for (Variable& variable : variables) {
        if (!(variable.secret || looksSecret(variable.name)) || !isLiteral(variable.value))
            continue;
        variable.value = replacement(variable.value, variable.name + "Value", "var:" + variable.name);
        // A file keeps no value of a variable flagged secret, so the flag would drop the
        // reference; the reference itself is no secret.
        if (!masking_)
            variable.secret = false;
    }
}

void SecretScrubber::Pass::scrubServerEnvironment(std::vector<KeyValue>& rows)
{
    for (KeyValue& row : rows) {
        if (looksSecret(row.name) && isLiteral(row.value))
            row.value = replacement(row.value, camelCaseName(row.name), "env:" + row.name);
    }
}

// The URL is rewritten before the rows, so that a row repeating a query item can take over the
// reference made for it.
void SecretScrubber::Pass::scrubParams(std::string& url, std::vector<Param>& params)
{
    // The value as written, escapes and all: the reference then brings back the same text.
    std::map<std::string, std::string> replacedInURL;
    url = URLText::replacingQueryValues(
        url, [&](std::string_view name, std::string_view value) -> std::optional<std::string> {
            // The value is also tested decoded, because a reference may stand in the URL
            // percent-encoded: "%7B%7Btoken%7D%7D" has no literal braces but is already a
            // reference.
            const std::string plainName = URLText::decodedQueryPart(name);
            if (!isSecretQueryName(plainName) || !isLiteral(value)
                || Interpolator::isSoleReference(URLText::decodedQueryPart(value)))
                return std::nullopt;
            std::string replaced
                = replacement(std::string(value), camelCaseName(plainName), paramLocation(Param::Kind::query, name));
            replacedInURL.emplace(value, replaced);
            return replaced;
        });
    for (Param& param : params) {
        if (!isSecretQueryName(param.name) || !isLiteral(param.value))
            continue;
        // A row reads its item in the URL with the escapes a row's text takes ("a%2Bb" as "a+b"):
        // both stand for one value, which the row takes the URL's reference for.
        const auto inURL = param.kind == Param::Kind::query
            ? replacedInURL.find(URLText::queryRowText(param.value, false))
            : replacedInURL.end();
        param.value = inURL != replacedInURL.end()
            ? inURL->second
            : replacement(param.value, camelCaseName(param.name), paramLocation(param.kind, param.name));
    }
}

// The span is positions in the current URL, so it is computed afresh here and used before anything
// else changes the string.
void SecretScrubber::Pass::scrubURLPassword(std::string& url)
{
    const std::optional<URLText::Span> span = URLText::passwordSpan(url);
    if (!span)
        return;
    const std::string password = url.substr(span->start, span->length);
    if (isLiteral(password))
        url.replace(span->start, span->length, replacement(password, "password", std::string(urlPasswordLocation)));
}

// The order decides names: a value gets its name from the first place it is met. A token that also
// stands in a secret header is named "token" by the auth, and the header then reuses that name.
void SecretScrubber::Pass::scrub(APIRequest& request)
{
    scrub(request.auth);
    scrubURLPassword(request.url);
    scrubParams(request.url, request.params);
    scrub(request.headers);
    scrubVariables(request.variables);
    scrubServerEnvironment(request.mcp.env);
}

void SecretScrubber::Pass::scrub(RequestDefaults& defaults)
{
    scrub(defaults.auth);
    scrub(defaults.headers);
    scrubVariables(defaults.variables);
}

// Depth first, with a folder's defaults before its items. An item that is no request has to be a
// folder, as the pointer is used without a check.
void SecretScrubber::Pass::scrub(std::vector<CollectionItem>& items)
{
    for (CollectionItem& item : items) {
        if (APIRequest* request = item.request()) {
            scrub(*request);
            continue;
        }
        APIFolder* folder = item.folder();
        scrub(folder->defaults);
        scrub(folder->items);
    }
}

// Case, underscores and dashes are dropped from the name, so "API_Key" and "api-key" both fold to
// "apikey"; the fragments must be written in that folded form. A fragment counts anywhere in the
// name.
bool SecretScrubber::looksSecret(std::string_view name)
{
    std::string folded = text::lowercased(name);
    std::erase(folded, '_');
    std::erase(folded, '-');
    return std::any_of(secretFragments.begin(), secretFragments.end(),
        [&](std::string_view fragment) { return folded.find(fragment) != std::string::npos; });
}

// The second list is compared with the whole lower-cased name, with dashes and underscores kept,
// unlike the fragment search.
bool SecretScrubber::isSecretQueryName(std::string_view name)
{
    return looksSecret(name) || contains(secretQueryNames, text::lowercased(name));
}

// Blank text is no literal, and neither is text with "{{" or "}}" anywhere in it, so "abc{{x}}" is
// left as it is. This also makes a second scrub leave the references of the first alone.
bool SecretScrubber::isLiteral(std::string_view value)
{
    return !text::trimWhitespaceAndNewlines(value).empty() && value.find("{{") == std::string_view::npos
        && value.find("}}") == std::string_view::npos;
}

bool SecretScrubber::isCredentialHeader(std::string_view name)
{
    return contains(credentialHeaders, text::lowercased(name));
}

bool SecretScrubber::isSecretHeader(std::string_view name)
{
    const std::string lowered = text::lowercased(name);
    return contains(credentialHeaders, lowered) || lowered == "set-cookie" || lowered == "www-authenticate"
        || lowered == "proxy-authenticate" || looksSecret(name);
}

// For callers that do not say whether the name belongs to a header or a query item: either test is
// enough.
bool SecretScrubber::isSecretValue(std::string_view name, std::string_view value)
{
    return isLiteral(value) && (isSecretHeader(name) || isSecretQueryName(name));
}

// Builds a name from the runs of letters and digits: "X-Api-Key" becomes "xApiKey". A name with no
// such run gives "secret", so the result is not empty.
std::string SecretScrubber::camelCaseName(std::string_view name)
{
    const std::vector<std::string> pieces = text::letterOrNumberRuns(name);
    if (pieces.empty())
        return "secret";
    std::string out = text::lowercased(pieces.front());
    for (auto piece = pieces.begin() + 1; piece != pieces.end(); ++piece) {
        const std::string lowered = text::lowercased(*piece);
        // The first character may be several bytes long: upper-case the whole first code point.
        std::size_t firstLength = 1;
        // Bytes of the form 10xxxxxx continue a UTF-8 character. For "é", stored as C3 A9, the
        // length becomes 2; upper-casing the first byte alone would split the character.
        while (firstLength < lowered.size() && (static_cast<unsigned char>(lowered[firstLength]) & 0xC0) == 0x80)
            ++firstLength;
        out += text::uppercased(std::string_view(lowered).substr(0, firstLength));
        out += std::string_view(lowered).substr(firstLength);
    }
    return out;
}

// Scrubs one request in place and returns the values that still need storing; values already
// stored under a usable name are not among them. The baseline is the earlier state from which
// stored names are taken over; without one, each new value gets a fresh name.
SecretScrubber::Values SecretScrubber::scrub(APIRequest& request, const Values& existing,
    const std::optional<APIRequest>& baseline, const Names& referenced, const Names& shadowed)
{
    Names taken = referenced;
    taken.insert(shadowed.begin(), shadowed.end());
    // Refers to the local set of taken names, so its map has to be taken before that set is moved
    // into the pass below.
    KeptNames kept(existing, taken);
    if (baseline) {
        kept.look(baseline->auth);
        kept.look(baseline->headers, baseline->variables);
        kept.look(baseline->url, baseline->params);
        kept.lookAtServerEnvironment(baseline->mcp.env);
    }
    Pass pass(existing, kept.take(), false);
    // A name that another part of the collection refers to, with nothing stored behind it yet,
    // would start sending this value there; one a variable has would send the variable's.
    pass.reserve(std::move(taken));
    pass.shadow(shadowed);
    pass.scrub(request);
    return pass.moved();
}

// Works as for a request, but defaults have no URL, parameters or server environment to look at.
SecretScrubber::Values SecretScrubber::scrub(RequestDefaults& defaults, const Values& existing,
    const std::optional<RequestDefaults>& baseline, const Names& referenced, const Names& shadowed)
{
    Names taken = referenced;
    taken.insert(shadowed.begin(), shadowed.end());
    KeptNames kept(existing, taken);
    if (baseline) {
        kept.look(baseline->auth);
        kept.look(baseline->headers, baseline->variables);
    }
    Pass pass(existing, kept.take(), false);
    pass.reserve(std::move(taken));
    pass.shadow(shadowed);
    pass.scrub(defaults);
    return pass.moved();
}

// Leaves no reference behind: the variable's own name is the storage key and its value is emptied.
// A flagged variable moves any non-empty value, even one containing a reference; an unflagged one
// moves only if its name looks secret and its value is a literal.
SecretScrubber::Values SecretScrubber::scrub(APIEnvironment& environment)
{
    Values moved;
    for (Variable& variable : environment.variables) {
        const bool moves = variable.secret ? !variable.value.empty() : looksSecret(variable.name) && isLiteral(variable.value);
        // Without a name there is nowhere to store the value: it stays where it is.
        if (!moves || variable.name.empty())
            continue;
        moved.insert_or_assign(variable.name, variable.value);
        variable.secret = true;
        variable.value.clear();
        variable.raw.reset();
        variable.rawName.reset();
        variable.rawValue.reset();
    }
    return moved;
}

SecretScrubber::Result SecretScrubber::scrub(
    APICollection& collection, const Values& existing, const Names& referenced, const Names& shadowed)
{
    // One pass covers the defaults and all items, so a value used by several requests is stored
    // once. There is no baseline, hence no kept names.
    Pass pass(existing, {}, false);
    // A moved value takes no name that the collection already gives a meaning: a reference with
    // nothing stored behind it would start to send the value, and a variable of that name (a
    // layer above the stored secrets) would be sent in its place.
    Names taken = referencedNames(collection, Part::collection());
    taken.merge(variableNames(collection));
    addNames(taken, collection.defaults);
    taken.insert(referenced.begin(), referenced.end());
    taken.insert(shadowed.begin(), shadowed.end());
    pass.reserve(std::move(taken));
    pass.shadow(shadowed);
    pass.scrub(collection.defaults);
    pass.scrub(collection.items);
    Result result;
    result.collection = pass.moved();
    // Adds an entry for every environment, even an empty one, because the commit pairs results
    // with environments by index.
    for (APIEnvironment& environment : collection.environments)
        result.environments.push_back(scrub(environment));
    return result;
}

SecretScrubber::Names SecretScrubber::variableNames(const APICollection& collection)
{
    Names taken;
    const auto addVariables = [&](const std::vector<Variable>& variables) {
        for (const Variable& variable : variables)
            taken.insert(variable.name);
    };
    addVariables(collection.defaults.variables);
    for (const APIFolder* folder : collection.allFolders())
        addVariables(folder->defaults.variables);
    for (const APIRequest* request : collection.allRequests())
        addVariables(request->variables);
    for (const APIEnvironment& environment : collection.environments)
        addVariables(environment.variables);
    return taken;
}

// Leaves out the references of one part, so that a name used only there does not count as used
// elsewhere. Excluding a folder drops just its defaults; requests are excluded only by their own
// id, and environment values are always read.
SecretScrubber::Names SecretScrubber::referencedNames(const APICollection& collection, const Part& excluding)
{
    Names names;
    if (excluding.kind != Part::Kind::collection)
        addNames(names, collection.defaults);
    for (const APIFolder* folder : collection.allFolders()) {
        if (excluding.kind == Part::Kind::folder && folder->id == excluding.id)
            continue;
        addNames(names, folder->defaults);
    }
    for (const APIRequest* request : collection.allRequests()) {
        if (excluding.kind == Part::Kind::request && request->id == excluding.id)
            continue;
        addNames(names, *request);
    }
    for (const APIEnvironment& environment : collection.environments) {
        for (const Variable& variable : environment.variables)
            addNames(names, variable.value);
    }
    return names;
}

APIRequest SecretScrubber::maskedForHistory(const APIRequest& request, const Values& stored)
{
    return historyCopy(request, stored).request;
}

// Works on a copy and leaves the request unchanged. The second member of the result lists the
// values that were masked, without those shown as references to stored names.
SecretScrubber::HistoryCopy SecretScrubber::historyCopy(const APIRequest& request, const Values& stored)
{
    APIRequest copy = request;
    Pass pass(stored, {}, true);
    // All three fields are masked whatever the auth mode, unlike the scrub for saving, so a
    // credential left in an unused field does not reach the history either.
    for (std::string* field : { &copy.auth.token, &copy.auth.password, &copy.auth.value }) {
        if (isLiteral(*field))
            *field = pass.replacement(*field, {}, {});
    }
    pass.scrub(copy.headers);
    pass.scrubVariables(copy.variables);
    pass.scrubServerEnvironment(copy.mcp.env);
    pass.scrubURLPassword(copy.url);
    pass.scrubParams(copy.url, copy.params);
    return { std::move(copy), pass.masked() };
}

// The rewritten request must come from scrubbing the original, with rows in the same order. It is
// changed only if a value could not be stored, so it should be saved after this call, not before.
SecretScrubber::CommitReport SecretScrubber::commit(
    SecretStore& store, const std::string& scope, const Values& pairs, APIRequest& rewritten, const APIRequest& original)
{
    return commitPart(store, scope, pairs, rewritten, original);
}

SecretScrubber::CommitReport SecretScrubber::commit(SecretStore& store, const std::string& scope, const Values& pairs,
    RequestDefaults& rewritten, const RequestDefaults& original)
{
    return commitPart(store, scope, pairs, rewritten, original);
}

// Here the restore goes by variable name rather than by reference, as a scrubbed environment holds
// none.
SecretScrubber::CommitReport SecretScrubber::commit(SecretStore& store, const std::string& scope, const Values& pairs,
    APIEnvironment& rewritten, const APIEnvironment& original)
{
    return commitPart(store, scope, pairs, rewritten, original);
}

// Stores everything first, the collection's values under its own scope and each environment's
// under a scope derived from it, and only then restores what failed. A partial failure thus leaves
// stored values as references and brings back literals just where needed.
SecretScrubber::CommitReport SecretScrubber::commit(SecretStore& store, const std::string& collectionScope,
    const Result& result, APICollection& rewritten, const APICollection& original)
{
    CommitReport report;
    storeAll(store, collectionScope, result.collection, report);
    for (std::size_t index = 0; index < result.environments.size() && index < rewritten.environments.size(); ++index)
        storeAll(store, EnvironmentSecrets::scope(rewritten.environments, index, collectionScope),
            result.environments[index], report);
    if (report.succeeded())
        return report;
    const Names failedInCollection = report.failedNames(collectionScope);
    restore(rewritten.defaults, original.defaults, failedInCollection);
    restore(rewritten.items, original.items, failedInCollection);
    for (std::size_t index = 0; index < rewritten.environments.size() && index < original.environments.size(); ++index) {
        // Has to be derived exactly as for storing above, since failures are looked up by the
        // scope string recorded then.
        const std::string scope = EnvironmentSecrets::scope(rewritten.environments, index, collectionScope);
        restore(rewritten.environments[index], original.environments[index], report.failedNames(scope));
    }
    return report;
}

}  // namespace vellumbry
