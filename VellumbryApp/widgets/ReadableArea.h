#pragma once

#include "widgets/Accessibility.h"

#include <QAccessibleWidget>
#include <QScrollArea>

namespace vellumbry::app {

// The texts a part of a window shows, in reading order, one a line: for each widget on screen
// within it, its accessible name when it has one (a status badge reads "Status 200, OK"), else
// a label's text, else what the widgets within it show. Buttons and fields are left out: they
// are read as the focus comes to them.
QString shownText(const QWidget& part);

// A part of a window that shows results to read (a request's error, a response's timing, a
// tool's result, a burst's figures) as assistive technology sees it: a group named by what it
// is, whose description is the text it shows, so that a screen reader reads it whole as the
// focus comes to it. The text is read again each time it is asked for.
class ReadableGroupAccessible : public QAccessibleWidget {
public:
    explicit ReadableGroupAccessible(QWidget& part);

    QString text(QAccessible::Text kind) const override;
};

// A block of results to read that does not scroll: a stop of the Tab chain, named as given and
// described by what it shows.
class ReadableGroup : public QWidget, public DescribesItself {
    Q_OBJECT
public:
    explicit ReadableGroup(const QString& name, QWidget* parent = nullptr);

    QAccessibleInterface* makeAccessibleInterface() override;
};

// A scrolling area of results to read: a stop of the Tab chain, named as given and described by
// what it shows (ReadableGroupAccessible), never an unnamed part that only scrolls.
class ReadableArea : public QScrollArea, public DescribesItself {
    Q_OBJECT
public:
    explicit ReadableArea(const QString& name, QWidget* parent = nullptr);

    QAccessibleInterface* makeAccessibleInterface() override;
};

} // namespace vellumbry::app
