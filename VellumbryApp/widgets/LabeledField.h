#pragma once

#include <QWidget>

class QLabel;

namespace vellumbry::app {

// A control with a caption in front: the caption in a column 80 pixels wide, aligned to the
// control, in the dimmed text colour. Rows of them line their controls up.
class LabeledField : public QWidget {
    Q_OBJECT
public:
    static constexpr int captionWidth = 80;

    // Takes `content` as its child.
    LabeledField(const QString& title, QWidget* content, QWidget* parent = nullptr);

    QString title() const;
    QWidget* content() const { return content_; }

private:
    QLabel* caption_;
    QWidget* content_;
};

} // namespace vellumbry::app
