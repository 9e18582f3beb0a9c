#pragma once

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QScrollArea;
class QToolButton;

namespace vellumbry::app {

// A row of tab buttons. Where the pane is too narrow for all of them, the tabs first take less
// room around their titles; only when that is not enough does the row scroll sideways: arrow
// buttons at its end appear then, the wheel scrolls it, and the current tab is scrolled into
// view. No tab is ever out of reach.
class TabStrip : public QWidget {
    Q_OBJECT
public:
    explicit TabStrip(QWidget* parent = nullptr);

    // Appends a tab, taking it as a child.
    void addTab(QWidget* tab);
    // The current tab, kept wholly in view now and whenever the strip is resized.
    void setCurrent(QWidget* tab);
    // Whether the tabs do not all fit, so that the arrows are shown.
    bool overflows() const;
    // The width in which every tab stands in view, with the tighter room if need be: what the
    // pane that holds the strip should give it.
    int neededWidth() const { return neededWidth_; }

    QToolButton* backButton() const { return back_; }
    QToolButton* forwardButton() const { return forward_; }

signals:
    // The tabs or their counts changed what they need.
    void neededWidthChanged(int width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr int trailingSpace = 4;
    static constexpr int roomySpacing = 2;

    void fit();
    void scrollBy(int pixels);
    void updateArrows();

    QToolButton* back_;
    QScrollArea* scroll_;
    QWidget* row_;
    QHBoxLayout* rowLayout_;
    QToolButton* forward_;
    QPointer<QWidget> current_;
    int neededWidth_ = 0;
};

} // namespace vellumbry::app
