/*
 * Runs one update offer from start to end. Showing an offer stores it with its handler, badges the
 * launcher, has the host put a bar into a window and announces the text. An answer or a withdrawal
 * undoes this through the same members, but only an answer reaches the handler. Listeners follow
 * the stored offer through one signal, sent from a single setter.
 */
#include "UpdateBanner.h"

#include "UpdateBannerHost.h"
#include "UpdateBannerTexts.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

namespace vellumbry::app {

namespace {

// The one update on offer.
QString ourBadge()
{
    return QStringLiteral("1");
}

} // namespace

UpdateBanner::UpdateBanner(std::shared_ptr<LauncherBadge> badge, Announce announce, OpenURL openURL, bool usesBadge,
    QString language, QObject* parent)
    : QObject(parent)
    , badge_(std::move(badge))
    , announce_(std::move(announce))
    , openURL_(std::move(openURL))
    , usesBadge_(usesBadge)
    , language_(std::move(language))
{
}

// Defined here, where UpdateBannerHost is a complete type, because the header only declares it and
// unique_ptr needs the full type to delete it.
UpdateBanner::~UpdateBanner() = default;

UpdateBannerHost& UpdateBanner::host()
{
    if (!host_)
        host_ = std::make_unique<UpdateBannerHost>(*this);
    return *host_;
}

void UpdateBanner::setOffer(std::optional<Offer> offer)
{
    // The comparison covers every field, so a changed stage alone still counts as a new offer and
    // emits.
    if (offer == offer_)
        return;
    offer_ = std::move(offer);
    emit offerChanged();
}

void UpdateBanner::show(Offer offer, Handler handler)
{
    // Composed first, because the next statement moves the offer's strings away.
    const QString announced = announcement(offer);
    setOffer(std::move(offer));
    handler_ = std::move(handler);
    applyDockBadge();
    if (attachesToWindows_) {
        // A second offer can arrive while a bar is up; attach() expects the old one to be gone.
        host().removeBar();
        host().observeWindows();
        if (QWidget* window = UpdateBannerHost::bestWindow())
            host().attach(window);
    }
    // An empty std::function throws when called, hence the second test.
    if (usesBadge_ && announce_)
        announce_(announced);
}

void UpdateBanner::finish(UpdateBannerChoice choice)
{
    // Taken out of the member before anything else, so a handler that shows a new offer can store
    // its own without this call wiping it.
    Handler handler = std::move(handler_);
    handler_ = nullptr;
    // Asked before detach(), which forgets the window.
    QWidget* window = host().window();
    if (!window)
        window = UpdateBannerHost::bestWindow();
    lastFrame_ = window ? std::optional<QRectF>(QRectF(window->frameGeometry())) : std::nullopt;
    setOffer(std::nullopt);
    host().detach();
    clearDockBadge();
    // Last, so that whatever the handler does finds the offer over and the frame kept.
    if (handler)
        handler(choice);
}

void UpdateBanner::withdraw()
{
    setOffer(std::nullopt);
    handler_ = nullptr;
    host().detach();
    clearDockBadge();
}

void UpdateBanner::showPreview(const QString& version, const QString& notes)
{
    const QString running = QCoreApplication::applicationVersion();
    show({ appName(), version, running.isEmpty() ? QStringLiteral("1.0") : running, notes, std::nullopt,
             UpdateBannerStage::notDownloaded },
        [](UpdateBannerChoice) {});
}

void UpdateBanner::applyDockBadge()
{
    if (!usesBadge_)
        return;
    if (const auto label = UpdateBannerLogic::badgeLabel(badge_->label(), ourBadge())) {
        badge_->setLabel(*label);
        badgeIsOurs_ = true;
    }
}

void UpdateBanner::clearDockBadge()
{
    if (!usesBadge_)
        return;
    if (UpdateBannerLogic::clearsBadge(badge_->label(), ourBadge(), badgeIsOurs_))
        badge_->setLabel(std::nullopt);
    // Reset even when the label stays, so the next offer starts without a claim on it.
    badgeIsOurs_ = false;
}

QString UpdateBanner::appName()
{
    const QString display = QGuiApplication::applicationDisplayName();
    return display.isEmpty() ? QCoreApplication::applicationName() : display;
}

QString UpdateBanner::announcement(const Offer& offer) const
{
    return UpdateBannerTexts::text(QStringLiteral("%@ %@ is available. The update bar is at the top of the window."),
        { offer.appName, offer.version }, language_);
}

} // namespace vellumbry::app
