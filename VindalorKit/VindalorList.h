#pragma once

#include "VindalorFeed.h"
#include "VindalorLoader.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vellumbry::app {

class Mailbox;
class Workers;

// What the host app tells the list about itself.
struct VindalorConfig {
    QString thisApp; // the app's own id in the feed; never listed
    QString utmSource; // the campaign source of its links
    bool isDirect = false; // sold outside the App Store: other links and "See all" are shown
    std::optional<QString> bundleID; // an entry with this bundle id is never listed
    bool allowsNetwork = false; // whether the list may refresh the feed over the network

    // Without a campaign source the app's id stands for it.
    static VindalorConfig make(QString thisApp, std::optional<QString> utmSource, bool isDirect,
        std::optional<QString> bundleID, bool allowsNetwork);
};

// The last feed a list of this app showed, so that a list made later starts from it without
// reading the disk again. One per app, handed to every list it makes; main thread only.
struct VindalorLastLoaded {
    std::optional<std::pair<VindalorFeed, VindalorSource>> feed;
};

// The maker's other apps as the list window shows them: filled from the local copy of the feed
// when made, refreshed from the network when the window comes on screen and the configuration
// allows it. Lives on the main thread; only the network refresh runs on a worker.
class VindalorList : public QObject {
    Q_OBJECT
public:
    // Loads the local copy at once: the shared record when `sharing` and it holds a feed,
    // else the cache file, else the shipped copy.
    VindalorList(VindalorConfig config, VindalorLoader loader, std::shared_ptr<VindalorLastLoaded> lastLoaded,
        bool sharing, QObject* parent = nullptr);
    // Waits for a refresh under way; it ends within the loader's resource time-out.
    ~VindalorList() override;

    const std::vector<VindalorEntry>& apps() const { return apps_; }
    VindalorSource source() const { return source_; }
    const VindalorConfig& config() const { return config_; }
    const VindalorLoader& loader() const { return loader_; }
    bool isRefreshing() const { return refreshing_; }

    // Asks the loader for a fresh feed on a worker; a feed it brings replaces the shown one.
    // Does nothing when the configuration forbids the network or a refresh is under way.
    void refresh();

    // The entries this app shows: not itself (by id or bundle id) and, in a store build, only
    // App Store links. Feed order is kept.
    static std::vector<VindalorEntry> visibleApps(const std::vector<VindalorEntry>& apps, const VindalorConfig& config);

signals:
    void appsChanged();
    void sourceChanged();
    // A refresh ended, with or without a new feed.
    void refreshFinished();

private:
    void apply(const VindalorFeed& feed, VindalorSource source);

    VindalorConfig config_;
    VindalorLoader loader_;
    std::shared_ptr<VindalorLastLoaded> lastLoaded_;
    std::vector<VindalorEntry> apps_;
    VindalorSource source_ = VindalorSource::none;
    bool refreshing_ = false;
    // The refresh's thread, joined when the list goes; the mailbox brings its result back here.
    std::unique_ptr<Workers> workers_;
    std::shared_ptr<Mailbox> mailbox_;
};

} // namespace vellumbry::app
