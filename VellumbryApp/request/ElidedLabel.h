#pragma once

#include <QLabel>

namespace vellumbry::app {

// One line of plain text cut in the middle with "…" when it is wider than the label, so that
// both ends of a path stay readable. The whole text is its tool tip and accessible name.
class ElidedLabel : public QLabel {
    Q_OBJECT
public:
    explicit ElidedLabel(QWidget* parent = nullptr);

    void setFullText(const QString& text);
    const QString& fullText() const { return full_; }

    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void elide();

    QString full_;
};

} // namespace vellumbry::app
