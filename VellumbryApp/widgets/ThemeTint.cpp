#include "widgets/ThemeTint.h"

#include <QApplication>
#include <QEvent>
#include <QPalette>
#include <QPointer>
#include <QWidget>

namespace vellumbry::app {

namespace {

constexpr auto tintName = "vellumbry-tint";

// The palette the widget would have without a tint: its parent's, or the application's for its
// class. Its own palette already holds the tint and would make a dark tint look like a light theme.
QPalette surroundingPalette(const QWidget& widget)
{
    if (const QWidget* parent = widget.parentWidget())
        return parent->palette();
    return QApplication::palette(&widget);
}

void applyTint(QWidget& widget, ThemeColor color)
{
    const QColor resolved = color.resolve(surroundingPalette(widget));
    QPalette palette = widget.palette();
    if (palette.color(QPalette::Active, QPalette::WindowText) == resolved
        && palette.isBrushSet(QPalette::Active, QPalette::WindowText))
        return;
    for (const auto role : { QPalette::WindowText, QPalette::Text, QPalette::ButtonText }) {
        palette.setColor(QPalette::Active, role, resolved);
        palette.setColor(QPalette::Inactive, role, resolved);
    }
    widget.setPalette(palette);
}

// Lives as a child of the tinted widget and goes with it.
class Tint : public QObject {
public:
    Tint(QWidget& widget, ThemeColor color)
        : QObject(&widget)
        , widget_(widget)
        , color_(color)
    {
        setObjectName(QString::fromLatin1(tintName));
        widget.installEventFilter(this);
        applyTint(widget, color);
    }

    void setColor(ThemeColor color)
    {
        color_ = color;
        applyTint(widget_, color_);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &widget_ && !pending_
            && (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange
                || event->type() == QEvent::ParentChange)) {
            // Widgets hear of a new palette in no set order: wait until the parent has taken it.
            // Our own change of the palette comes back here once and then finds nothing to do.
            pending_ = true;
            QMetaObject::invokeMethod(
                this,
                [this] {
                    pending_ = false;
                    applyTint(widget_, color_);
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    QWidget& widget_;
    ThemeColor color_;
    bool pending_ = false;
};

} // namespace

void tintText(QWidget* widget, ThemeColor color)
{
    // Tint has no meta-object of its own; its object name is what tells it apart.
    if (auto* tint = widget->findChild<QObject*>(QString::fromLatin1(tintName), Qt::FindDirectChildrenOnly)) {
        static_cast<Tint*>(tint)->setColor(color);
        return;
    }
    new Tint(*widget, color);
}

} // namespace vellumbry::app
