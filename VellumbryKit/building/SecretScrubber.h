#pragma once

#include "building/SecretStore.h"
#include "model/APICollection.h"
#include "model/APIEnvironment.h"
#include "model/APIRequest.h"
#include "model/RequestDefaults.h"

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// Moves literal credentials out of what is about to be written to a collection file: each is
// replaced by a {{name}} reference (an environment's secret variable is emptied instead) and the
// name → value pairs are returned for the secret store. In masking mode the same rules write
// "•••" instead, for the copy of a request the history keeps. Pure functions of values; the
// store is touched only by commit().
struct SecretScrubber {
    using Values = std::map<std::string, std::string>;
    using Names = std::set<std::string>;

    // The part of a collection being saved, whose own references don't count as used elsewhere.
    struct Part {
        enum class Kind { request, folder, collection };
        Kind kind = Kind::collection;
        std::string id;  // of the request or folder

        static Part request(std::string id) { return { Kind::request, std::move(id) }; }
        static Part folder(std::string id) { return { Kind::folder, std::move(id) }; }
        static Part collection() { return { Kind::collection, {} }; }

        friend bool operator==(const Part&, const Part&) = default;
        std::size_t hash() const;
    };

    // What a whole-collection pass moves: the collection scope's pairs and one dictionary per
    // environment, in the collection's order.
    struct Result {
        Values collection;
        std::vector<Values> environments;

        bool isEmpty() const;
        std::size_t movedCount() const;
        friend bool operator==(const Result&, const Result&) = default;
    };

    // The state of one pass: the rules name values against `existing` and `moved`.
    class Pass {
    public:
        Pass(Values existing, std::map<std::string, std::string> keptNames, bool masking);

        const Values& moved() const { return moved_; }
        bool masking() const { return masking_; }
        // In masking mode, the literals that became the mask, in the order met.
        const std::vector<std::string>& masked() const { return masked_; }
        // The name for a literal value found at `location`, adding the pair to `moved` when it is new.
        std::string name(const std::string& value, std::string_view base, const std::string& location);
        // "{{name}}", or the mask when masking.
        std::string replacement(const std::string& value, std::string_view base, const std::string& location);

        void scrub(Auth& auth);
        void scrub(std::vector<KeyValue>& headers);
        void scrubVariables(std::vector<Variable>& variables);
        void scrubServerEnvironment(std::vector<KeyValue>& rows);
        // The URL's query and the parameter rows, which show the same query.
        void scrubParams(std::string& url, std::vector<Param>& params);
        // The password of the URL's user part ("https://user:password@host/").
        void scrubURLPassword(std::string& url);
        void scrub(APIRequest& request);
        void scrub(RequestDefaults& defaults);
        void scrub(std::vector<CollectionItem>& items);
        // Names that a new name must not be, though nothing is stored under them.
        void reserve(Names names) { reserved_ = std::move(names); }
        // Names no value is given, not even one the store holds under that name.
        void shadow(Names names) { shadowed_ = std::move(names); }

    private:
        Values existing_;
        Values moved_;
        std::map<std::string, std::string> keptNames_;  // location key → name
        bool masking_;
        Names reserved_;
        Names shadowed_;
        std::vector<std::string> masked_;
    };

    // The result of storing a pass's pairs: which were stored and which the store refused.
    struct CommitReport {
        struct Failure {
            std::string scope;
            std::string name;
            std::string message;  // the store's sentence for the user
            friend bool operator==(const Failure&, const Failure&) = default;
        };
        std::vector<std::string> stored;
        std::vector<Failure> failed;

        bool succeeded() const { return failed.empty(); }
        Names failedNames(const std::string& scope) const;
    };

