/*
 * Presents a plain widget to assistive technology as a grouping, under the name given to its
 * constructor.
 */
#include "widgets/ChoiceGroup.h"

#include <QAccessibleWidget>

namespace vellumbry::app {

ChoiceGroup::ChoiceGroup(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(name);
}

QAccessibleInterface* ChoiceGroup::makeAccessibleInterface()
{
    return new QAccessibleWidget(this, QAccessible::Grouping);
}

} // namespace vellumbry::app
