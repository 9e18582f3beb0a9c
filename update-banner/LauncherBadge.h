#pragma once

#include <QString>

#include <optional>

namespace vellumbry::app {

// The badge on the app's launcher icon (the dock or task bar entry). Main thread.
class LauncherBadge {
public:
    virtual ~LauncherBadge() = default;
    // The label shown now, or none.
    virtual std::optional<QString> label() const = 0;
    // None removes the badge.
    virtual void setLabel(std::optional<QString> label) = 0;
};

// The badge through the launcher-entry signal that docks and task bars on Linux listen to
// (Ubuntu's and Plasma's among them). The signal is a broadcast: a desktop without such a
// launcher simply shows nothing. It carries only a count, so a label that is not a number
// hides the badge there while label() still reads it.
class DesktopLauncherBadge final : public LauncherBadge {
public:
    // `desktopID` names the app's .desktop file without its extension.
    explicit DesktopLauncherBadge(QString desktopID);

    std::optional<QString> label() const override { return label_; }
    void setLabel(std::optional<QString> label) override;

private:
    QString desktopID_;
    std::optional<QString> label_;
};

} // namespace vellumbry::app
