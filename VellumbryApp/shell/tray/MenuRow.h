#pragma once

#include <QAbstractButton>
#include <QString>

#include <optional>
#include <string_view>

class QLabel;

namespace vellumbry::app {

// The look every row of the tray panel shares: the whole padded row takes the click, and an
// enabled row under the pointer lies on a rounded wash of the accent colour, stronger while
// pressed. A disabled row is drawn faded.
class MenuRowStyle : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr qreal disabledOpacity = 0.45;
    static constexpr qreal hoverWash = 0.18;
    static constexpr qreal pressedWash = 0.35;

    explicit MenuRowStyle(QWidget* parent = nullptr);

    // The wash behind the row now, as an opacity of the accent colour; 0 when clear.
    qreal wash() const;
    // The opacity the row is drawn at.
    qreal drawnOpacity() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // A label inside the row that leaves the clicks to it.
    QLabel* addLabel(const QString& text, QWidget* parent);

private:
    void applyOpacity();
};

// One action row: a symbol, the title (with an optional badge) and an optional second line,
// and an optional shortcut text at the right end.
class MenuRow : public MenuRowStyle {
    Q_OBJECT
public:
    MenuRow(const QString& title, std::string_view icon, QWidget* parent = nullptr);

    QString title() const;
    std::optional<QString> detail() const;
    void setDetail(const std::optional<QString>& detail);
    void setShortcut(const QString& shortcut);
    void setBadge(const QString& badge);

private:
    void updateAccessibleName();

    QLabel* icon_;
    QLabel* title_;
    QLabel* badge_;
    QLabel* detail_;
    QLabel* shortcut_;
};

} // namespace vellumbry::app
