#pragma once

#include <QWidget>

#include <functional>

namespace tessaline {

// An empty widget that reports the window it lies in: each time it moves into a window, and
// once more when it is shown. Callers get the same window more than once.
class WindowReader : public QWidget {
    Q_OBJECT
public:
    using Found = std::function<void(QWidget* window)>;

    explicit WindowReader(Found found, QWidget* parent = nullptr);

    void setFound(Found found);

protected:
    bool event(QEvent* event) override;

private:
    void report();

    Found found_;
};

} // namespace tessaline
