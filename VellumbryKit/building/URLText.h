#pragma once

#include "model/RequestRows.h"

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vellumbry {

// Text operations on URLs as the user types them: {{name}} references pass through as
// ordinary characters. Everything here is a pure function.
struct URLText {
    struct QueryItem {
        std::string name;
        std::string value;

        friend bool operator==(const QueryItem&, const QueryItem&) = default;
    };
    using Pairs = std::vector<std::pair<std::string, std::string>>;

    // The parts of a URL reference (RFC 3986, section 4.1), as written.
    struct Components {
        std::optional<std::string> scheme;
        std::optional<std::string> host;  // present when there is an authority, may be empty
        std::optional<std::string> query;
        std::optional<std::string> fragment;
    };

    // Percent-encoding with the RFC 3986 unreserved set.
    static std::string percentEncoded(std::string_view text);
    // Unreserved and the space kept, then every space written as "+".
    static std::string formEncoded(std::string_view text);
    static std::string formBody(const Pairs& pairs);
    // Unreserved and "!$&'()*+,;=:@%" kept.
    static std::string encodePathValue(std::string_view text);

    static std::vector<QueryItem> queryItems(std::string_view query);
    static std::vector<QueryItem> queryItemsInURL(std::string_view url);
    static std::vector<QueryItem> rawQueryItemsInURL(std::string_view url);

    static std::string appendingQuery(const Pairs& pairs, std::string_view url);
    static std::string replacingPathParam(std::string_view name, std::string_view encodedValue, std::string_view url);
    // The absolute URL with a non-empty host, or none.
    static std::optional<std::string> makeURL(std::string_view text, bool encode, bool webSocket);
    static std::vector<std::string> pathParams(std::string_view url);

    // The query rows matched by position to the URL's query items, as written but for the escapes
    // of queryRowText, which read as their characters; rows left without an item are dropped, items
    // left without a row become new rows at the end.
    static std::vector<Param> params(std::string_view url, const std::vector<Param>& merging);
    // The URL with its query rebuilt from the enabled, named query rows, each written with
    // queryRowText.
    static std::string replacingQuery(std::string_view url, const std::vector<Param>& params);
    // A row's name or value as it goes into the URL text: as typed, but for the characters that
    // would change the URL's structure there or what a server reads: "#" and "&", "=" in a name,
    // "+" (which servers read as a space), and a "%" that starts no escape, each percent-encoded.
    // A row then reads back from the URL text as it was typed.
    static std::string queryRowText(std::string_view text, bool name);
    // A variable's value where it fills a query row's name or value: written as the row would be
    // (queryRowText), and its white space and control characters percent-encoded, so the value
    // neither splits the query, ends it, nor loses an end to the URL's trimming.
    static std::string queryReferenceText(std::string_view value, bool name);
    // The text as makeURL writes what it encodes: every character outside the whole-URL set, and
    // every "%" that starts no escape, percent-encoded.
    static std::string wholeURLEncoded(std::string_view text);
    // The other way: "%23", "%26", "%2B", "%3D" in a name, and a "%25" that is followed by no
    // escape read as their characters, and a "+" as the space servers read it; everything else
    // stays as written.
    static std::string queryRowFromText(std::string_view text, bool name);
    // The rows after an edit of the URL field: query rows follow the query (when either text
    // has one), path rows follow the :name segments, keeping the rows of names that stay.
    static std::vector<Param> syncParams(std::string_view url, std::string_view previous, const std::vector<Param>& params);

    // None when the text is not a URL reference: characters outside the whole-URL set,
    // a "%" without two hexadecimal digits, brackets outside the host, a bad port.
    static std::optional<Components> parse(std::string_view text);
    // Percent-decoding; none for a "%" without two hexadecimal digits or bytes that aren't UTF-8.
    static std::optional<std::string> percentDecoded(std::string_view text);
    // A name or value of a query as it reads: "+" is a space, escapes decoded; the text as
    // written when it does not decode.
    static std::string decodedQueryPart(std::string_view part);

    // The URL text with the value of each "name=value" piece of its query (after the first "?",
    // before a "#") that `replacement` gives a text for replaced by that text; the rest of the
    // text stays as written. Names and values go to `replacement` as written.
    using QueryValueReplacement
        = std::function<std::optional<std::string>(std::string_view name, std::string_view value)>;
    static std::string replacingQueryValues(std::string_view url, const QueryValueReplacement& replacement);

    // Where the password of the URL's user part stands ("scheme://user:password@host…"), as
    // written, escapes and references included; none without a "user:" before the host.
    struct Span {
        std::size_t start = 0;
        std::size_t length = 0;
    };
    static std::optional<Span> passwordSpan(std::string_view url);
};

}  // namespace vellumbry
