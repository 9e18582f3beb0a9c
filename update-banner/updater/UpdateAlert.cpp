/*
 * Builds a message box that deletes itself once closed and opens it without waiting, handing the
 * caller a pointer that is good only until then.
 */
#include "UpdateAlert.h"

#include <QMessageBox>

namespace vellumbry::app {

QMessageBox* showUpdateAlert(QWidget* parent, const QString& appName, const QString& title, const QString& message,
    bool isWarning, std::function<void()> closed)
{
    auto* alert = new QMessageBox(
        isWarning ? QMessageBox::Warning : QMessageBox::Information, appName, title, QMessageBox::Ok, parent);
    alert->setObjectName(QStringLiteral("updateAlert"));
    // Titles and messages show as written: without this, text that looks like markup would be
    // rendered.
    alert->setTextFormat(Qt::PlainText);
    if (!message.isEmpty())
        alert->setInformativeText(message);
    alert->setAttribute(Qt::WA_DeleteOnClose);
    // Qt emits finished however the box is closed, by OK or by Escape, so closed runs either way.
    QObject::connect(alert, &QMessageBox::finished, alert, [closed = std::move(closed)] {
        if (closed)
            closed();
    });
    alert->open();
    alert->raise();
    alert->activateWindow();
    return alert;
}

} // namespace vellumbry::app
