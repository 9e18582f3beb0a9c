#pragma once

#include "WindowFrames.h"

#include <QObject>
#include <QRect>
#include <QSize>
#include <QString>

#include <functional>
#include <string>
#include <vector>

class QWidget;

namespace vellumbry::app {

// Shows a window where it was left at the last launch, pulled onto the screens there are now, or
// at its first frame (WindowPlacement), with a smallest size the screen has room for; and keeps
// where it goes: its frame is written when it closes and when the app quits. Main thread.
class WindowFrameKeeper : public QObject {
    Q_OBJECT
public:
    // `failed` hears why a frame could not be written when the window closes.
    WindowFrameKeeper(QWidget& window, WindowFrames& frames, QString name, QSize defaultSize, QSize minimumSize,
        std::function<void(const std::string&)> failed = {});

    // Gives the window its frame and its smallest size and shows it, maximised when it was left so.
    void show();
    // Writes where the window is now; false when it could not.
    bool keep(std::string* problem = nullptr);

    // The available areas of the screens, the primary one's first.
    static std::vector<QRect> screenAreas();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteNormal();

    QWidget& window_;
    WindowFrames& frames_;
    const QString name_;
    const QSize defaultSize_;
    const QSize minimumSize_;
    std::function<void(const std::string&)> failed_;
    // The window's area the last time it was neither maximised, full screen nor minimised.
    QRect normal_;
};

} // namespace vellumbry::app
