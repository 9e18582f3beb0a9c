#pragma once

#include <QImage>
#include <QString>

class QWidget;

namespace vellumbry::app::testing {

// The folder screenshots go to: $VELLUMBRY_SCREENSHOTS when set, else "vellumbry-screenshots" in
// the temporary folder. Made when missing; its path is printed the first time.
QString screenshotFolder();

// What is on the screen where a window is, as the display shows it (QScreen::grabWindow), saved
// as "<name>.png" in the screenshot folder; the saved file's path is printed. The image is at the
// screen's pixel density.
QImage screenshot(QWidget* window, const QString& name);

// The whole screen, saved the same way.
QImage screenshotOfScreen(const QString& name);

} // namespace vellumbry::app::testing
