#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

namespace vellumbry::app {

// The sheet that lists the open-source components the app is built on, each with its licence.
// It shows fixed text only.
class AcknowledgementsView : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        QString name;
        QString description;
        QStringList ownership;
        // The licence's text among the app's resources.
        QString licence;
    };
    static const std::vector<Entry>& entries();
    // The ownership lines, an empty line, then the licence's text.
    static QString notice(const Entry& entry);

    // Its size where the screen has room; on a shorter screen the list scrolls in less height,
    // the title above it and Done below it still in view.
    static constexpr QSize preferredSize { 600, 620 };

    AcknowledgementsView(std::function<void()> dismiss, QWidget* parent);

    QSize sizeHint() const override { return preferredSize; }
};

} // namespace vellumbry::app
