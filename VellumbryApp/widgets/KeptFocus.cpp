/*
 * Records the focus as a list of child indexes, walking from the focused widget up to the part,
 * and follows the list down again in the rebuilt part. The indexes hold only if both builds have
 * their child widgets in the same order.
 */
#include "widgets/KeptFocus.h"

#include "widgets/ReadingOrder.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>

namespace vellumbry::app {

namespace {

// Leaves out child windows such as dialogs and menus, which would shift the indexes after them.
std::vector<QWidget*> childWidgets(const QWidget& parent)
{
    std::vector<QWidget*> found;
    for (QObject* child : parent.children())
        if (auto* widget = qobject_cast<QWidget*>(child); widget && !widget->isWindow())
            found.push_back(widget);
    return found;
}

// Visibility counts, so a part that is not shown yet has no stop.
bool takesTab(const QWidget* widget)
{
    return widget->isVisible() && widget->isEnabled() && (widget->focusPolicy() & Qt::TabFocus);
}

} // namespace

std::optional<KeptFocus> KeptFocus::inside(const QWidget& part)
{
    const QWidget* focused = QApplication::focusWidget();
    if (!focused || !part.isAncestorOf(focused))
        return std::nullopt;
    // Collected from the inside out, then reversed: the second widget of the part's first row
    // gives {0, 1}.
    std::vector<int> path;
    for (const QWidget* at = focused; at != &part; at = at->parentWidget()) {
        const std::vector<QWidget*> siblings = childWidgets(*at->parentWidget());
        path.push_back(int(std::find(siblings.begin(), siblings.end(), at) - siblings.begin()));
    }
    std::reverse(path.begin(), path.end());
    return KeptFocus(std::move(path));
}

void KeptFocus::restore(QWidget& part) const
{
    QWidget* at = &part;
    for (const int index : path_) {
        const std::vector<QWidget*> children = childWidgets(*at);
        if (index >= int(children.size()))
            break;
        at = children[std::size_t(index)];
    }
    giveToFirstStop(*at);
}

bool KeptFocus::giveToFirstStop(QWidget& part)
{
    QWidget* target = &part;
    if (!takesTab(target)) {
        const std::vector<QWidget*> stops = ReadingOrder::tabStops(&part);
        const auto first = std::find_if(stops.begin(), stops.end(), takesTab);
        target = first == stops.end() ? nullptr : *first;
    }
    if (target)
        target->setFocus(Qt::OtherFocusReason);
    return target != nullptr;
}

} // namespace vellumbry::app
