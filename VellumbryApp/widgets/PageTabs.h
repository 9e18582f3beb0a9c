#pragma once

#include "widgets/Accessibility.h"

#include <QAccessibleWidget>
#include <QWidget>

class QAbstractButton;

namespace vellumbry::app {

// The widget that holds a row of tabs, for assistive technology a page-tab list: each button
// laid in it is a page tab, selected while checked, told apart from the others by its place
// ("2 of 9"), and pressing it clicks it, which switches the page as a click does. Choosing one
// tells assistive technology that its selected state changed, and the other's. It holds the
// buttons alone, so that their places count tabs only; it draws nothing itself.
class PageTabList : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    explicit PageTabList(const QString& label, QWidget* parent = nullptr);

    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void childEvent(QChildEvent* event) override;

private:
    void tellSelected();
};

// A button of a PageTabList as assistive technology sees it.
class PageTabAccessible : public QAccessibleWidget {
public:
    explicit PageTabAccessible(QAbstractButton& tab);

    QAccessible::State state() const override;
    QString text(QAccessible::Text kind) const override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    QAbstractButton& tab() const;
};

} // namespace vellumbry::app
