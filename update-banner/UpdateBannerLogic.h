#pragma once

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vellumbry::app {

// Where an offered update is shown: in the bar of a window, or in the updater's own windows.
enum class UpdateBannerRoute { banner, standard };
// How far the offered update has come.
enum class UpdateBannerStage { notDownloaded, downloaded, installing };
// The buttons the bar can show.
enum class UpdateBannerAction { whatsNew, skip, later, install };
// What the user decided about an offer.
enum class UpdateBannerChoice { install, later, skip, showFullWindow };
// How the bar is put into a window: across the top of its content under its title (and menu)
// bar, or laid over the top of the content of a window without a title bar.
enum class UpdateBannerPlacement { titlebarAccessory, overlay };

// A snapshot of one window, so that the choice of the window that shows the bar runs on plain
// values.
struct UpdateWindowCandidate {
    std::int64_t id = 0;
    bool isVisible = false;
    bool isMiniaturized = false;
    bool isKey = false;
    bool isMain = false;
    bool canBecomeMain = false;
    bool isNormalLevel = false;
    bool isSheet = false;
    bool isPanel = false;
    bool isUpdaterWindow = false;
    bool hasTitleBar = false;
    double width = 0;
    double height = 0;

    friend bool operator==(const UpdateWindowCandidate&, const UpdateWindowCandidate&) = default;
};

// Every decision of the update banner that needs no live window: pure functions of plain values,
// safe on any thread.
namespace UpdateBannerLogic {

inline constexpr double minimumWidth = 360;
inline constexpr double minimumHeight = 160;

// The bar takes only an ordinary update found in the background, while the banner is on and a
// window can show it.
UpdateBannerRoute route(bool userInitiated, bool critical, bool informationOnly, bool bannerEnabled, bool hasWindow);
// The bar's buttons in display order: always ending with later and install.
std::vector<UpdateBannerAction> actions(UpdateBannerStage stage, bool hasNotes);
// The badge to set, or none to leave a badge that something else put there.
std::optional<QString> badgeLabel(const std::optional<QString>& current, const QString& ours);
// Only the badge the banner set, still reading as it set it, is cleared.
bool clearsBadge(const std::optional<QString>& current, const QString& ours, bool badgeIsOurs);
UpdateBannerPlacement placement(bool hasTitleBar);
bool isEligible(const UpdateWindowCandidate& candidate);
// Of the candidates, front to back: the first eligible key window, else main window, else any.
std::optional<std::int64_t> chooseWindow(const std::vector<UpdateWindowCandidate>& candidates);
// Release notes as the plain text the bar shows: HTML (the default format) loses its tags,
// scripts and styles, keeps its paragraphs and list items as lines, and has its character
// references decoded; any other format is only trimmed.
QString plainNotes(const std::optional<QString>& notes, const std::optional<QString>& format);
// The named references of the notes' HTML, then numeric ones, and "&amp;" last, so that a
// doubly escaped reference is decoded once.
QString decodeEntities(const QString& text);

} // namespace UpdateBannerLogic

} // namespace vellumbry::app
