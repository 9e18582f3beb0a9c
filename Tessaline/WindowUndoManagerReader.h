#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

class QUndoStack;

namespace tessaline {

// The undo stack a window offers the views inside it: a QUndoStack the window holds as a direct
// child. None when it holds none.
QUndoStack* windowUndoStack(const QWidget* window);

// An empty widget that reports the undo stack of the window it lies in: once when it comes on
// screen, then again each time the stack changes (the window gets, loses or swaps its stack, or
// the reader moves into a window with another one). Nothing is reported before it is first shown,
// and a stack is never reported twice in a row. Main thread.
class WindowUndoManagerReader : public QWidget {
    Q_OBJECT
public:
    using Found = std::function<void(QUndoStack* stack)>;

    explicit WindowUndoManagerReader(Found found, QWidget* parent = nullptr);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchWindow();
    // A child added to a window is not yet what it will be when the event arrives: the stack is
    // looked for once the event loop comes round.
    void checkLater();
    void check();
    void report(QUndoStack* stack);

    Found found_;
    QPointer<QWidget> window_;
    bool appeared_ = false;
    // What was reported last: a stack (held weakly, so a stack that went reads as none) or none.
    QPointer<QUndoStack> reported_;
    bool reportedStack_ = false;
};

} // namespace tessaline
