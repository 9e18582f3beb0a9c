#pragma once

#include <QLabel>

namespace vellumbry::app {

// The small heading above a table or a list: the text as given, in the heading font (the
// application font, semibold), with 6 points of space above it.
class SectionTitle : public QLabel {
    Q_OBJECT
public:
    explicit SectionTitle(const QString& text, QWidget* parent = nullptr);
};

} // namespace vellumbry::app
