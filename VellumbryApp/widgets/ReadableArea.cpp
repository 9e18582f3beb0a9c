#include "widgets/ReadableArea.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

namespace vellumbry::app {

namespace {

void collectShown(const QWidget& root, const QWidget& widget, QStringList& texts)
{
    for (QObject* child : widget.children()) {
        auto* part = qobject_cast<QWidget*>(child);
        if (!part || part->isWindow() || !part->isVisibleTo(&root))
            continue;
        if (qobject_cast<QAbstractButton*>(part) || qobject_cast<QLineEdit*>(part) || qobject_cast<QComboBox*>(part)
            || qobject_cast<QScrollBar*>(part))
            continue;
        // A text view reads itself: its text is no part's summary.
        if (qobject_cast<QAbstractScrollArea*>(part) && part->focusPolicy() != Qt::NoFocus)
            continue;
        if (!part->accessibleName().isEmpty()) {
            texts << part->accessibleName();
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(part)) {
            if (!label->text().isEmpty())
                texts << label->text();
            continue;
        }
        collectShown(root, *part, texts);
    }
}

} // namespace

QString shownText(const QWidget& part)
{
    QStringList texts;
    collectShown(part, part, texts);
    return texts.join(QLatin1Char('\n'));
}

ReadableGroupAccessible::ReadableGroupAccessible(QWidget& part)
    : QAccessibleWidget(&part, QAccessible::Grouping)
{
}

QString ReadableGroupAccessible::text(QAccessible::Text kind) const
{
    if (kind != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
        return QAccessibleWidget::text(kind);
    // What is already its name is not read twice.
    QString shown = shownText(*widget());
    const QString name = widget()->accessibleName();
    if (!name.isEmpty() && shown.startsWith(name + QLatin1Char('\n')))
        shown.remove(0, name.size() + 1);
    else if (shown == name)
        shown.clear();
    return shown;
}

ReadableGroup::ReadableGroup(const QString& name, QWidget* parent)
    : QWidget(parent)
{
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
}

QAccessibleInterface* ReadableGroup::makeAccessibleInterface()
{
    return new ReadableGroupAccessible(*this);
}

ReadableArea::ReadableArea(const QString& name, QWidget* parent)
    : QScrollArea(parent)
{
    setAccessibleName(name);
    setFocusPolicy(Qt::StrongFocus);
}

QAccessibleInterface* ReadableArea::makeAccessibleInterface()
{
    return new ReadableGroupAccessible(*this);
}

} // namespace vellumbry::app
