#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QPlainTextEdit;

namespace vellumbry::app {

// The reference card of what scripts and tests can call, as fixed text, with a "Done" button.
class ScriptAPIView : public QWidget {
    Q_OBJECT
public:
    // Its size where the screen has room; on a shorter screen the card scrolls in less height,
    // the title and the note above it and Done below it still in view.
    static constexpr QSize preferredSize { 560, 600 };

    ScriptAPIView(std::function<void()> dismiss, QWidget* parent = nullptr);

    QSize sizeHint() const override { return preferredSize; }

    // The card, line by line, the same as the Script API button's; the last line has no line
    // break after it.
    static QString card();

    QPlainTextEdit* cardView() const { return card_; }

private:
    QPlainTextEdit* card_;
};

} // namespace vellumbry::app
