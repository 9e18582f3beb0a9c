#pragma once

#include <QWidget>

namespace vellumbry::app {

// The request line under the sheet's title: one line of plain text that, when too long for its width, loses characters
// in the middle, so that both the start (a method and host) and the end (a path's last part) stay readable. The whole
// text is its tool tip and accessible name.
class BurstRequestLine : public QWidget {
    Q_OBJECT
public:
    explicit BurstRequestLine(QWidget* parent = nullptr);

    void setText(const QString& text);
    const QString& text() const { return text_; }
    // The text as drawn at the present width.
    QString shownText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

} // namespace vellumbry::app