    static constexpr std::array<std::string_view, 10> secretFragments { "token", "secret", "password", "passwd",
        "apikey", "accesskey", "privatekey", "credential", "sessionid", "bearer" };
    static constexpr std::array<std::string_view, 11> credentialHeaders { "authorization", "proxy-authorization",
        "x-api-key", "api-key", "apikey", "x-auth-token", "x-access-token", "cookie", "x-csrf-token", "x-api-token",
        "x-apikey" };
    static constexpr std::array<std::string_view, 3> authSchemes { "Bearer ", "Basic ", "Token " };
    static constexpr std::array<std::string_view, 4> secretQueryNames { "key", "sig", "signature", "code" };
    static constexpr std::string_view mask = "\u2022\u2022\u2022";

    static bool looksSecret(std::string_view name);
    // A query or path parameter that carries a secret: a secret-looking name, or one of
    // secretQueryNames (compared lower-cased).
    static bool isSecretQueryName(std::string_view name);
    // Not blank, and no reference in it.
    static bool isLiteral(std::string_view value);
    static bool isCredentialHeader(std::string_view name);
    // The one rule for headers that carry a secret, wherever one is looked for: a request header
    // whose literal value is moved to the secret store or masked in the history, a header that
    // stays behind on a redirect to another origin, a response header the history masks. The
    // credential headers, cookies set by the server, challenges and secret-looking names.
    static bool isSecretHeader(std::string_view name);
    static std::string camelCaseName(std::string_view name);
    // A value no question or notice shows, whatever row it stands in: a literal under the name of
    // a secret header, of a secret query parameter, or under a secret-looking name.
    static bool isSecretValue(std::string_view name, std::string_view value);

    // `shadowed`: names a layer above the stored secrets gives a value (variableNames, values
    // scripts set), which a moved literal never takes, not even where the store holds its value.
    static Values scrub(APIRequest& request, const Values& existing, const std::optional<APIRequest>& baseline,
        const Names& referenced, const Names& shadowed = {});
    static Values scrub(RequestDefaults& defaults, const Values& existing,
        const std::optional<RequestDefaults>& baseline, const Names& referenced, const Names& shadowed = {});
    static Values scrub(APIEnvironment& environment);
    // `referenced` and `shadowed`, for a collection imported into another: what that other one
    // refers to and gives a value above the stored secrets, which a moved literal never takes.
    static Result scrub(
        APICollection& collection, const Values& existing, const Names& referenced = {}, const Names& shadowed = {});
    static Names referencedNames(const APICollection& collection, const Part& excluding);
    // Every variable's name in every scope a request resolves: the collection's, the folders',
    // the requests' and the environments'. A variable is a layer above the stored secrets: a
    // reference under its name sends the variable's value.
    static Names variableNames(const APICollection& collection);
    // `stored` are the keyring's values the send took, by name: a literal equal to one of them is
    // written as its {{name}}, every other secret literal as the mask.
    static APIRequest maskedForHistory(const APIRequest& request, const Values& stored = {});
    // The masked copy, with the literals the mask replaced: the history masks them wherever else
    // they come back, in the response above all.
    struct HistoryCopy {
        APIRequest request;
        std::vector<std::string> maskedLiterals;
    };
    static HistoryCopy historyCopy(const APIRequest& request, const Values& stored = {});

    // Stores the pairs in the scope, one by one. A pair the store refuses is reported, never
    // dropped: its place in `rewritten` gets the literal back from `original`, so the file keeps
    // the value rather than a reference to nothing.
    static CommitReport commit(SecretStore& store, const std::string& scope, const Values& pairs,
        APIRequest& rewritten, const APIRequest& original);
    static CommitReport commit(SecretStore& store, const std::string& scope, const Values& pairs,
        RequestDefaults& rewritten, const RequestDefaults& original);
    static CommitReport commit(SecretStore& store, const std::string& scope, const Values& pairs,
        APIEnvironment& rewritten, const APIEnvironment& original);
    // The collection's pairs go to `collectionScope`, each environment's to its environment scope.
    static CommitReport commit(SecretStore& store, const std::string& collectionScope, const Result& result,
        APICollection& rewritten, const APICollection& original);
};

}  // namespace vellumbry
