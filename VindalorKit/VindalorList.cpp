/*
 * Holds the filtered list of apps the window shows and keeps it current. The constructor fills it
 * from the shared record or the local copy; refresh() fetches on a worker and posts the outcome
 * through the mailbox, whose closure updates the list. Both ways end in apply(), which filters and
 * signals, while the shared record keeps the feed unfiltered.
 */
#include "VindalorList.h"

#include "VindalorValidator.h"

#include "Mailbox.h"
#include "Workers.h"

#include <QUrl>

namespace vellumbry::app {

VindalorConfig VindalorConfig::make(QString thisApp, std::optional<QString> utmSource, bool isDirect,
    std::optional<QString> bundleID, bool allowsNetwork)
{
    // Must come before thisApp is moved from on the next line, as the fallback copies it.
    QString source = utmSource.value_or(thisApp);
    return { std::move(thisApp), std::move(source), isDirect, std::move(bundleID), allowsNetwork };
}

VindalorList::VindalorList(VindalorConfig config, VindalorLoader loader, std::shared_ptr<VindalorLastLoaded> lastLoaded,
    bool sharing, QObject* parent)
    : QObject(parent)
    , config_(std::move(config))
    , loader_(std::move(loader))
    , lastLoaded_(std::move(lastLoaded))
    , workers_(std::make_unique<Workers>())
    , mailbox_(std::make_shared<Mailbox>(this))
{
    if (sharing && lastLoaded_->feed) {
        apply(lastLoaded_->feed->first, lastLoaded_->feed->second);
        return;
    }
    auto [feed, source] = loader_.loadLocal();
    if (!feed)
        return;
    apply(*feed, source);
    if (sharing)
        lastLoaded_->feed = { std::move(*feed), source };
}

VindalorList::~VindalorList()
{
    // The worker's closure carries a raw pointer to this list, so the way back is shut before the
    // wait for the worker.
    mailbox_->close();
    workers_.reset();
}

void VindalorList::refresh()
{
    if (!config_.allowsNetwork || refreshing_)
        return;
    refreshing_ = true;
    // The worker refreshes a copy, so nothing of this object is touched off the main thread.
    workers_->start([loader = loader_, mailbox = mailbox_, self = this] {
        std::optional<VindalorFeed> feed = loader.refresh();
        mailbox->post([self, feed = std::move(feed)] {
            // Cleared before the signals go out, so a slot may start another refresh.
            self->refreshing_ = false;
            if (feed) {
                self->apply(*feed, VindalorSource::network);
                // The loader stored it: a list made later finds it in the cache.
                self->lastLoaded_->feed = { *feed, VindalorSource::cache };
            }
            emit self->refreshFinished();
        });
    });
}

std::vector<VindalorEntry> VindalorList::visibleApps(
    const std::vector<VindalorEntry>& apps, const VindalorConfig& config)
{
    std::vector<VindalorEntry> visible;
    for (const VindalorEntry& entry : apps) {
        if (entry.id == config.thisApp)
            continue;
        // Both sides need a bundle id for this test; an entry without one is still matched by its
        // id above.
        if (config.bundleID && entry.bundleId && *entry.bundleId == *config.bundleID)
            continue;
        if (!config.isDirect && !entry.isAppStoreLink())
            continue;
        visible.push_back(entry);
    }
    return visible;
}

void VindalorList::apply(const VindalorFeed& feed, VindalorSource source)
{
    std::vector<VindalorEntry> apps = visibleApps(feed.apps, config_);
    // Equal apps send no signal, so a fetched feed that changes nothing visible causes no rebuild
    // of the rows.
    if (apps != apps_) {
        apps_ = std::move(apps);
        emit appsChanged();
    }
    if (source != source_) {
        source_ = source;
        emit sourceChanged();
    }
}

} // namespace vellumbry::app
