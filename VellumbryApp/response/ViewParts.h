#pragma once

#include "response/ListRow.h"

#include "widgets/ThemeColor.h"

#include <QLabel>
#include <QScrollArea>
#include <QWidget>

#include <string_view>

class QLabel;
class QFrame;

namespace vellumbry::app {

// A thin line between the parts of a view.
QFrame* partDivider(QWidget* parent);

// The heading font: the application font, semibold.
QFont headlineFont(const QFont& base);

// A symbol and a text side by side, in one colour that follows light and dark; the text shown as
// given. Read as one element: its text, or the accessible name given.
class SymbolLabel : public QWidget {
    Q_OBJECT
public:
    SymbolLabel(
        std::string_view symbol, const QString& text, ThemeColor color, TextStyle style, QWidget* parent = nullptr);

    QString text() const;
    QLabel* textLabel() const { return text_; }
    // Wraps the text within the width it gets.
    void setWordWrap(bool wraps);

private:
    QLabel* symbol_;
    QLabel* text_;
};

// A row that scrolls sideways when it does not fit, without scroll bars: the wheel moves it.
class SidewaysStrip : public QScrollArea {
    Q_OBJECT
public:
    explicit SidewaysStrip(QWidget* content, QWidget* parent = nullptr);
    // After the content changed: takes its new size.
    void refit();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void wheelEvent(QWheelEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
};

} // namespace vellumbry::app
