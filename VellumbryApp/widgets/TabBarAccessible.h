#pragma once

#include <QAccessibleWidget>
#include <QHash>
#include <QMetaObject>

class QTabBar;

namespace vellumbry::app {

// A QTabBar as assistive technology sees it, as the app's own page-tab lists are seen: a page-tab
// list named by its purpose (its accessible name, "Show"), not by the tab shown; its children are
// its tabs and nothing else, so that the scroll buttons Qt adds where the tabs do not fit are not
// counted ("2 of 5" among five tabs); the current tab is selected, and pressing a tab shows it.
// Coming into the row by the keyboard tells the current tab, not only the row.
class TabBarAccessible : public QAccessibleWidget {
public:
    explicit TabBarAccessible(QTabBar& bar);
    ~TabBarAccessible() override;

    QString text(QAccessible::Text kind) const override;
    int childCount() const override;
    QAccessibleInterface* child(int index) const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QAccessibleInterface* focusChild() const override;

private:
    QTabBar& bar() const;
    void tellCurrent(int current);

    // The tabs' interfaces, made as they are first asked for and kept by Qt's registry until
    // this one goes.
    mutable QHash<int, QAccessible::Id> tabs_;
    int current_;
    QMetaObject::Connection currentChanged_;
    QMetaObject::Connection focusChanged_;
};

} // namespace vellumbry::app
