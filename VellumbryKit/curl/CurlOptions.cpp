/*
 * Tells the command reader which options are followed by a value and which long name stands for a
 * short letter. The value lists are sorted constant arrays searched by bisection, and the build
 * itself checks their order. The letter table is separate and much shorter: it holds flags as well
 * as value options, so a letter can take a value and still have no long name here.
 */
#include "curl/CurlOptions.h"

#include <algorithm>
#include <array>
#include <utility>

namespace vellumbry::Curl {

namespace {

using namespace std::string_view_literals;

// Kept in byte order, where "-" sorts before digits and digits before letters: "--tls-max" comes
// before "--tls13-ciphers". A value option missing here is read as a flag, and its value is then
// taken for the next word of the command, perhaps the URL.
constexpr std::array longOptions = {
    "--abstract-unix-socket"sv, "--alt-svc"sv, "--aws-sigv4"sv, "--cacert"sv, "--capath"sv, "--cert"sv,
    "--cert-type"sv, "--ciphers"sv, "--config"sv, "--connect-timeout"sv, "--connect-to"sv, "--continue-at"sv,
    "--cookie"sv, "--cookie-jar"sv, "--create-file-mode"sv, "--crlfile"sv, "--curves"sv, "--data"sv,
    "--data-ascii"sv, "--data-binary"sv, "--data-raw"sv, "--data-urlencode"sv, "--delegation"sv,
    "--dns-interface"sv, "--dns-ipv4-addr"sv, "--dns-ipv6-addr"sv, "--dns-servers"sv, "--doh-url"sv,
    "--dump-header"sv, "--egd-file"sv, "--engine"sv, "--etag-compare"sv, "--etag-save"sv, "--expect100-timeout"sv,
    "--form"sv, "--form-string"sv, "--ftp-account"sv, "--ftp-alternative-to-user"sv, "--ftp-method"sv,
    "--ftp-port"sv, "--ftp-ssl-ccc-mode"sv, "--happy-eyeballs-timeout-ms"sv, "--header"sv, "--help"sv,
    "--hostpubmd5"sv, "--hostpubsha256"sv, "--hsts"sv, "--interface"sv, "--json"sv, "--keepalive-time"sv,
    "--key"sv, "--key-type"sv, "--krb"sv, "--libcurl"sv, "--limit-rate"sv, "--local-port"sv, "--login-options"sv,
    "--mail-auth"sv, "--mail-from"sv, "--mail-rcpt"sv, "--max-filesize"sv, "--max-redirs"sv, "--max-time"sv,
    "--netrc-file"sv, "--noproxy"sv, "--oauth2-bearer"sv, "--output"sv, "--output-dir"sv, "--parallel-max"sv,
    "--pass"sv, "--pinnedpubkey"sv, "--preproxy"sv, "--proto"sv, "--proto-default"sv, "--proto-redir"sv,
    "--proxy"sv, "--proxy-cacert"sv, "--proxy-capath"sv, "--proxy-cert"sv, "--proxy-cert-type"sv,
    "--proxy-ciphers"sv, "--proxy-crlfile"sv, "--proxy-header"sv, "--proxy-key"sv, "--proxy-key-type"sv,
    "--proxy-pass"sv, "--proxy-pinnedpubkey"sv, "--proxy-service-name"sv, "--proxy-tls13-ciphers"sv,
    "--proxy-tlsauthtype"sv, "--proxy-tlspassword"sv, "--proxy-tlsuser"sv, "--proxy-user"sv, "--pubkey"sv,
    "--quote"sv, "--random-file"sv, "--range"sv, "--rate"sv, "--referer"sv, "--request"sv, "--request-target"sv,
    "--resolve"sv, "--retry"sv, "--retry-delay"sv, "--retry-max-time"sv, "--sasl-authzid"sv, "--service-name"sv,
    "--socks4"sv, "--socks4a"sv, "--socks5"sv, "--socks5-gssapi-service"sv, "--socks5-hostname"sv,
    "--speed-limit"sv, "--speed-time"sv, "--stderr"sv, "--telnet-option"sv, "--tftp-blksize"sv, "--time-cond"sv,
    "--tls-max"sv, "--tls13-ciphers"sv, "--tlsauthtype"sv, "--tlspassword"sv, "--tlsuser"sv, "--trace"sv,
    "--trace-ascii"sv, "--unix-socket"sv, "--upload-file"sv, "--url"sv, "--url-query"sv, "--user"sv,
    "--user-agent"sv, "--variable"sv, "--write-out"sv,
};

// -h takes a help category in curl 7.88 and so consumes the next word as well.
constexpr std::array shortOptions = { 'A', 'C', 'D', 'E', 'F', 'H', 'K', 'P', 'Q', 'T', 'U', 'X', 'Y', 'b', 'c',
    'd', 'e', 'h', 'm', 'o', 'r', 't', 'u', 'w', 'x', 'y', 'z' };

// Scanned from front to back, so the order is free. The written size has to match the entries: a
// larger one would add pairs with a null letter and no name.
constexpr std::array<std::pair<char, std::string_view>, 14> shortToLong = { {
    { 'A', "--user-agent" },
    { 'F', "--form" },
    { 'G', "--get" },
    { 'H', "--header" },
    { 'I', "--head" },
    { 'L', "--location" },
    { 'T', "--upload-file" },
    { 'X', "--request" },
    { 'b', "--cookie" },
    { 'd', "--data" },
    { 'e', "--referer" },
    { 'g', "--globoff" },
    { 'r', "--range" },
    { 'u', "--user" },
} };

// std::binary_search needs sorted input, so an entry put in the wrong place stops the build
// instead of making some lookups miss.
static_assert(std::is_sorted(longOptions.begin(), longOptions.end()));
// In ASCII the capitals come before the small letters, so 'z' sorts after 'A' and 'Y' before 'b'.
static_assert(std::is_sorted(shortOptions.begin(), shortOptions.end()));

}  // namespace

// The spans point at constants that live as long as the program, so callers may keep them.
std::span<const std::string_view> longValueOptions() { return longOptions; }
std::span<const char> shortValueOptions() { return shortOptions; }

// Compares the whole name with its dashes: "--data" matches, "data" and "--data=x" do not. A
// caller has to cut off "=value" first.
bool takesValue(std::string_view longName)
{
    return std::binary_search(longOptions.begin(), longOptions.end(), longName);
}

bool takesValue(char shortLetter)
{
    return std::binary_search(shortOptions.begin(), shortOptions.end(), shortLetter);
}

// 'd' gives "--data", while 's' is not in the table and gives "-s". Callers that compare names
// must therefore expect the dash form for such letters.
std::string longName(char shortLetter)
{
    for (const auto& [letter, name] : shortToLong) {
        if (letter == shortLetter)
            return std::string(name);
    }
    return std::string { '-', shortLetter };
}

}  // namespace vellumbry::Curl
