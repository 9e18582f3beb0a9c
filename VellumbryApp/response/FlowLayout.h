#pragma once

#include <QLayout>
#include <QList>

namespace vellumbry::app {

// Lays its items out left to right at their preferred sizes, each centred on its line, and
// starts a new line where the next item would run past the right edge: however narrow the
// width, nothing is cut and nothing scrolls out of view. Its height follows its width.
class FlowLayout : public QLayout {
public:
    FlowLayout(QWidget* parent, int horizontalSpacing, int verticalSpacing);
    ~FlowLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    // Every item on one line.
    QSize sizeHint() const override;
    // The widest item alone.
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

    // The room the first `items` items leave on their last line at this width, after the spacing
    // a next item would keep from them: what a next item may take without starting a new line.
    int roomAfter(int items, int width) const;

private:
    struct Line {
        int end = 0; // the right edge of its last item, relative to the content's left
        int height = 0;
    };
    // Lays the first `items` items out in `area`, placing them when `place`; the last line and the
    // height taken.
    std::pair<Line, int> arrange(const QRect& area, qsizetype items, bool place) const;

    QList<QLayoutItem*> items_;
    int horizontal_;
    int vertical_;
};

} // namespace vellumbry::app
