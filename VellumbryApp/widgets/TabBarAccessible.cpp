/*
 * Presents a tab bar to assistive technology as a list whose children are made on demand, one
 * interface for each index. child makes a tab's interface, registers it with Qt and keeps its id
 * in tabs_; the lookups by position and focus and the selection events go through it. Two
 * connections report changes: currentChanged leads to tellCurrent, and the application's
 * focusChanged queues a focus event for the current tab. The destructor cuts both and deletes the
 * interfaces registered here.
 */
#include "widgets/TabBarAccessible.h"

#include <QApplication>
#include <QPointer>
#include <QTabBar>

namespace vellumbry::app {

namespace {

// The title as read: "&&" is an ampersand, a single one marks the next letter as the mnemonic.
QString withoutMnemonic(const QString& title)
{
    QString read;
    for (qsizetype at = 0; at < title.size(); ++at) {
        // The increment in the condition steps over the ampersand, and the next character is taken
        // as it is: "Save && &Close" reads "Save & Close". An ampersand at the very end has
        // nothing after it and is dropped.
        if (title[at] == QLatin1Char('&') && ++at == title.size())
            break;
        read += title[at];
    }
    return read;
}

// One tab of the bar, which is no widget of its own.
class TabAccessible : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    TabAccessible(QTabBar& bar, int index)
        : bar_(&bar)
        , index_(index)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // The cast is needed because the action interface is the second base, whose address is not
        // that of the object as a whole.
        if (type == QAccessible::ActionInterface)
            return static_cast<QAccessibleActionInterface*>(this);
        return nullptr;
    }

    // An interface may outlive its tab or the bar, so text, state, rect and doAction ask this
    // first. The index names a place in the row, not a certain tab: after tabs move, the interface
    // speaks for the tab now there.
    bool isValid() const override { return bar_ && index_ < bar_->count(); }
    // A tab has no QObject, so the focus event below names the bar and a child index instead.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return parent() ? parent()->window() : nullptr; }
    QAccessibleInterface* parent() const override { return QAccessible::queryAccessibleInterface(bar_.data()); }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::PageTab; }
    void setText(QAccessible::Text, const QString&) override { }

    QString text(QAccessible::Text kind) const override
    {
        if (!isValid())
            return {};
        if (kind == QAccessible::Name) {
            const QString named = bar_->accessibleTabName(index_);
            return named.isEmpty() ? withoutMnemonic(bar_->tabText(index_)) : named;
        }
        if (kind == QAccessible::Description)
            return bar_->tabToolTip(index_);
        return {};
    }

    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invisible = true;
            return state;
        }
        const bool current = index_ == bar_->currentIndex();
        state.selectable = true;
        state.selected = current;
        state.focusable = bar_->focusPolicy() != Qt::NoFocus;
        state.focused = current && bar_->hasFocus();
        state.disabled = !bar_->isEnabled() || !bar_->isTabEnabled(index_);
        const QRect shown = bar_->tabRect(index_);
        // A tab scrolled out of the row still has a rectangle, but one outside the bar's own: in a
        // bar 300 wide, a tab starting at 320 counts as invisible.
        state.invisible = !bar_->isVisible() || !bar_->isTabVisible(index_) || !bar_->rect().intersects(shown);
        state.offscreen = state.invisible;
        return state;
    }

    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect shown = bar_->tabRect(index_);
        return QRect(bar_->mapToGlobal(shown.topLeft()), shown.size());
    }

    QStringList actionNames() const override
    {
        if (bar_ && bar_->focusPolicy() != Qt::NoFocus)
            return { pressAction(), setFocusAction() };
        return { pressAction() };
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || !bar_->isEnabled() || !bar_->isTabEnabled(index_))
            return;
        // The focus of a tab row stands on its current tab.
        if (name == pressAction() || name == setFocusAction())
            bar_->setCurrentIndex(index_);
        // Focus moves after the tab is made current, so the focus event that follows tells the tab
        // asked for and not the one before it.
        if (name == setFocusAction())
            bar_->setFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QTabBar> bar_;
    const int index_;
};

} // namespace

