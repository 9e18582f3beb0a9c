#include "widgets/Accessibility.h"

#include "widgets/ComboBoxAccessible.h"
#include "widgets/DisclosureButton.h"
#include "widgets/LineEditAccessible.h"
#include "widgets/MenuButtonAccessible.h"
#include "widgets/PageTabs.h"
#include "widgets/TabBarAccessible.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QLineEdit>
#include <QStyle>
#include <QTabBar>
#include <QToolButton>

namespace vellumbry::app {

QAccessibleInterface* accessibleInterfaceFor(const QString& className, QObject* object)
{
    // Qt asks once for each class of the object, most derived first; every answer here but the
    // last holds for the object whatever class is asked about, so the first ask decides. The
    // last waits for the ask about QWidget itself, so that Qt's own answers for the classes
    // between (a main window, a dialog) come first.
    if (auto* describing = dynamic_cast<DescribesItself*>(object))
        return describing->makeAccessibleInterface();
    if (auto* button = qobject_cast<QAbstractButton*>(object)) {
        if (qobject_cast<PageTabList*>(button->parent()))
            return new PageTabAccessible(*button);
        if (auto* tool = qobject_cast<QToolButton*>(button); tool && MenuButtonAccessible::opensMenu(*tool))
            return new MenuButtonAccessible(*tool);
        return nullptr;
    }
    if (auto* combo = qobject_cast<QComboBox*>(object))
        return new ComboBoxAccessible(*combo);
    if (auto* edit = qobject_cast<QLineEdit*>(object))
        return new LineEditAccessible(*edit);
    if (auto* bar = qobject_cast<QTabBar*>(object))
        return new TabBarAccessible(*bar);
    // A window made of a plain widget (Settings) is a window, not the filler Qt takes it for.
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget && widget->isWindow() && className == QLatin1String("QWidget"))
        return new QAccessibleWidget(widget, QAccessible::Window);
    return nullptr;
}

namespace {

constexpr char concealedProperty[] = "vellumbryConcealed";

} // namespace

void setConcealed(QLineEdit& field, bool concealed)
{
    field.setProperty(concealedProperty, concealed);
}

std::optional<QString> hiddenText(const QAccessibleEvent& event)
{
    const QAccessible::Event type = event.type();
    if (type != QAccessible::TextInserted && type != QAccessible::TextRemoved && type != QAccessible::TextUpdated)
        return std::nullopt;
    const auto* edit = qobject_cast<const QLineEdit*>(event.object());
    if (!edit || (edit->echoMode() == QLineEdit::Normal && !edit->property(concealedProperty).toBool()))
        return std::nullopt;
    return QString(QChar(char16_t(edit->style()->styleHint(QStyle::SH_LineEdit_PasswordCharacter, nullptr, edit))));
}

namespace {

void tellPlatform(QAccessibleEvent* event);

// Hands an event on to the platform's bridge as Qt would have without our handler.
void handOn(QAccessibleEvent* event)
{
    QAccessible::installUpdateHandler(nullptr);
    QAccessible::updateAccessibility(event);
    QAccessible::installUpdateHandler(&tellPlatform);
}

QString masked(const QString& text, const QString& mask)
{
    return mask.repeated(text.size());
}

// Every accessibility event passes here on its way to the bridge. A page tab's button tells a
// change of its checked state, which Qt's bridge sends as it is: it reads as "not checked" for
// both tabs when one is chosen, so it is left out (PageTabList tells the selection). A field that hides its text
// (a password, a secret) sends the characters typed, removed or set in its events, and Qt's
// AT-SPI bridge passes them on as they are: they go as the field's mask characters instead, as
// many as there were. (Qt has given a table's interface the change of its model before this
// handler runs, and gives it again as the event is handed on: our lists keep no header cells,
// the one part of that bookkeeping a second pass would move twice.)
// A page tab is chosen, not checked, and a disclosure expanded, not checked: the checked state
// their buttons tell is no state of theirs.
bool tellsPageTabChecked(const QAccessibleEvent& event)
{
    if (event.type() != QAccessible::StateChanged
        || !static_cast<const QAccessibleStateChangeEvent&>(event).changedStates().checked)
        return false;
    auto* button = qobject_cast<QAbstractButton*>(event.object());
    return button && (qobject_cast<PageTabList*>(button->parent()) || qobject_cast<DisclosureButton*>(button));
}

void tellPlatform(QAccessibleEvent* event)
{
    if (tellsPageTabChecked(*event))
        return;
    const std::optional<QString> mask = QAccessible::isActive() ? hiddenText(*event) : std::nullopt;
    if (!mask) {
        handOn(event);
        return;
    }
    switch (event->type()) {
    case QAccessible::TextInserted: {
        const auto& inserted = static_cast<const QAccessibleTextInsertEvent&>(*event);
        QAccessibleTextInsertEvent hidden(
            event->object(), inserted.changePosition(), masked(inserted.textInserted(), *mask));
        handOn(&hidden);
        return;
    }
    case QAccessible::TextRemoved: {
        const auto& removed = static_cast<const QAccessibleTextRemoveEvent&>(*event);
        QAccessibleTextRemoveEvent hidden(
            event->object(), removed.changePosition(), masked(removed.textRemoved(), *mask));
        handOn(&hidden);
        return;
    }
    case QAccessible::TextUpdated: {
        const auto& updated = static_cast<const QAccessibleTextUpdateEvent&>(*event);
        QAccessibleTextUpdateEvent hidden(event->object(), updated.changePosition(),
            masked(updated.textRemoved(), *mask), masked(updated.textInserted(), *mask));
        handOn(&hidden);
        return;
    }
    default:
        handOn(event);
        return;
    }
}

} // namespace

void installAccessibleInterfaces()
{
    // Qt keeps the factories in one list for the whole process: installing ours a second time
    // would only ask it twice.
    QAccessible::removeFactory(&accessibleInterfaceFor);
    QAccessible::installFactory(&accessibleInterfaceFor);
    QAccessible::installUpdateHandler(&tellPlatform);
}

} // namespace vellumbry::app
