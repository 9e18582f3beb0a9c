#include "widgets/FocusLending.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace vellumbry::app {

namespace {

// Where the focus went as the control was disabled: a child of the control, so it goes with it.
class LentFocus final : public QObject {
public:
    LentFocus(QWidget& control, QWidget* to)
        : QObject(&control)
        , to(to)
    {
        setObjectName(QStringLiteral("lentFocus"));
    }

    const QPointer<QWidget> to;
};

} // namespace

void setEnabledKeepingFocus(QWidget& control, bool enabled)
{
    auto* lent = control.findChild<LentFocus*>(QStringLiteral("lentFocus"), Qt::FindDirectChildrenOnly);
    if (!enabled) {
        const bool focused = control.hasFocus();
        control.setEnabled(false);
        if (focused && !lent)
            new LentFocus(control, QApplication::focusWidget());
        return;
    }
    control.setEnabled(true);
    if (!lent)
        return;
    const bool untouched = QApplication::focusWidget() == lent->to.data();
    delete lent;
    if (untouched && control.isVisible())
        control.setFocus(Qt::OtherFocusReason);
}

} // namespace vellumbry::app
