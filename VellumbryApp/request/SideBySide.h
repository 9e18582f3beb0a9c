#pragma once

#include <QWidget>

namespace vellumbry::app {

// Two panes side by side with a draggable divider: the left one as wide as the fraction gives
// (clamped, see SplitGeometry; never narrower than its content's least width while the right one
// has room), the right one taking the rest. The divider's handle is 7 pixels wide over a
// one-pixel line. A drag moves the panes as it goes and reports the fraction it ends with, for
// the owner to keep. The handle is also reached by Tab, and the left and right arrow keys move it
// a step.
class SideBySide : public QWidget {
    Q_OBJECT
public:
    static constexpr int handleWidth = 7;
    static constexpr const char* dividerName = "Divider between the request and the response";

    SideBySide(double fraction, QWidget* parent = nullptr);

    // Takes both panes as children.
    void setPanes(QWidget* left, QWidget* right);
    QWidget* left() const { return left_; }
    QWidget* right() const { return right_; }

    double fraction() const { return fraction_; }
    // The owner's fraction; re-applies the clamp to the current width.
    void setFraction(double fraction);
    // The width the left pane's content needs (its row of tabs), kept before the fraction as far
    // as the right pane keeps its minimum; the stored fraction is left as it is.
    void setLeastLeftWidth(int least);
    int leftWidth() const;
    QWidget* handle() const;

    // A step of assistive technologies or the keyboard: +1 wider, -1 narrower.
    void step(int direction);
    // A fraction assistive technology asked for, clamped as a drag is.
    void choose(double wanted);

    QSize minimumSizeHint() const override;

signals:
    // A drag or a step ended with this fraction.
    void fractionChosen(double fraction);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class Handle;
    class AccessibleHandle;

    void place();
    void dragBy(int startWidth, int translation);
    void describe();

    double fraction_;
    int least_;
    QWidget* left_ = nullptr;
    QWidget* right_ = nullptr;
    Handle* handle_;
};

} // namespace vellumbry::app
