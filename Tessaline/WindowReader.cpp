#include "WindowReader.h"

#include <QEvent>

namespace tessaline {

WindowReader::WindowReader(Found found, QWidget* parent)
    : QWidget(parent)
    , found_(std::move(found))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFixedSize(0, 0);
    report();
}

void WindowReader::setFound(Found found)
{
    found_ = std::move(found);
    report();
}

bool WindowReader::event(QEvent* event)
{
    if (event->type() == QEvent::ParentChange || event->type() == QEvent::Show)
        report();
    return QWidget::event(event);
}

void WindowReader::report()
{
    // Without a parent the reader is its own window, and lies in none.
    if (found_ && parentWidget())
        found_(window());
}

} // namespace tessaline
