#pragma once

#include "VindalorFeed.h"

#include <QAbstractButton>
#include <QColor>
#include <QString>
#include <QUrl>

#include <functional>

class QLabel;

namespace vellumbry::app {

// How one row of the list looks and what it opens; made by pure functions below, shown by
// VindalorRow.
struct VindalorRowContent {
    QString symbol; // the icon's name as the feed gives it
    QColor tint;
    QString title;
    QString detail; // may be empty
    QString accessibleName;
    QUrl link;
    QChar initial; // drawn when the icon theme has no icon of the symbol's name

    friend bool operator==(const VindalorRowContent&, const VindalorRowContent&) = default;
};

// The row of an entry, or none when its link can't be made (the entry is then not shown).
std::optional<VindalorRowContent> rowContent(
    const VindalorEntry& entry, const QString& utmSource, const QString& language);
// The last row of a direct build: every app on the maker's site.
VindalorRowContent seeAllRowContent(const QString& utmSource);
// The maker's page of all apps, tagged with the campaign; a source that isn't a slug becomes
// "mac-app".
QUrl seeAllURL(const QString& utmSource);
// The colour of a tint name; blue for any name it doesn't know.
QColor tintColor(const QString& tint);
// The icon theme's name for a feed symbol: the dots of the symbol are the name's hyphens.
QString themeIconName(const QString& symbol);

// One clickable row: the tinted icon, the name over the detail, and an arrow saying that it
// leaves the app. The whole row takes clicks and the keyboard.
class VindalorRow : public QAbstractButton {
    Q_OBJECT
public:
    VindalorRow(const VindalorRowContent& content, QWidget* parent = nullptr);

    const VindalorRowContent& content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    VindalorRowContent content_;
    bool hovered_ = false;
};

} // namespace vellumbry::app
