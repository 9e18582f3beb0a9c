#pragma once

#include <optional>
#include <vector>

class QWidget;

namespace vellumbry::app {

// The keyboard focus inside a part of a window that is about to be built afresh (a row, a form),
// kept as the focused widget's place in the part, so that the widget in the same place of the
// new build takes it: the toggle just pressed, the field just typed in. A screen reader then
// hears the control the user pressed, not wherever Qt let the focus fall.
class KeptFocus {
public:
    // The place of the focused widget inside `part`; none when the focus is elsewhere.
    static std::optional<KeptFocus> inside(const QWidget& part);

    // Gives the focus to the widget in the same place under `part` (the new build); where that
    // place is gone, to the first widget Tab can reach in the deepest place still there.
    void restore(QWidget& part) const;

    // Gives the focus to the first widget Tab can reach in `part`, or `part` itself when Tab
    // reaches it; false when there is none.
    static bool giveToFirstStop(QWidget& part);

private:
    explicit KeptFocus(std::vector<int> path)
        : path_(std::move(path))
    {
    }

    // Child by child from the part down, counting only the widgets among each one's children.
    std::vector<int> path_;
};

} // namespace vellumbry::app
