/*
 * Gathers the text shown within a widget and offers it to assistive technology as the description
 * of a group that can take the focus, with a frame drawn while it has it. ReadableGroup and
 * ReadableArea differ in scrolling but share the accessible class, whose text() walks the children
 * through shownText() on each request. No text is stored, so nothing has to be told when a child
 * changes.
 */
#include "widgets/ReadableArea.h"

#include "widgets/WrappingText.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QComboBox>
#include <QLabel>
#include <QEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>

namespace vellumbry::app {

namespace {

void collectShown(const QWidget& root, const QWidget& widget, QStringList& texts)
{
    // The order is that of children(), which follows creation and raising and not the layout, so
    // widgets should be made in the order they are to be read.
    for (QObject* child : widget.children()) {
        auto* part = qobject_cast<QWidget*>(child);
        // Visibility is asked relative to the root, so texts are still found while the root itself
        // is hidden. Child windows such as dialogs are not part of what it shows.
        if (!part || part->isWindow() || !part->isVisibleTo(&root))
            continue;
        if (qobject_cast<QAbstractButton*>(part) || qobject_cast<QLineEdit*>(part) || qobject_cast<QComboBox*>(part)
            || qobject_cast<QScrollBar*>(part))
            continue;
        // A text shown as a label is read as one.
        if (auto* text = qobject_cast<WrappingText*>(part)) {
            if (!text->text().isEmpty())
                texts << text->text();
            continue;
        }
        // A text view reads itself: its text is no part's summary.
        if (qobject_cast<QAbstractScrollArea*>(part) && part->focusPolicy() != Qt::NoFocus)
            continue;
        // A name speaks for everything inside the widget, so the walk goes no deeper. It is tested
        // before the label's text so that a named label is read by its name.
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

// The frame: a child covering its part, drawn above the part's children, that lets the mouse
// through and is no part of what assistive technology reads.
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget& part)
        : QWidget(&part)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
        // The part owns the ring as its child, so the filter lasts as long as the part.
        part.installEventFilter(this);
        hide();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* part = static_cast<QWidget*>(watched);
        switch (event->type()) {
        case QEvent::FocusIn:
        case QEvent::FocusOut:
        case QEvent::Resize:
        case QEvent::ChildAdded:
            // One path serves all four events: focus shows or hides the ring, a resize refits it,
            // and a new child would otherwise lie above it until it is raised.
            setGeometry(part->rect());
            setVisible(part->hasFocus());
            if (isVisible())
                raise();
            break;
        default:
            break;
        }
        // False lets the part handle the event as well.
        return false;
    }

    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(palette().color(QPalette::Highlight));
        pen.setWidthF(2);
        painter.setPen(pen);
        // A pen 2 wide reaches 1 to each side of its line, so the inset of 1 keeps the stroke
        // inside: at width 100 the line runs from 1 to 99 and the paint from 0 to 100.
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 4, 4);
    }
};

} // namespace

void showFocusRing(QWidget& part)
{
    new FocusRing(part);
}

QString shownText(const QWidget& part)
{
    QStringList texts;
    // The walk starts at the children, so the part's own name and focus policy do not count.
    collectShown(part, part, texts);
    return texts.join(QLatin1Char('\n'));
}

ReadableGroupAccessible::ReadableGroupAccessible(QWidget& part)
    : QAccessibleWidget(&part, QAccessible::Grouping)
{
}

QString ReadableGroupAccessible::text(QAccessible::Text kind) const
{
    // A description set on the widget wins over the gathered text.
    if (kind != QAccessible::Description || !widget()->accessibleDescription().isEmpty())
        return QAccessibleWidget::text(kind);
    // What is already its name is not read twice.
    QString shown = shownText(*widget());
    const QString name = widget()->accessibleName();
    // The name is cut only as a whole first line: "Error" leaves "Timed out" of "Error\nTimed
    // out", but "Errors found" stays whole.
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
    showFocusRing(*this);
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
    showFocusRing(*this);
}

QAccessibleInterface* ReadableArea::makeAccessibleInterface()
{
    // The walk reaches the content through the viewport and passes over the scroll bars.
    return new ReadableGroupAccessible(*this);
}

} // namespace vellumbry::app
