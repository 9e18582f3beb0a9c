#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellumbry::app {

// The archive of a release's install tree, as the feed describes it.
struct AppcastArchive {
    QUrl url; // https
    std::uint64_t length = 0; // bytes
    QByteArray sha256; // 32 bytes
    QByteArray ed25519; // 64 bytes: the signature of the whole archive

    friend bool operator==(const AppcastArchive&, const AppcastArchive&) = default;
};

// One release in the update feed.
struct AppcastItem {
    QString version; // what versions are compared by
    QString displayVersion; // what the user reads; the version when the feed gives none
    QUrl releasePage; // https; where installing takes the user
    std::optional<QString> description; // the release notes
    std::optional<QString> descriptionFormat; // "html" (the default) or "plain-text"
    std::optional<QUrl> releaseNotesLink; // https
    std::optional<QUrl> fullReleaseNotesLink; // https
    bool critical = false;
    bool informationOnly = false;
    std::optional<AppcastArchive> archive; // none: installing is the release page

    friend bool operator==(const AppcastItem&, const AppcastItem&) = default;
};

// The update feed could not be read; what() is the sentence shown to the user.
class AppcastError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The update feed: an RSS 2.0 document whose items are releases. Besides an item's <link>
// (the release page) and <description> (the notes), elements of the namespace below carry
// what RSS has no word for:
//
//   <rss version="2.0" xmlns:appcast="https://wendlequay.com/xml/appcast">
//     <channel>
//       <item>
//         <title>Vellumbry 1.2</title>
//         <link>https://wendlequay.com/vellumbry/1.2</link>
//         <description appcast:format="html">…</description>
//         <appcast:version>1.2</appcast:version>
//         <appcast:displayVersion>1.2</appcast:displayVersion>            optional
//         <appcast:releaseNotesLink>https://…</appcast:releaseNotesLink>  optional
//         <appcast:fullReleaseNotesLink>https://…</appcast:fullReleaseNotesLink>  optional
//         <appcast:critical/>                                              optional
//         <appcast:informationOnly/>                                       optional
//         <appcast:archive url="https://…/vellumbry-1.2.tar.gz" length="…"    optional
//                          sha256="<64 hex digits>" ed25519="<Base64>"/>
//       </item>
//     </channel>
//   </rss>
//
// Links are kept only when they are https; an item without a version or without an https
// release page is left out. An archive (a .tar.gz of the install tree, `make dist`) is kept only
// with an https address, a length up to maxArchiveSize, a SHA-256 and an Ed25519 signature
// (`scripts/sign-update.sh`); it is downloaded only when the user installs, and used only when
// it is the one described and signed with the build's key.
namespace Appcast {

inline constexpr const char* namespaceURI = "https://wendlequay.com/xml/appcast";
// The most a feed may hold; the download stops there.
inline constexpr std::size_t maxSize = 1024 * 1024;
// The largest archive an update may have: what the HTTP client takes of one response.
inline constexpr std::uint64_t maxArchiveSize = std::uint64_t { 256 } * 1024 * 1024;

// Throws AppcastError when the document is not a well-formed RSS feed.
std::vector<AppcastItem> read(const QByteArray& document);

// The item to offer: the newest that is newer than the running version and, when given, than
// the version the user skipped. None when there is nothing newer.
std::optional<AppcastItem> newestUpdate(
    const std::vector<AppcastItem>& items, const QString& currentVersion, const std::optional<QString>& skippedVersion);

} // namespace Appcast

} // namespace vellumbry::app
