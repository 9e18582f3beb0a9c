#include "widgets/FocusLending.h"

#include <QWidget>

namespace vellumbry::app {

namespace {

const QString lentFocusName = QStringLiteral("lentFocus");

// Marks a control that let go of the focus as it was disabled: a child of the control, so it goes
// with it.
class LentFocus final : public QObject {
public:
    explicit LentFocus(QWidget& control)
        : QObject(&control)
    {
        setObjectName(lentFocusName);
    }
};

// The user has put the focus somewhere since it was let go: the window has a focus of its own.
bool focusTaken(const QWidget& control)
{
    return control.window()->focusWidget() != nullptr;
}

} // namespace

void setEnabledKeepingFocus(QWidget& control, bool enabled)
{
    auto* lent = control.findChild<LentFocus*>(lentFocusName, Qt::FindDirectChildrenOnly);
    if (!enabled) {
        // The window's focus, not the application's: a window in the background remembers it too.
        if (control.window()->focusWidget() == &control && !lent) {
            new LentFocus(control);
            // Cleared, the focus stays with no widget: assistive technology is told of this
            // control once more, where it already is, and of nothing else.
            control.clearFocus();
        }
        control.setEnabled(false);
        return;
    }
    control.setEnabled(true);
    if (!lent)
        return;
    delete lent;
    if (!focusTaken(control) && control.isVisible())
        control.setFocus(Qt::OtherFocusReason);
}

bool holdsLentFocus(const QWidget& part)
{
    const bool lent = part.findChild<LentFocus*>(lentFocusName) != nullptr;
    return lent && !focusTaken(part);
}

} // namespace vellumbry::app
