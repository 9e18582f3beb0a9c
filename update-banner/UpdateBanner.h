#pragma once

#include "LauncherBadge.h"
#include "UpdateBannerLogic.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumbry::app {

// The update on offer behind the bar: the offer itself, the callback that receives the user's
// answer, the launcher badge and the announcement. The bar views read it and answer through
// finish(). One per app, made by the app's registration and handed to everything that needs
// it. Main thread.
class UpdateBanner : public QObject {
    Q_OBJECT
public:
    struct Offer {
        QString appName;
        QString version; // as the feed displays it
        QString currentVersion;
        QString notes; // plain text; may be empty
        std::optional<QUrl> notesURL;
        UpdateBannerStage stage = UpdateBannerStage::notDownloaded;

        bool hasNotes() const { return !notes.isEmpty() || notesURL.has_value(); }
        std::vector<UpdateBannerAction> actions() const { return UpdateBannerLogic::actions(stage, hasNotes()); }

        friend bool operator==(const Offer&, const Offer&) = default;
    };
    using Handler = std::function<void(UpdateBannerChoice)>;
    using Announce = std::function<void(const QString&)>;

    // With `usesBadge` false neither the badge nor the announcement happens.
    UpdateBanner(
        std::shared_ptr<LauncherBadge> badge, Announce announce, bool usesBadge = true, QObject* parent = nullptr);

    const std::optional<Offer>& offer() const { return offer_; }
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }
    bool badgeIsOurs() const { return badgeIsOurs_; }

    // Shows the offer; a pending handler is replaced without being called.
    void show(Offer offer, Handler handler);
    // Ends the offer with the user's answer: the state is cleared first, the handler runs last.
    void finish(UpdateBannerChoice choice);
    // Ends the offer without an answer, when the updater itself dismisses it.
    void withdraw();

    void applyDockBadge();
    void clearDockBadge();

    // Views that show the bar say so, so that an offer goes to the bar only while a window can
    // show it. A view that goes away is forgotten by itself.
    void addView(QWidget* view);
    // The best window holding a bar view, by the banner's window rules; none when no window can
    // show the bar now.
    QWidget* bestWindow() const;
    static UpdateWindowCandidate candidate(const QWidget& window);

    // The name shown and announced for the app.
    static QString appName();
    // "<app> <version> is available. The update bar is at the top of the window."
    static QString announcement(const Offer& offer);

signals:
    // The offer changed; not emitted when an equal offer replaces it.
    void offerChanged();

private:
    void setOffer(std::optional<Offer> offer);

    std::shared_ptr<LauncherBadge> badge_;
    Announce announce_;
    const bool usesBadge_;
    std::optional<Offer> offer_;
    bool isEnabled_ = true;
    Handler handler_;
    bool badgeIsOurs_ = false;
    std::vector<QPointer<QWidget>> views_;
};

} // namespace vellumbry::app
