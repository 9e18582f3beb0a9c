/*
 * Stores window frames in the settings as JSON objects and fits them to the screens at hand.
 * Reading checks the stored numbers before a frame is made of them; placement is pure rectangle
 * arithmetic that knows nothing of the settings.
 */
#include "WindowFrames.h"

#include "Settings.h"

#include <QJsonObject>

#include <algorithm>

namespace vellumbry::app {

namespace {

QString keyOf(const QString& window)
{
    return QStringLiteral("windowFrame:") + window;
}

QJsonObject stored(const WindowFrame& frame)
{
    return { { "x", frame.normal.x() }, { "y", frame.normal.y() }, { "width", frame.normal.width() },
        { "height", frame.normal.height() }, { "maximized", frame.maximized } };
}

// JSON numbers are doubles: 10.0 reads as 10, while 10.5 or a string gives none.
std::optional<int> whole(const QJsonObject& object, const char* key)
{
    const QJsonValue value = object.value(QLatin1String(key));
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (number != static_cast<double>(static_cast<int>(number)))
        return std::nullopt;
    return static_cast<int>(number);
}

qint64 overlap(QRect a, QRect b)
{
    const QRect common = a.intersected(b);
    // Widened before multiplying, so a large area does not overflow an int.
    return common.isEmpty() ? 0 : qint64(common.width()) * common.height();
}

} // namespace

WindowFrames::WindowFrames(Settings& settings)
    : settings_(settings)
{
}

std::optional<WindowFrame> WindowFrames::frame(const QString& window) const
{
    // A missing key gives an empty object, whose absent numbers then end in none below.
    const QJsonObject object = settings_.value(keyOf(window)).toObject();
    const auto x = whole(object, "x");
    const auto y = whole(object, "y");
    const auto width = whole(object, "width");
    const auto height = whole(object, "height");
    if (!x || !y || !width || !height || *width <= 0 || *height <= 0)
        return std::nullopt;
    return WindowFrame { QRect(*x, *y, *width, *height), object.value(QLatin1String("maximized")).toBool() };
}

void WindowFrames::remember(const QString& window, const WindowFrame& frame)
{
    // An unchanged frame skips rewriting the settings file.
    if (this->frame(window) == frame)
        return;
    settings_.set(keyOf(window), stored(frame));
}

namespace WindowPlacement {

QRect firstFrame(QSize defaultSize, QRect area)
{
    // Each side is limited on its own: 1000 x 700 on an 800 x 900 area becomes 800 x 700.
    QRect frame(QPoint(), defaultSize.boundedTo(area.size()));
    frame.moveCenter(area.center());
    return frame;
}

QRect restoredFrame(QRect saved, const std::vector<QRect>& areas, QSize minimum)
{
    if (areas.empty())
        return saved;
    for (const QRect& area : areas) {
        if (area.contains(saved))
            return saved;
    }
    // Of equal overlaps the first area wins.
    const QRect area = *std::max_element(areas.begin(), areas.end(),
        [&](const QRect& a, const QRect& b) { return overlap(saved, a) < overlap(saved, b); });
    const QRect home = overlap(saved, area) > 0 ? area : areas.front();
    // The screen's size is applied last, so it wins over the saved size and the minimum.
    QRect frame(saved.topLeft(), saved.size().expandedTo(fittedMinimum(minimum, home)).boundedTo(home.size()));
    // QRect's right() is left + width - 1, hence the + 1. On a screen from 0 with width 1920, a
    // frame 800 wide at 1800 moves to 1919 + 1 - 800 = 1120. The clamp needs the frame to be no
    // wider than the screen, which the line above ensures.
    frame.moveLeft(std::clamp(frame.left(), home.left(), home.right() + 1 - frame.width()));
    frame.moveTop(std::clamp(frame.top(), home.top(), home.bottom() + 1 - frame.height()));
    return frame;
}

QSize fittedMinimum(QSize minimum, QRect area)
{
    return minimum.boundedTo(area.size());
}

} // namespace WindowPlacement

} // namespace vellumbry::app
