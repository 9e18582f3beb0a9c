#pragma once

#include "building/Header.h"

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace vellumbry {

// Credentials answered to a Digest challenge from the request's own origin.
struct DigestCredentials {
    std::string user;
    std::string password;

    friend bool operator==(const DigestCredentials&, const DigestCredentials&) = default;
};

// One part of a multipart body as the builder wrote it. The copies of a request write parts from
// these, since the body's bytes name a file part's file by its last component only.
struct PreparedPart {
    std::string name;
    std::string value; // a text part's content, a file sent as text included
    std::optional<std::string> path; // a file part: the absolute path of the file sent
    std::optional<std::string> fileName; // a file part: the name announced
    std::optional<std::string> contentType; // the part's own Content-Type, when it has one

    friend bool operator==(const PreparedPart&, const PreparedPart&) = default;
};

// A request ready to send: every reference resolved, every default applied. The HTTP client
// and the WebSocket connection send exactly this; nothing here is looked at again by the builder.
struct PreparedRequest {
    std::string method;
    // The final absolute URL (http, https, ws or wss), query included, percent-encoded.
    std::string url;
    // In sending order; a name may repeat.
    std::vector<Header> headers;
    // Absent when the request has no body.
    std::optional<std::string> body;
    // The parts of a multipart body made from the request's fields, in order; empty for any
    // other body.
    std::vector<PreparedPart> multipartParts;
    // The file a body taken from a file was read from, so that a copy of the request sends that
    // file: its absolute path, and whether its line breaks were left out of the body.
    struct BodyFile {
        std::string path;
        bool stripsLineBreaks = false;

        friend bool operator==(const BodyFile&, const BodyFile&) = default;
    };
    std::optional<BodyFile> bodyFile;
    // Seconds.
    double timeout = 60;
    bool followRedirects = true;
    int maxRedirects = 5;
    std::optional<DigestCredentials> digest;
    // The most body bytes (decoded) to take from a response: past it URLError dataLengthExceedsMaximum
    // ends the exchange at once, so a reader of outside documents never holds more than it accepts.
    // The client's response limit holds too; the smaller ends the exchange, this one when equal.
    std::optional<std::size_t> maxBodySize;
    // Names of references that nothing resolved, each once, in order of first appearance.
    std::vector<std::string> unresolved;
    // Lower-cased names of headers that carry a credential their names don't announce: the ones
    // the auth added (an API key under any name) and the ones holding a value from the keyring.
    std::set<std::string> secretHeaderNames;

    // The value of the last header with this name (ignoring case), or none.
    std::optional<std::string> header(std::string_view name) const;
    // Whether a header of this name carries a secret: one the secret-header rule names, or one
    // the build marked. Such headers go only to the request's own origin.
    bool isSecretHeader(std::string_view name) const;
    // What the secret headers carried, each without its auth scheme ("Basic dXNlcjpwdw" gives
    // "dXNlcjpwdw"): the exact forms in which a server may echo a credential back.
    std::vector<std::string> sentCredentials() const;
};

}  // namespace vellumbry
