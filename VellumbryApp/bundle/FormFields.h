#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScrollArea>

#include <functional>
#include <string>

namespace vellumbry::app {

// The fields the bundle forms are made of. Each writes every keystroke through `write` (a line
// field without one leaves the wiring to its owner); the
// text a field shows is always plain text.
QLineEdit* lineField(
    const std::string& value, const QString& prompt, std::function<void(std::string)> write, QWidget* parent);
// A multi-line field between `minLines` and `maxLines` tall.
QPlainTextEdit* textArea(
    const std::string& value, int minLines, int maxLines, std::function<void(std::string)> write, QWidget* parent);
QLabel* plainText(const QString& text, QWidget* parent);

// The scrolling column a form builds its fields into, afresh on every rebuild.
struct FormColumn {
    QScrollArea* scroll;
    QWidget* column;
};
FormColumn formColumn(QWidget* form);
// Once the column is built: shows it in the form's layout in place of `shown`, which goes once
// its events are done, since the rebuild may have been asked for by one of its widgets. The
// focus inside `shown` moves to the widget in the same place of the new column.
void showColumn(QWidget* form, QWidget*& shown, const FormColumn& fresh);
void setMonospaced(QWidget* widget);

} // namespace vellumbry::app
