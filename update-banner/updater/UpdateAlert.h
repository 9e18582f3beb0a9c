#pragma once

#include <QString>

#include <functional>

class QMessageBox;
class QWidget;

namespace vellumbry::app {

// A plain alert about an update check: the title as its text, the message (when there is one)
// below it, and OK. It doesn't block; `closed` runs when it goes. Main thread.
QMessageBox* showUpdateAlert(QWidget* parent, const QString& appName, const QString& title, const QString& message,
    bool isWarning, std::function<void()> closed = {});

} // namespace vellumbry::app
