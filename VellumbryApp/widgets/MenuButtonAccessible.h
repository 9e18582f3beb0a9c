#pragma once

#include <QAccessibleWidget>

class QToolButton;

namespace vellumbry::app {

// A tool button that opens its menu at once when clicked, as assistive technology sees it: a
// button with a menu whose press and "show menu" actions both open the menu. Qt's own interface
// of such a button offers "show menu" and then does nothing for it. Which interface a button gets
// is decided when it is first described, so its popup mode is set before anything else.
class MenuButtonAccessible : public QAccessibleWidget {
public:
    explicit MenuButtonAccessible(QToolButton& button);

    // Whether the button opens its menu at once when clicked.
    static bool opensMenu(const QToolButton& button);

    QString text(QAccessible::Text kind) const override;
    QAccessible::State state() const override;

    QStringList actionNames() const override;
    void doAction(const QString& name) override;
    QStringList keyBindingsForAction(const QString& name) const override;

private:
    QToolButton& button() const;
};

} // namespace vellumbry::app
