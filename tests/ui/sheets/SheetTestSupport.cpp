/*
 * Finds the first button under a root whose text matches exactly; without one it records a failure
 * and returns null.
 */
#include "SheetTestSupport.h"

namespace vellumbry::app::testing {

QAbstractButton* buttonTitled(QObject* root, const QString& text)
{
    for (auto* button : root->findChildren<QAbstractButton*>()) {
        if (button->text() == text)
            return button;
    }
    ADD_FAILURE() << "no button " << text.toStdString();
    return nullptr;
}

} // namespace vellumbry::app::testing
