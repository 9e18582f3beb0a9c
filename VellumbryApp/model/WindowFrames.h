#pragma once

#include <QRect>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace vellumbry::app {

class Settings;

// A window's place as it was left: its own area (without the desktop's frame around it) while
// neither maximised nor full screen, and whether it was maximised. In the desktop's logical
// pixels, so a change of the scale factor moves nothing but what no longer fits.
struct WindowFrame {
    QRect normal;
    bool maximized = false;

    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// The frames of the app's windows from one launch to the next, in the user defaults under
// "windowFrame:" and the window's name ("main", "settings").
class WindowFrames {
public:
    explicit WindowFrames(Settings& settings);

    // None when the window was never left, or what is stored is no frame.
    std::optional<WindowFrame> frame(const QString& window) const;
    // Writes the frame when it changed. Throws FileError when the settings cannot be written.
    void remember(const QString& window, const WindowFrame& frame);

private:
    Settings& settings_;
};

// Where windows go on the screens there are now. `areas` are the screens' available areas (the
// screen without the desktop's panels), the primary screen's first.
namespace WindowPlacement {

// The first frame of a window: its default size, no larger than the area, in the area's middle.
QRect firstFrame(QSize defaultSize, QRect area);

// A frame from an earlier launch, on the screens there are now: left where it is while it lies
// wholly on one of them; otherwise moved onto the screen it overlaps most (the primary one when it
// overlaps none), made no larger than that screen and placed inside it. Never smaller than
// `minimum` where the screen has room for it.
QRect restoredFrame(QRect saved, const std::vector<QRect>& areas, QSize minimum);

// The smallest size a window allows on an area: its own smallest size, no larger than the area.
QSize fittedMinimum(QSize minimum, QRect area);

} // namespace WindowPlacement

} // namespace vellumbry::app
