#pragma once

#include "model/RawValue.h"
#include "model/Tree.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace vellumbry {

// How a request (or a folder's or collection's defaults) authenticates. Text fields the mode
// does not use keep whatever they hold and still count for equality.
struct Auth {
    enum class Mode { inherit, none, bearer, basic, apikey, digest, other };
    enum class Placement { header, query };

    Mode mode = Mode::inherit;
    std::string token;     // bearer
    std::string username;  // basic, digest
    std::string password;  // basic, digest
    std::string key;       // apikey: header or query item name
    std::string value;     // apikey
    Placement placement = Placement::header;
    // For mode other: the auth block exactly as read from a collection file, given back
    // unchanged when written; nothing is sent for it.
    std::optional<Tree> raw;

    // A new request's auth: taken from the enclosing folders and the collection.
    static Auth inherit();
    // What folder and collection defaults start with.
    static Auth none();
    static Auth bearer(std::string token);
    static Auth basic(std::string username, std::string password);
    static Auth apikey(std::string key, std::string value, Placement placement);

    // The kind named by the first "type" member of `raw`, when it is a scalar.
    std::optional<std::string> rawType() const;

    Tree toJSON() const;
    static Auth fromJSON(const Tree& json);  // throws DecodeError

    friend bool operator==(const Auth& a, const Auth& b);
    std::size_t hash() const;
};

// "inherit", "none", "bearer", "basic", "apikey", "digest", "other"
std::string_view rawValue(Auth::Mode mode);
// "Inherit", "No Auth", "Bearer Token", "Basic Auth", "API Key", "Digest Auth", "Other"
std::string_view label(Auth::Mode mode);
template <> struct EnumCases<Auth::Mode> {
    static constexpr std::array all { Auth::Mode::inherit, Auth::Mode::none, Auth::Mode::bearer, Auth::Mode::basic,
        Auth::Mode::apikey, Auth::Mode::digest, Auth::Mode::other };
};

std::string_view rawValue(Auth::Placement placement);  // "header", "query"
template <> struct EnumCases<Auth::Placement> {
    static constexpr std::array all { Auth::Placement::header, Auth::Placement::query };
};

}  // namespace vellumbry

template <> struct std::hash<vellumbry::Auth> {
    std::size_t operator()(const vellumbry::Auth& value) const { return value.hash(); }
};
