#include "widgets/ThemeTint.h"

#include "widgets/Icons.h"

#include <QAbstractButton>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QPointer>
#include <QWidget>

#include <string>

namespace vellumbry::app {

namespace {

// The palette the widget sits in: its parent's, or the application's for its class. Its own may
// hold a tint already, and a dark tint would make a light theme look dark.
QPalette surroundingPalette(const QWidget& widget)
{
    if (const QWidget* parent = widget.parentWidget())
        return parent->palette();
    return QApplication::palette(&widget);
}

// Lives as a child of the widget it follows and goes with it. Hears of a new palette from the
// widget and from its parent: a widget whose style sheet sets its palette whole hears of none.
class PaletteFollower : public QObject {
public:
    PaletteFollower(QWidget& widget, std::function<void(const QPalette&)> apply)
        : QObject(&widget)
        , widget_(widget)
        , apply_(std::move(apply))
    {
        widget.installEventFilter(this);
        followParent();
        applyAround();
    }

    void replace(std::function<void(const QPalette&)> apply)
    {
        apply_ = std::move(apply);
        applyAround();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        const auto type = event->type();
        const bool fromWidget = watched == &widget_
            && (type == QEvent::PaletteChange || type == QEvent::ApplicationPaletteChange
                || type == QEvent::ParentChange);
        const bool fromParent = watched == parent_.data() && type == QEvent::PaletteChange;
        if ((fromWidget || fromParent) && !pending_ && !applying_) {
            // Widgets hear of a new palette in no set order: wait until the parent has taken it.
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending_ = false;
                    followParent();
                    applyAround();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    void followParent()
    {
        QWidget* parent = widget_.parentWidget();
        if (parent == parent_)
            return;
        if (parent_)
            parent_->removeEventFilter(this);
        parent_ = parent;
        if (parent_)
            parent_->installEventFilter(this);
    }

    // What the widget does with the palette (a tint, a style sheet) changes its own palette, which
    // comes back here while it is done: that is no change around it, or each turn of the event
    // loop would apply it again.
    void applyAround()
    {
        applying_ = true;
        apply_(surroundingPalette(widget_));
        applying_ = false;
    }

    QWidget& widget_;
    QPointer<QWidget> parent_;  // the parent heard from; gone with it
    std::function<void(const QPalette&)> apply_;
    bool pending_ = false;
    bool applying_ = false;
};

void applyTint(QWidget& widget, QColor color)
{
    QPalette palette = widget.palette();
    if (palette.isBrushSet(QPalette::Active, QPalette::WindowText)
        && palette.color(QPalette::Active, QPalette::WindowText) == color)
        return;
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        palette.setColor(QPalette::Active, role, color);
        palette.setColor(QPalette::Inactive, role, color);
    }
    widget.setPalette(palette);
}

} // namespace

void followPalette(QWidget* widget, std::string_view role, std::function<void(const QPalette&)> apply)
{
    const QString name
        = QStringLiteral("vellumbry-palette-") + QString::fromLatin1(role.data(), qsizetype(role.size()));
    // The follower has no meta-object of its own; its object name tells it apart.
    if (auto* follower = widget->findChild<QObject*>(name, Qt::FindDirectChildrenOnly)) {
        static_cast<PaletteFollower*>(follower)->replace(std::move(apply));
        return;
    }
    auto* follower = new PaletteFollower(*widget, std::move(apply));
    follower->setObjectName(name);
}

void tintText(QWidget* widget, ThemeColor color)
{
    followPalette(
        widget, "tint", [widget, color](const QPalette& palette) { applyTint(*widget, color.resolve(palette)); });
}

void setSymbol(QAbstractButton* button, std::string_view symbol, ThemeColor color)
{
    followPalette(button, "symbol", [button, symbol = std::string(symbol), color](const QPalette& palette) {
        button->setIcon(symbolIcon(symbol, color, palette));
    });
}

void setSymbol(QLabel* label, std::string_view symbol, int size, ThemeColor color)
{
    followPalette(label, "symbol", [label, symbol = std::string(symbol), size, color](const QPalette& palette) {
        label->setPixmap(symbolIcon(symbol, color, palette).pixmap(QSize(size, size), label->devicePixelRatioF()));
    });
}

} // namespace vellumbry::app