TabBarAccessible::TabBarAccessible(QTabBar& bar)
    : QAccessibleWidget(&bar, QAccessible::PageTabList)
    , current_(bar.currentIndex())
{
    // The handler holds this object and the connection has no context object, so it must be cut in
    // the destructor; otherwise the bar could call into an interface that is gone.
    currentChanged_ = QObject::connect(&bar, &QTabBar::currentChanged, [this](int current) { tellCurrent(current); });
    // Qt tells the row's own focus, after which its current tab is told, as arrows would tell it.
    focusChanged_ = QObject::connect(qApp, &QApplication::focusChanged, &bar, [bar = &bar](QWidget*, QWidget* now) {
        if (now != bar)
            return;
        // Queuing lets the row's own focus event go out first. With the bar as context, the call
        // is dropped if the bar is deleted before it runs.
        QMetaObject::invokeMethod(
            bar,
            [bar] {
                // By the time this runs the focus may have moved on or the last tab may have gone,
                // so both are checked again.
                if (!bar->hasFocus() || bar->currentIndex() < 0)
                    return;
                QAccessibleEvent focused(bar, QAccessible::Focus);
                focused.setChild(bar->currentIndex());
                QAccessible::updateAccessibility(&focused);
            },
            Qt::QueuedConnection);
    });
}

TabBarAccessible::~TabBarAccessible()
{
    QObject::disconnect(currentChanged_);
    QObject::disconnect(focusChanged_);
    // The tabs' interfaces have no object whose end would take them out of Qt's registry, so they
    // are deleted by id.
    for (const QAccessible::Id id : std::as_const(tabs_))
        QAccessible::deleteAccessibleInterface(id);
}

QTabBar& TabBarAccessible::bar() const
{
    return *static_cast<QTabBar*>(widget());
}

QString TabBarAccessible::text(QAccessible::Text kind) const
{
    // Qt's own names the row after the tab shown, which its tabs say already.
    if (kind == QAccessible::Name && !widget()->accessibleName().isEmpty())
        return widget()->accessibleName();
    return QAccessibleWidget::text(kind);
}

int TabBarAccessible::childCount() const
{
    return bar().count();
}

QAccessibleInterface* TabBarAccessible::child(int index) const
{
    if (index < 0 || index >= bar().count())
        return nullptr;
    // An index asked for again gives the same interface, so a tab keeps its identity between
    // queries. Entries stay when tabs are removed; the range check above hides them until the row
    // is long enough again.
    if (const auto made = tabs_.constFind(index); made != tabs_.constEnd())
        return QAccessible::accessibleInterface(*made);
    auto* tab = new TabAccessible(bar(), index);
    tabs_.insert(index, QAccessible::registerAccessibleInterface(tab));
    return tab;
}

int TabBarAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    // Only interfaces already made are searched, as a tab never asked for has none to compare;
    // anything else gives -1.
    for (auto made = tabs_.constBegin(); made != tabs_.constEnd(); ++made)
        if (QAccessible::accessibleInterface(made.value()) == child)
            return made.key();
    return -1;
}

QAccessibleInterface* TabBarAccessible::childAt(int x, int y) const
{
    // The position comes in screen coordinates, while tabAt expects the bar's own and gives -1
    // where there is no tab.
    const QPoint at = bar().mapFromGlobal(QPoint(x, y));
    const int index = bar().tabAt(at);
    return index < 0 ? nullptr : child(index);
}

QAccessibleInterface* TabBarAccessible::focusChild() const
{
    // With no current tab the index is -1, for which child gives null.
    return bar().hasFocus() ? child(bar().currentIndex()) : nullptr;
}

void TabBarAccessible::tellCurrent(int current)
{
    // Chosen and no longer chosen are told as the tabs' selection, as PageTabList tells it: Qt
    // 6.4's AT-SPI bridge drops a change of the selected state but passes a tab's selection.
    const int previous = std::exchange(current_, current);
    // Going from tab 1 to tab 3 tells SelectionRemove for 1 and then SelectionAdd for 3. An index
    // of -1, or a previous one now past the end, gets null from child and is passed over.
    for (const int index : { previous, current }) {
        if (QAccessibleInterface* tab = child(index)) {
            QAccessibleEvent event(tab, index == current ? QAccessible::SelectionAdd : QAccessible::SelectionRemove);
            QAccessible::updateAccessibility(&event);
        }
    }
}

} // namespace vellumbry::app
