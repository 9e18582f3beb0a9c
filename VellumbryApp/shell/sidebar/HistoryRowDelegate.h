#pragma once

#include <QDateTime>
#include <QStyledItemDelegate>

#include <functional>

namespace vellumbry::app {

// Draws a history row: the badge, the request's name and the status (or a warning sign for a
// failed send) on the first line, and under them when it was sent, relative to the moment the
// row is drawn.
class HistoryRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using Clock = std::function<QDateTime()>;

    explicit HistoryRowDelegate(Clock now, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The smaller font of the status and the date.
    static QFont captionFont(const QFont& rowFont);

private:
    Clock now_;
};

} // namespace vellumbry::app
