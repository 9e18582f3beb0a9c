/*
 * Builds frameless scroll areas: scrollArea makes the bare one, scrolled puts a padded form in it,
 * and fillWithScrollArea makes it the whole of an owner.
 */
#include "widgets/ScrollPages.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace vellumbry::app {

QScrollArea* scrollArea(QWidget* content, QWidget* parent)
{
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus);
    if (content)
        scroll->setWidget(content);
    return scroll;
}

QScrollArea* scrolled(QWidget* inner, QWidget* parent)
{
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(14, 14, 14, 14);
    inner->setParent(content);
    column->addWidget(inner);
    // The stretch takes spare height, so a short form stays at the top.
    column->addStretch(1);
    return scrollArea(content, parent);
}

QScrollArea* fillWithScrollArea(QWidget* owner, QWidget* content, Qt::ScrollBarPolicy verticalBar)
{
    auto* scroll = scrollArea(content, owner);
    scroll->setVerticalScrollBarPolicy(verticalBar);
    // The owner must have no layout yet, since a widget holds only one.
    auto* layout = new QVBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(scroll);
    return scroll;
}

} // namespace vellumbry::app
