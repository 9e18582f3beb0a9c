/*
 * Sets a button's checked state with its signals blocked until the call returns.
 */
#include "widgets/Switches.h"

#include <QAbstractButton>
#include <QSignalBlocker>

namespace vellumbry::app {

void showChecked(QAbstractButton& box, bool checked)
{
    const QSignalBlocker quiet(&box);
    box.setChecked(checked);
}

} // namespace vellumbry::app
