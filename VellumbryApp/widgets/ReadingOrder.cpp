#include "widgets/ReadingOrder.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>
#include <tuple>

namespace vellumbry::app {

namespace {

// Whether `a` is read before `b` where both are placed by hand: the higher first, unless they
// stand side by side (their heights overlap), then the one on the left.
bool readBefore(const QWidget* a, const QWidget* b)
{
    const QRect first = a->geometry();
    const QRect second = b->geometry();
    const bool sideBySide = first.top() < second.bottom() && second.top() < first.bottom();
    if (sideBySide)
        return first.left() < second.left();
    return first.top() < second.top();
}

void addLaidOut(const QLayout& layout, const QWidget* owner, std::vector<QWidget*>& found);

// The item's widget (a child of the layout's owner) or the widgets of its nested layout.
void addItem(QLayoutItem* item, const QWidget* owner, std::vector<QWidget*>& found)
{
    if (!item)
        return;
    if (QWidget* widget = item->widget()) {
        if (widget->parentWidget() == owner)
            found.push_back(widget);
        return;
    }
    if (const QLayout* nested = item->layout())
        addLaidOut(*nested, owner, found);
}

void addLaidOut(const QLayout& layout, const QWidget* owner, std::vector<QWidget*>& found)
{
    // A grid and a form keep their items in the order they were added: read them by place.
    std::vector<std::tuple<int, int, int>> places;
    if (const auto* grid = qobject_cast<const QGridLayout*>(&layout)) {
        for (int index = 0; index < grid->count(); ++index) {
            int row = 0, column = 0, rows = 0, columns = 0;
            grid->getItemPosition(index, &row, &column, &rows, &columns);
            places.emplace_back(row, column, index);
        }
    } else if (const auto* form = qobject_cast<const QFormLayout*>(&layout)) {
        for (int index = 0; index < form->count(); ++index) {
            int row = 0;
            QFormLayout::ItemRole role = QFormLayout::LabelRole;
            form->getItemPosition(index, &row, &role);
            places.emplace_back(row, role == QFormLayout::LabelRole ? 0 : 1, index);
        }
    } else {
        const auto* box = qobject_cast<const QBoxLayout*>(&layout);
        const bool reversed = box
            && (box->direction() == QBoxLayout::RightToLeft || box->direction() == QBoxLayout::BottomToTop);
        for (int index = 0; index < layout.count(); ++index)
            places.emplace_back(0, reversed ? layout.count() - index : index, index);
    }
    std::stable_sort(places.begin(), places.end());
    for (const auto& [row, column, index] : places)
        addItem(layout.itemAt(index), owner, found);
}

// The layouts Qt and the app lay their children out with in reading order; others (a main
// window's, a tool bar's) place them where the geometry says.
bool readsInOrder(const QLayout* layout)
{
    return qobject_cast<const QBoxLayout*>(layout) || qobject_cast<const QGridLayout*>(layout)
        || qobject_cast<const QFormLayout*>(layout) || qobject_cast<const QStackedLayout*>(layout);
}

std::vector<QWidget*> childrenInReadingOrder(const QWidget& parent)
{
    std::vector<QWidget*> ordered;
    if (readsInOrder(parent.layout()))
        addLaidOut(*parent.layout(), &parent, ordered);
    std::vector<QWidget*> placed;
    for (QObject* object : parent.children()) {
        auto* child = qobject_cast<QWidget*>(object);
        if (!child || child->isWindow() || std::find(ordered.begin(), ordered.end(), child) != ordered.end())
            continue;
        // Each in front of the first it is read before: a handful at most, and no order is asked
        // of a comparison that need not be transitive.
        const auto before = std::find_if(
            placed.begin(), placed.end(), [child](const QWidget* other) { return readBefore(child, other); });
        placed.insert(before, child);
    }
    ordered.insert(ordered.end(), placed.begin(), placed.end());
    return ordered;
}

bool isExclusiveRadio(const QRadioButton& button)
{
    if (const QButtonGroup* group = button.group())
        return group->exclusive();
    return button.autoExclusive();
}

// The buttons of the radio's choice: those of its exclusive group, or those that exclude one
// another automatically under its parent.
QList<QRadioButton*> choiceOf(const QRadioButton& button)
{
    QList<QRadioButton*> choice;
    if (const QButtonGroup* group = button.group()) {
        for (QAbstractButton* member : group->buttons())
            if (auto* radio = qobject_cast<QRadioButton*>(member))
                choice << radio;
        return choice;
    }
    for (QObject* sibling : button.parent()->children())
        if (auto* radio = qobject_cast<QRadioButton*>(sibling); radio && radio->autoExclusive())
            choice << radio;
    return choice;
}

// A choice of radio buttons is one stop, at its checked button, or at its first while none is.
bool isChoiceStop(const QRadioButton& button)
{
    const QList<QRadioButton*> choice = choiceOf(button);
    const auto checked
        = std::find_if(choice.begin(), choice.end(), [](const QRadioButton* radio) { return radio->isChecked(); });
    if (checked != choice.end())
        return *checked == &button;
    return !choice.isEmpty() && choice.front() == &button;
}

bool isStop(const QWidget& widget)
{
    if (widget.focusProxy())
        return false;
    // A scroll area that only holds a page is no stop of its own: its fields are. One named for
    // what it shows (a text to read) is.
    if (qobject_cast<const QScrollArea*>(&widget) && widget.accessibleName().isEmpty())
        return false;
    // Qt keeps Tab for the button of a choice focused last, which need not be the checked one:
    // the choice decides here instead.
    if (const auto* radio = qobject_cast<const QRadioButton*>(&widget); radio && isExclusiveRadio(*radio))
        return widget.focusPolicy() != Qt::NoFocus && isChoiceStop(*radio);
    return widget.focusPolicy() & Qt::TabFocus;
}

// Every widget that can hold the focus, in reading order, and whether Tab stops at it.
void addFocusable(QWidget& widget, std::vector<std::pair<QWidget*, bool>>& found)
{
    if (!widget.focusProxy() && widget.focusPolicy() != Qt::NoFocus)
        found.emplace_back(&widget, isStop(widget));
    for (QWidget* child : childrenInReadingOrder(widget))
        addFocusable(*child, found);
}

std::vector<std::pair<QWidget*, bool>> focusable(QWidget& root)
{
    std::vector<std::pair<QWidget*, bool>> found;
    addFocusable(root, found);
    return found;
}

bool reachable(const QWidget& widget, const QWidget& window)
{
    return widget.isVisible() && widget.isEnabled() && widget.window() == &window;
}

// Widgets that take Tab for themselves: an editable text area that types it, a view that moves
// between its cells with it. Ctrl+Tab moves on from them.
bool takesTabItself(const QWidget& widget)
{
    if (const auto* plain = qobject_cast<const QPlainTextEdit*>(&widget))
        return !plain->tabChangesFocus() && (plain->textInteractionFlags() & Qt::TextEditable);
    if (const auto* rich = qobject_cast<const QTextEdit*>(&widget))
        return !rich->tabChangesFocus() && (rich->textInteractionFlags() & Qt::TextEditable);
    if (const auto* view = qobject_cast<const QAbstractItemView*>(&widget))
        return view->tabKeyNavigation();
    return false;
}

} // namespace

namespace ReadingOrder {

std::vector<QWidget*> tabStops(QWidget* root)
{
    std::vector<QWidget*> stops;
    if (!root)
        return stops;
    for (const auto& [widget, stop] : focusable(*root))
        if (stop)
            stops.push_back(widget);
    return stops;
}

QWidget* nextStop(QWidget* window, QWidget* from, bool forward)
{
    if (!window || !from)
        return nullptr;
    const std::vector<std::pair<QWidget*, bool>> all = focusable(*window);
    // Where the focus stands: the widget itself, or the one it is part of (the field of a spin box).
    auto at = all.end();
    for (const QWidget* part = from; part && at == all.end() && part != window; part = part->parentWidget())
        at = std::find_if(all.begin(), all.end(), [part](const auto& each) { return each.first == part; });
    if (at == all.end())
        return nullptr;
    const auto count = static_cast<std::ptrdiff_t>(all.size());
    const std::ptrdiff_t start = at - all.begin();
    for (std::ptrdiff_t step = 1; step < count; ++step) {
        const std::ptrdiff_t index = ((forward ? start + step : start - step) % count + count) % count;
        const auto& [widget, stop] = all[static_cast<std::size_t>(index)];
        if (stop && widget != from && reachable(*widget, *window))
            return widget;
    }
    return nullptr;
}

} // namespace ReadingOrder

bool ReadingOrderTabs::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if ((key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        || (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier)))
        return false;
    // Once, as the key reaches the focused widget; not again as it goes up to its parents.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || watched != focused || focused->window()->windowType() == Qt::Popup)
        return false;
    if (!(modifiers & Qt::ControlModifier) && takesTabItself(*focused))
        return false;
    const bool forward = key->key() == Qt::Key_Tab && !(modifiers & Qt::ShiftModifier);
    QWidget* next = ReadingOrder::nextStop(focused->window(), focused, forward);
    // Where the window has no other stop, Qt's own handling stands.
    if (!next)
        return false;
    next->setFocus(forward ? Qt::TabFocusReason : Qt::BacktabFocusReason);
    // As Qt's own Tab does, the pages that scroll bring the new stop into view.
    for (QWidget* above = next->parentWidget(); above; above = above->parentWidget())
        if (auto* scroll = qobject_cast<QScrollArea*>(above))
            scroll->ensureWidgetVisible(next);
    return true;
}

} // namespace vellumbry::app
