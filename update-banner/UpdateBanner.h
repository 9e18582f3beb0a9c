#pragma once

#include "LauncherBadge.h"
#include "UpdateBannerLogic.h"
#include "updater/UserDriver.h"

#include <QObject>
#include <QRectF>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vellumbry::app {

class UpdateBannerHost;

// The update on offer behind the bar: the offer itself, the callback that receives the user's
// answer, the launcher badge, the announcement, and the window host that puts the bar into the
// best of the app's windows. The bar reads it and answers through finish(). One per app, made by
// the app's registration and handed to everything that needs it. Main thread.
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
        // What Install does here: the install button's hint says it.
        UpdateInstallWay installWay = UpdateInstallWay::inPlace;

        bool hasNotes() const { return !notes.isEmpty() || notesURL.has_value(); }
        std::vector<UpdateBannerAction> actions() const { return UpdateBannerLogic::actions(stage, hasNotes()); }

        friend bool operator==(const Offer&, const Offer&) = default;
    };
    using Handler = std::function<void(UpdateBannerChoice)>;
    using Announce = std::function<void(const QString&)>;
    using OpenURL = std::function<void(const QUrl&)>;

    // With `usesBadge` false neither the badge nor the announcement happens. `openURL` opens the
    // release notes from the bar. `language` is the banner language (UpdateBannerTexts).
    UpdateBanner(std::shared_ptr<LauncherBadge> badge, Announce announce, OpenURL openURL = {}, bool usesBadge = true,
        QString language = QStringLiteral("en"), QObject* parent = nullptr);
    ~UpdateBanner() override;

    const std::optional<Offer>& offer() const { return offer_; }
    bool isEnabled() const { return isEnabled_; }
    void setEnabled(bool enabled) { isEnabled_ = enabled; }
    // When false, the banner only holds the offer, and whoever shows a bar view places it.
    bool attachesToWindows() const { return attachesToWindows_; }
    void setAttachesToWindows(bool attaches) { attachesToWindows_ = attaches; }
    bool badgeIsOurs() const { return badgeIsOurs_; }
    // The frame (on the screen) of the window that held the bar when the last offer ended.
    const std::optional<QRectF>& lastFrame() const { return lastFrame_; }
    const OpenURL& openURL() const { return openURL_; }
    // Whether the banner badges the launcher and announces its offers (fixed when it is made).
    bool usesDockBadge() const { return usesBadge_; }
    // "en" or "es": what the bar and the announcement speak.
    const QString& language() const { return language_; }
    // Made on first use, kept as long as the banner.
    UpdateBannerHost& host();

    // Shows the offer, in the best window when the banner attaches to windows; a pending
    // handler is replaced without being called.
    void show(Offer offer, Handler handler);
    // Ends the offer with the user's answer: the frame of the bar's window is kept, the state
    // cleared and the bar taken out first; the handler runs last.
    void finish(UpdateBannerChoice choice);
    // Ends the offer without an answer, when the updater itself dismisses it; the last frame
    // stays as it was.
    void withdraw();
    // Shows an offer of the given version of this app, without the updater; any answer just
    // ends it.
    void showPreview(const QString& version, const QString& notes);

    void applyDockBadge();
    void clearDockBadge();

    // The name shown and announced for the app.
    static QString appName();
    // "<app> <version> is available. The update bar is at the top of the window.", in the
    // banner language.
    QString announcement(const Offer& offer) const;

signals:
    // The offer changed; not emitted when an equal offer replaces it.
    void offerChanged();

private:
    void setOffer(std::optional<Offer> offer);

    std::shared_ptr<LauncherBadge> badge_;
    Announce announce_;
    OpenURL openURL_;
    const bool usesBadge_;
    const QString language_;
    std::optional<Offer> offer_;
    bool isEnabled_ = true;
    bool attachesToWindows_ = true;
    Handler handler_;
    std::unique_ptr<UpdateBannerHost> host_;
    std::optional<QRectF> lastFrame_;
    bool badgeIsOurs_ = false;
};

} // namespace vellumbry::app
