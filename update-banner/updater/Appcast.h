#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <cstddef>
#include <optional>
#include <stdexcept>
#include <vector>

namespace vellumbry::app {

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
//       </item>
//     </channel>
//   </rss>
//
// Links are kept only when they are https; an item without a version or without an https
// release page is left out. Nothing in the feed is ever run or downloaded.
namespace Appcast {

inline constexpr const char* namespaceURI = "https://wendlequay.com/xml/appcast";
// The most a feed may hold; the download stops there.
inline constexpr std::size_t maxSize = 1024 * 1024;

// Throws AppcastError when the document is not a well-formed RSS feed.
std::vector<AppcastItem> read(const QByteArray& document);

// The item to offer: the newest that is newer than the running version and, when given, than
// the version the user skipped. None when there is nothing newer.
std::optional<AppcastItem> newestUpdate(
    const std::vector<AppcastItem>& items, const QString& currentVersion, const std::optional<QString>& skippedVersion);

} // namespace Appcast

} // namespace vellumbry::app
