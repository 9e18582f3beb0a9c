#pragma once

#include "widgets/ReadOnlyText.h"

#include <QAccessibleWidget>

class QComboBox;

namespace vellumbry::app {

// A combo box as assistive technology sees it: named by its purpose (its accessible name, else
// the label whose buddy it is) and valued by its current entry. Qt names a combo box on Linux by
// its current entry, so a screen reader read "JSON" where it should read "Body". The entry is
// also its text, which is where screen readers look for a combo box's value; its one child is the
// list of entries, and pressing it or opening its menu shows that list.
class ComboBoxAccessible : public QAccessibleWidget, public ReadOnlyText {
public:
    explicit ComboBoxAccessible(QComboBox& combo);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

    // The current entry, as text.
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;

private:
    QComboBox& combo() const;
    QString entry() const;
};

} // namespace vellumbry::app
