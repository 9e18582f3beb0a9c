/*
 * Brings host entries as typed into one normal form, matches servers against them, and converts a
 * certificate's description to and from a tree. Matching normalises a pattern, splits it into host
 * and port and compares the two in turn. Choosing a certificate scores each pattern that matches
 * and keeps the highest. Patterns in a certificate should already be normalised, because scoring
 * takes them as they stand while matching normalises them again.
 */
#include "transport/ClientCertificate.h"

#include "base/ASCIIText.h"
#include "model/DecodeError.h"
#include "transport/TextCoding.h"

#include <algorithm>
#include <charconv>
#include <functional>

namespace vellumbry {

namespace {

std::string_view trimmed(std::string_view text)
{
    return trimmedASCII(text, " \t\n\r\v\f");
}

// A decimal port from 1 to 65535; a leading sign is allowed and leading zeros vanish.
std::optional<int> portNumber(std::string_view text)
{
    // The sign is taken off by hand because std::from_chars accepts no plus. The digit check that
    // follows then refuses a second sign, as in "+-5".
    bool negative = false;
    if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    long long value = 0;
    const auto [rest, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Too many digits for a long long make std::from_chars report an error, so a huge port is
    // refused and doesn't wrap round.
    if (error != std::errc {} || rest != text.data() + text.size() || negative || value < 1 || value > 65535)
        return std::nullopt;
    return static_cast<int>(value);
}

// Takes no upper-case letters, because normalize lowers the text before it checks.
bool isNameCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '_';
}

}  // namespace

// Covers the same fields as the defaulted equality, so equal certificates hash alike. Multiplying
// by 31 at each host makes their order count, as it does in equality.
std::size_t ClientCertificate::hash() const
{
    std::size_t value = id.hash();
    const std::hash<std::string> text;
    for (const auto& host : hosts)
        value = value * 31 + text(host);
    value = value * 31 + text(name) + text(fileName) + (enabled ? 1 : 0);
    if (expires)
        value = value * 31 + std::hash<long long> {}(static_cast<long long>(expires->time_since_epoch().count()));
    return value;
}

ClientCertificate::HostList ClientCertificate::hostPatterns(std::string_view text)
{
    HostList list;
    std::size_t start = 0;
    // After the last piece, start lies one past the end, which stops the loop. The text "a, b"
    // gives the pieces "a", "" and "b", and the empty one between comma and space is skipped.
    while (start <= text.size()) {
        const auto end = std::min(text.find_first_of(", \n", start), text.size());
        const auto piece = text.substr(start, end - start);
        start = end + 1;
        if (piece.empty())
            continue;
        const auto pattern = HostPattern::normalize(piece);
        if (!pattern) {
            list.refused.emplace_back(piece);
            continue;
        }
        if (std::find(list.valid.begin(), list.valid.end(), *pattern) == list.valid.end())
            list.valid.push_back(*pattern);
    }
    return list;
}

Tree ClientCertificate::toTree() const
{
    Tree::Array hostTrees;
    for (const auto& host : hosts)
        hostTrees.push_back(Tree::string(host));
    std::optional<Tree> expiry;
    if (expires)
        expiry = Tree::number(Tree::numberText(textcoding::secondsSinceReferenceDate(*expires)));
    return Tree::objectCompacting({
        { "id", Tree::string(id.text()) },
        { "hosts", Tree::array(std::move(hostTrees)) },
        { "name", Tree::string(name) },
        { "expires", std::move(expiry) },
        { "fileName", Tree::string(fileName) },
        { "enabled", Tree::boolean(enabled) },
    });
}

ClientCertificate ClientCertificate::fromTree(const Tree& tree)
{
    using namespace textcoding;
    ClientCertificate certificate;
    const auto idText = stringValue(member(tree, "id"), "id");
    const auto id = UUID::parse(idText);
    if (!id)
        throw DecodeError("The key “id” must hold a UUID.");
    certificate.id = *id;
    const auto* hostArray = member(tree, "hosts").arrayValue();
    if (hostArray == nullptr)
        throw DecodeError("The key “hosts” must be a list.");
    for (const auto& host : *hostArray)
        certificate.hosts.push_back(stringValue(host, "hosts"));
    certificate.name = stringValue(member(tree, "name"), "name");
    // The one key read as optional; without it the certificate has no expiry.
    if (const auto* expires = optionalMember(tree, "expires"))
        certificate.expires = fromSecondsSinceReferenceDate(numberValue(*expires, "expires"));
    certificate.fileName = stringValue(member(tree, "fileName"), "fileName");
    certificate.enabled = boolValue(member(tree, "enabled"), "enabled");
    return certificate;
}

namespace HostPattern {

std::pair<std::string, std::optional<std::string>> split(std::string_view pattern)
{
    if (pattern.starts_with('[')) {
        const auto close = pattern.find(']');
        if (close == std::string_view::npos)
            return { std::string(pattern), std::nullopt };
        const auto rest = pattern.substr(close + 1);
        if (rest.starts_with(':'))
            return { std::string(pattern.substr(0, close + 1)), std::string(rest.substr(1)) };
        return { std::string(pattern.substr(0, close + 1)), std::nullopt };
    }
    const auto colon = pattern.find(':');
    // More than one colon means an IPv6 address without brackets, such as "::1", which has no port
    // to split off.
    if (colon == std::string_view::npos || pattern.find(':', colon + 1) != std::string_view::npos)
        return { std::string(pattern), std::nullopt };
    return { std::string(pattern.substr(0, colon)), std::string(pattern.substr(colon + 1)) };
}

std::optional<std::string> normalize(std::string_view entry)
{
    std::string text = asciiLowercased(trimmed(entry));
    if (const auto scheme = text.find("://"); scheme != std::string::npos)
        text.erase(0, scheme + 3);
    if (const auto cut = text.find_first_of("/?#"); cut != std::string::npos)
        text.erase(cut);
    if (const auto at = text.rfind('@'); at != std::string::npos)
        text.erase(0, at + 1);
    auto [host, port] = split(text);
    if (!host.empty() && host.back() == '.')
        host.pop_back();
    // A wildcard with no name after it would cover every host, so it is refused.
    if (host.empty() || host == "*" || host == "*.")
        return std::nullopt;

    // A wildcard may stand only at the front: "*.example.com" is checked as "example.com", while
    // "api.*.com" still holds a star and is refused.
    const std::string_view checked = std::string_view(host).starts_with("*.") ? std::string_view(host).substr(2) : host;
    const bool bracketed = checked.size() >= 2 && checked.front() == '[' && checked.back() == ']';
    if (!bracketed) {
        if (checked.empty() || checked.find('*') != std::string_view::npos)
            return std::nullopt;
        if (!std::all_of(checked.begin(), checked.end(), isNameCharacter))
            return std::nullopt;
    }
    if (!port)
        return host;
    const auto number = portNumber(*port);
    if (!number)
        return std::nullopt;
    return host + ":" + std::to_string(*number);
}

bool matches(std::string_view pattern, std::string_view host, std::optional<int> port)
{
    const auto normalized = normalize(pattern);
    if (!normalized)
        return false;
    const auto [patternHost, patternPort] = split(*normalized);

    std::string server = asciiLowercased(host);
    if (!server.empty() && server.back() == '.')
        server.pop_back();
    // A server's IPv6 address may come without brackets, but patterns keep theirs, so "::1"
    // becomes "[::1]" before the comparison.
    if (server.find(':') != std::string::npos && !server.starts_with('['))
        server = "[" + server + "]";

    if (patternPort) {
        // normalize let through only ports from 1 to 65535, so this conversion can't throw.
        const int wanted = std::stoi(*patternPort);
        if (port ? *port != wanted : wanted != 443)
            return false;
    }
    if (patternHost.starts_with("*.")) {
        // The ending keeps its dot: ".example.com" fits "api.example.com" but neither
        // "badexample.com" nor the bare "example.com".
        const std::string_view ending = std::string_view(patternHost).substr(1);
        return server.size() > ending.size() && std::string_view(server).ends_with(ending);
    }
    return server == patternHost;
}

int specificity(std::string_view pattern)
{
    const auto [host, port] = split(pattern);
    // The 10000 keeps exact hosts ahead of wildcards, since a DNS name is far too short to make
    // that up. Length counts double so that the single point for a port decides only between hosts
    // of equal length: "api.example.com" scores 10030, with a port 10031, and "*.example.com" 26.
    int score = host.starts_with("*.") ? 0 : 10000;
    score += 2 * static_cast<int>(host.size());
    if (port)
        score += 1;
    return score;
}

std::optional<ClientCertificate> bestCertificate(
    std::string_view host, std::optional<int> port, const std::vector<ClientCertificate>& certificates)
{
    const ClientCertificate* best = nullptr;
    int bestScore = 0;
    for (const auto& certificate : certificates) {
        if (!certificate.enabled)
            continue;
        for (const auto& pattern : certificate.hosts) {
            if (!matches(pattern, host, port))
                continue;
            const int score = specificity(pattern);
            // The comparison must stay strict, or a later certificate would win a tie.
            if (best == nullptr || score > bestScore) {
                best = &certificate;
                bestScore = score;
            }
        }
    }
    if (best == nullptr)
        return std::nullopt;
    return *best;
}

}  // namespace HostPattern

}  // namespace vellumbry
