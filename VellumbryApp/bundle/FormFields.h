#pragma once

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include <functional>
#include <string>


namespace vellumbry::app {

// The fields the bundle forms are made of. Each writes every keystroke through `write` (a line
// field without one leaves the wiring to its owner); the
// text a field shows is always plain text.
QLineEdit* lineField(const std::string& value, const QString& prompt, std::function<void(std::string)> write,
    QWidget* parent);
// A multi-line field between `minLines` and `maxLines` tall.
QPlainTextEdit* textArea(const std::string& value, int minLines, int maxLines, std::function<void(std::string)> write,
    QWidget* parent);
QLabel* plainText(const QString& text, QWidget* parent);
void setMonospaced(QWidget* widget);

}  // namespace vellumbry::app
