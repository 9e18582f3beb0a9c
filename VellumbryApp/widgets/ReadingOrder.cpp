#include "widgets/ReadingOrder.h"

#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QFormLayout>
#include <QGridLayout>
#include <QKeyEvent>
#include <QRadioButton>
#include <QStackedLayout>
#include <QWidget>

#include <algorithm>
#include <map>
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

void addStops(QWidget& widget, std::vector<QWidget*>& stops)
{
    if (!widget.focusProxy() && (widget.focusPolicy() & Qt::TabFocus))
        stops.push_back(&widget);
    for (QWidget* child : childrenInReadingOrder(widget))
        addStops(*child, stops);
}

bool isExclusiveRadio(const QRadioButton& button)
{
    if (const QButtonGroup* group = button.group())
        return group->exclusive();
    return button.autoExclusive();
}

// The radio buttons of one choice: those of one exclusive group, or those that exclude one
// another automatically under one parent.
std::vector<std::vector<QRadioButton*>> radioChoices(QWidget& window)
{
    std::map<const QObject*, std::vector<QRadioButton*>> choices;
    for (QRadioButton* button : window.findChildren<QRadioButton*>()) {
        if (button->window() != &window || !isExclusiveRadio(*button) || button->focusPolicy() == Qt::NoFocus)
            continue;
        const QObject* key = button->group() ? static_cast<const QObject*>(button->group()) : button->parent();
        choices[key].push_back(button);
    }
    std::vector<std::vector<QRadioButton*>> found;
    for (auto& [key, buttons] : choices)
        found.push_back(std::move(buttons));
    return found;
}

void makeOneStop(const std::vector<QRadioButton*>& choice)
{
    const auto checked
        = std::find_if(choice.begin(), choice.end(), [](const QRadioButton* button) { return button->isChecked(); });
    // With none checked yet, Tab comes to the first.
    const QRadioButton* stop = checked != choice.end() ? *checked : choice.front();
    for (QRadioButton* button : choice)
        button->setFocusPolicy(button == stop ? Qt::StrongFocus : Qt::ClickFocus);
}

} // namespace

namespace ReadingOrder {

std::vector<QWidget*> tabStops(QWidget* root)
{
    std::vector<QWidget*> stops;
    if (root)
        addStops(*root, stops);
    return stops;
}

void apply(QWidget* window)
{
    if (!window)
        return;
    for (const auto& choice : radioChoices(*window))
        makeOneStop(choice);
    const std::vector<QWidget*> stops = tabStops(window);
    for (std::size_t index = 1; index < stops.size(); ++index)
        QWidget::setTabOrder(stops[index - 1], stops[index]);
}

} // namespace ReadingOrder

bool ReadingOrderTabs::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    const auto* key = static_cast<const QKeyEvent*>(event);
    if (key->key() != Qt::Key_Tab && key->key() != Qt::Key_Backtab)
        return false;
    // Once, as the key reaches the focused widget; not again as it goes up to its parents.
    QWidget* focused = QApplication::focusWidget();
    if (!focused || watched != focused)
        return false;
    QWidget* window = focused->window();
    if (window->windowType() == Qt::Popup)
        return false;
    ReadingOrder::apply(window);
    return false;
}

} // namespace vellumbry::app
