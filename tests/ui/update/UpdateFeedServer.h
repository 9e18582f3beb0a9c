#pragma once

#include "UpdateArchiveSupport.h"

#include "support/TestCertificates.h"
#include "support/TestHTTPServer.h"

#include <QString>
#include <QUrl>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

namespace vellumbry::app::testing {

// An update feed on a local TLS server offering one release with its archive, as the test sets
// them: the archive's bytes and what the feed says of them (length, SHA-256, signature), and
// how the download goes (whole, cut short, held back halfway until the test lets it go on).
class UpdateFeedServer {
public:
    enum class Delivery { whole, cutShort, heldHalfway };

    struct Release {
        std::string version = "1.2";
        std::string archive; // what the server sends
        ArchiveCheck::Expected described; // what the feed says of it
        Delivery delivery = Delivery::whole;
        int status = 200;
    };

    UpdateFeedServer()
        : server_([this](vellumbry::testing::TestHTTPServer::Exchange& exchange) { answer(exchange); },
            vellumbry::testing::TestHTTPServer::TLS { identity_.certificatePEM(), identity_.keyPEM() })
    {
    }
    ~UpdateFeedServer() { letGoOn(); }

    // The archive, described as it is and signed with the key.
    static Release releaseOf(std::string archive, const SigningKey& key)
    {
        Release release;
        release.described = { archive.size(), ArchiveCheck::sha256(archive), key.sign(archive) };
        release.archive = std::move(archive);
        return release;
    }

    void offer(Release release)
    {
        const std::lock_guard lock(mutex_);
        release_ = std::move(release);
        heldBack_ = false;
        letGo_ = false;
    }
    // The next read of the feed waits, until letGoOn(), for its answer: a test sees the app
    // before and after the feed came.
    void holdTheFeed()
    {
        const std::lock_guard lock(mutex_);
        holdFeed_ = true;
        letGo_ = false;
    }
    QUrl feedURL() const { return QUrl(QString::fromStdString(server_.url("/appcast.xml"))); }
    QString archiveURL() const { return QString::fromStdString(server_.url("/vellumbry-update.tar.gz")); }
    QString feed() const
    {
        const std::lock_guard lock(mutex_);
        return feedLocked();
    }
    // Whether a download stands held halfway, or a read of the feed held before its answer.
    bool isHeldBack() const
    {
        const std::lock_guard lock(mutex_);
        return heldBack_;
    }
    void letGoOn()
    {
        {
            const std::lock_guard lock(mutex_);
            letGo_ = true;
        }
        changed_.notify_all();
    }
    int downloads() const
    {
        const std::lock_guard lock(mutex_);
        return downloads_;
    }
    // Reads of the feed (GET).
    int feedReads() const
    {
        const std::lock_guard lock(mutex_);
        return feedReads_;
    }
    // The <appcast:archive …/> element of the release on offer.
    QString archiveElement() const
    {
        const std::lock_guard lock(mutex_);
        const auto& described = release_.described;
        return QStringLiteral(R"(<appcast:archive url="%1" length="%2" sha256="%3" ed25519="%4"/>)")
            .arg(archiveURL(), QString::number(described.length), hex(described.sha256), base64(described.ed25519));
    }

private:
    QString feedLocked() const
    {
        const auto& described = release_.described;
        const QString version = QString::fromStdString(release_.version);
        return QStringLiteral(R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:appcast="https://wendlequay.com/xml/appcast"><channel><title>Vellumbry</title>
<item><title>Vellumbry %1</title><link>https://wendlequay.com/vellumbry/%1</link>
<description><![CDATA[<ul><li>Installs itself</li></ul>]]></description>
<appcast:version>%1</appcast:version>
<appcast:archive url="%2" length="%3" sha256="%4" ed25519="%5"/></item></channel></rss>)")
            .arg(version, archiveURL(), QString::number(described.length), hex(described.sha256),
                base64(described.ed25519));
    }

    void answer(vellumbry::testing::TestHTTPServer::Exchange& exchange)
    {
        std::unique_lock lock(mutex_);
        if (exchange.request.target == "/appcast.xml") {
            if (exchange.request.method == "GET")
                ++feedReads_;
            if (std::exchange(holdFeed_, false)) {
                heldBack_ = true;
                changed_.wait_for(lock, std::chrono::seconds(120), [&] { return letGo_; });
                heldBack_ = false;
                letGo_ = false; // taken by the feed: a download held later waits for a letGoOn() of its own
            }
            const std::string feed = feedLocked().toStdString();
            lock.unlock();
            exchange.respond(
                200, { { "Content-Type", "application/rss+xml" } }, exchange.request.method == "HEAD" ? "" : feed);
            return;
        }
        ++downloads_;
        const Release release = release_;
        lock.unlock();
        if (release.status != 200) {
            exchange.respond(release.status, {}, "no");
            return;
        }
        const std::string& bytes = release.archive;
        const std::size_t half = bytes.size() / 2;
        switch (release.delivery) {
        case Delivery::whole:
            exchange.respond(200, { { "Content-Type", "application/gzip" } }, bytes);
            return;
        case Delivery::cutShort:
            // Announced whole, then the connection ends halfway.
            exchange.startStream(200, { { "Content-Length", std::to_string(bytes.size()) } });
            exchange.write(std::string_view(bytes).substr(0, half));
            return;
        case Delivery::heldHalfway: {
            exchange.startStream(200, { { "Content-Length", std::to_string(bytes.size()) } });
            exchange.write(std::string_view(bytes).substr(0, half));
            lock.lock();
            heldBack_ = true;
            changed_.wait_for(lock, std::chrono::seconds(120), [&] { return letGo_; });
            heldBack_ = false;
            lock.unlock();
            exchange.write(std::string_view(bytes).substr(half));
            return;
        }
        }
    }

    vellumbry::testing::TestIdentity identity_ {
        { .commonName = "localhost", .dnsNames = { "localhost" }, .ipAddresses = { "127.0.0.1" } }
    };
    mutable std::mutex mutex_; // guards every field below, read by the server's connection threads
    std::condition_variable changed_; // signalled when letGo_ becomes true
    Release release_;
    bool heldBack_ = false;
    bool holdFeed_ = false;
    bool letGo_ = false;
    int downloads_ = 0;
    int feedReads_ = 0;
    vellumbry::testing::TestHTTPServer server_;
};

} // namespace vellumbry::app::testing
