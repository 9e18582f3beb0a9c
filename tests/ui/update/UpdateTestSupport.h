#pragma once

#include "update-banner/LauncherBadge.h"
#include "update-banner/UpdateBanner.h"

#include <QApplication>
#include <QWidget>

#include <memory>
#include <optional>
#include <vector>

namespace vellumbry::app::testing {

// A launcher badge that only remembers its label.
class FakeBadge final : public LauncherBadge {
public:
    std::optional<QString> label() const override { return label_; }
    void setLabel(std::optional<QString> label) override
    {
        label_ = std::move(label);
        ++writes;
    }
    int writes = 0;

private:
    std::optional<QString> label_;
};

inline UpdateBanner::Offer offer(const QString& version = QStringLiteral("1.2"), const QString& notes = {},
    std::optional<QUrl> notesURL = std::nullopt, UpdateBannerStage stage = UpdateBannerStage::notDownloaded)
{
    return { QStringLiteral("Vellumbry"), version, QStringLiteral("1.0"), notes, std::move(notesURL), stage };
}

// The visible top-level widgets with this object name, newest last.
template <class Widget = QWidget> std::vector<Widget*> visibleWindows(const QString& objectName)
{
    std::vector<Widget*> found;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* typed = qobject_cast<Widget*>(widget);
        if (typed != nullptr && widget->isVisible() && widget->objectName() == objectName)
            found.push_back(typed);
    }
    return found;
}

// Closes every window a test left open, so that the next finds none of them.
inline void closeAllWindows()
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        widget->close();
    QApplication::processEvents();
}

} // namespace vellumbry::app::testing
