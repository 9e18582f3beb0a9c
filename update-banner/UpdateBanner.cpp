#include "UpdateBanner.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>

#include <algorithm>

namespace vellumbry::app {

namespace {

// The one update on offer.
QString ourBadge()
{
    return QStringLiteral("1");
}

} // namespace

UpdateBanner::UpdateBanner(std::shared_ptr<LauncherBadge> badge, Announce announce, bool usesBadge, QObject* parent)
    : QObject(parent)
    , badge_(std::move(badge))
    , announce_(std::move(announce))
    , usesBadge_(usesBadge)
{
}

void UpdateBanner::setOffer(std::optional<Offer> offer)
{
    if (offer == offer_)
        return;
    offer_ = std::move(offer);
    emit offerChanged();
}

void UpdateBanner::show(Offer offer, Handler handler)
{
    const QString announced = announcement(offer);
    setOffer(std::move(offer));
    handler_ = std::move(handler);
    applyDockBadge();
    if (usesBadge_ && announce_)
        announce_(announced);
}

void UpdateBanner::finish(UpdateBannerChoice choice)
{
    Handler handler = std::move(handler_);
    handler_ = nullptr;
    setOffer(std::nullopt);
    clearDockBadge();
    // Last, so that whatever the handler does finds the offer over.
    if (handler)
        handler(choice);
}

void UpdateBanner::withdraw()
{
    handler_ = nullptr;
    setOffer(std::nullopt);
    clearDockBadge();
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
    badgeIsOurs_ = false;
}

void UpdateBanner::addView(QWidget* view)
{
    std::erase_if(views_, [](const QPointer<QWidget>& known) { return known.isNull(); });
    views_.emplace_back(view);
}

QWidget* UpdateBanner::bestWindow() const
{
    std::vector<QWidget*> windows;
    std::vector<UpdateWindowCandidate> candidates;
    for (const auto& view : views_) {
        if (view.isNull())
            continue;
        QWidget* window = view->window();
        if (std::find(windows.begin(), windows.end(), window) != windows.end())
            continue;
        windows.push_back(window);
        candidates.push_back(candidate(*window));
    }
    const auto chosen = UpdateBannerLogic::chooseWindow(candidates);
    if (!chosen)
        return nullptr;
    for (std::size_t index = 0; index < candidates.size(); ++index) {
        if (candidates[index].id == *chosen)
            return windows[index];
    }
    return nullptr;
}

UpdateWindowCandidate UpdateBanner::candidate(const QWidget& window)
{
    const Qt::WindowFlags flags = window.windowFlags();
    const Qt::WindowType type = window.windowType();
    const QRect frame = window.frameGeometry();
    UpdateWindowCandidate candidate;
    candidate.id = static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(&window));
    candidate.isVisible = window.isVisible();
    candidate.isMiniaturized = window.isMinimized();
    candidate.isKey = window.isActiveWindow();
    candidate.isMain = qobject_cast<const QMainWindow*>(&window) != nullptr;
    candidate.canBecomeMain = type == Qt::Window;
    candidate.isNormalLevel = !flags.testFlag(Qt::WindowStaysOnTopHint) && !flags.testFlag(Qt::WindowStaysOnBottomHint);
    candidate.isSheet = type == Qt::Sheet || (window.windowModality() == Qt::WindowModal && window.parentWidget());
    candidate.isPanel = type == Qt::Tool;
    // Bar views live in the app's own windows only, never in the updater's dialogs.
    candidate.isUpdaterWindow = false;
    candidate.hasTitleBar = !flags.testFlag(Qt::FramelessWindowHint);
    candidate.width = frame.width();
    candidate.height = frame.height();
    return candidate;
}

QString UpdateBanner::appName()
{
    return QGuiApplication::applicationDisplayName();
}

QString UpdateBanner::announcement(const Offer& offer)
{
    return QStringLiteral("%1 %2 is available. The update bar is at the top of the window.")
        .arg(offer.appName, offer.version);
}

} // namespace vellumbry::app
