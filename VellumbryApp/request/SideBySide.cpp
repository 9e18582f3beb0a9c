#include "request/SideBySide.h"

#include "request/SplitGeometry.h"
#include "widgets/Accessibility.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <optional>

namespace vellumbry::app {

// The transparent strip over the divider line that answers the pointer.
class SideBySide::Handle : public QWidget, public DescribesItself {
public:
    explicit Handle(SideBySide& owner)
        : QWidget(&owner)
        , owner_(owner)
    {
        setCursor(Qt::SizeHorCursor);
        setAccessibleName(QString::fromLatin1(dividerName));
        // Reached by Tab, between the request and the response; a click leaves the focus alone.
        setFocusPolicy(Qt::TabFocus);
    }

    QAccessibleInterface* makeAccessibleInterface() override;

protected:
    void keyPressEvent(QKeyEvent* event) override
    {
        const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
        if (modifiers != Qt::NoModifier) {
            QWidget::keyPressEvent(event);
            return;
        }
        switch (event->key()) {
        case Qt::Key_Right:
            owner_.step(+1);
            break;
        case Qt::Key_Left:
            owner_.step(-1);
            break;
        // As far as the panes' minimums let it go, as a slider's ends.
        case Qt::Key_Home:
            owner_.choose(0.0);
            break;
        case Qt::Key_End:
            owner_.choose(1.0);
            break;
        default:
            QWidget::keyPressEvent(event);
            return;
        }
        event->accept();
    }

    void focusInEvent(QFocusEvent* event) override
    {
        QWidget::focusInEvent(event);
        update();
    }

    void focusOutEvent(QFocusEvent* event) override
    {
        QWidget::focusOutEvent(event);
        update();
    }

    void paintEvent(QPaintEvent*) override
    {
        if (!hasFocus())
            return;
        // The line, thickened in the highlight colour, shows where the keys act.
        QPainter painter(this);
        painter.fillRect(QRect(width() / 2 - 1, 0, 3, height()), palette().color(QPalette::Highlight));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() != Qt::LeftButton)
            return;
        pressedAt_ = event->globalPosition().x();
        startWidth_.reset();
    }

    void mouseMoveEvent(QMouseEvent* event) override
    {
        if (!pressedAt_)
            return;
        const int translation = static_cast<int>(event->globalPosition().x() - *pressedAt_);
        // A drag starts after one pixel of movement.
        if (!startWidth_ && std::abs(translation) < 1)
            return;
        if (!startWidth_)
            startWidth_ = owner_.leftWidth();
        owner_.dragBy(*startWidth_, translation);
    }

    void mouseReleaseEvent(QMouseEvent*) override
    {
        const bool dragged = startWidth_.has_value();
        pressedAt_.reset();
        startWidth_.reset();
        if (dragged)
            emit owner_.fractionChosen(owner_.fraction());
    }

private:
    SideBySide& owner_;
    std::optional<double> pressedAt_;
    std::optional<int> startWidth_;
};

// What assistive technologies see of the handle: one adjustable element, a split pane (whose value
// screen readers speak with it), that reads its share as "<n> percent", also as its description,
// and moves a step of 5 percent per increment or decrement, clamped like a drag. Its value is the
// left pane's share in percent, between the shares the two minimums leave; a value set from
// outside is clamped the same way. A move is told once, as the change of its value.
class SideBySide::AccessibleHandle : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    AccessibleHandle(Handle& handle, SideBySide& owner)
        : QAccessibleWidget(&handle, QAccessible::Splitter)
        , owner_(owner)
    {
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    QString text(QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Value || kind == QAccessible::Description)
            return SplitGeometry::percentText(owner_.fraction());
        return QAccessibleWidget::text(kind);
    }
    int childCount() const override { return 0; }

    QVariant currentValue() const override { return owner_.fraction() * 100; }
    void setCurrentValue(const QVariant& value) override { owner_.choose(value.toDouble() / 100); }
    QVariant maximumValue() const override { return shareOf(1.0); }
    QVariant minimumValue() const override { return shareOf(0.0); }
    QVariant minimumStepSize() const override { return SplitGeometry::step * 100; }

    QStringList actionNames() const override { return { increaseAction(), decreaseAction(), setFocusAction() }; }
    void doAction(const QString& name) override
    {
        if (name == increaseAction())
            owner_.step(+1);
        else if (name == decreaseAction())
            owner_.step(-1);
        else if (name == setFocusAction())
            widget()->setFocus(Qt::OtherFocusReason);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    // The left pane's share, in percent, for a fraction clamped as a drag is.
    double shareOf(double fraction) const
    {
        return SplitGeometry::chosenFraction(owner_.fraction(), fraction, owner_.width(), owner_.least_) * 100;
    }

    SideBySide& owner_;
};

QAccessibleInterface* SideBySide::Handle::makeAccessibleInterface()
{
    return new AccessibleHandle(*this, owner_);
}

SideBySide::SideBySide(double fraction, QWidget* parent)
    : QWidget(parent)
    , fraction_(SplitGeometry::sanitized(fraction))
    , least_(SplitGeometry::leftMin)
    , handle_(nullptr)
{
    handle_ = new Handle(*this);
    describe();
}

void SideBySide::setPanes(QWidget* left, QWidget* right)
{
    left_ = left;
    right_ = right;
    left->setParent(this);
    right->setParent(this);
    left->show();
    right->show();
    handle_->raise();
    place();
}

void SideBySide::setFraction(double fraction)
{
    const double next = SplitGeometry::sanitized(fraction);
    // The share this divider chose comes back as it is kept: told again, a screen reader would
    // speak every move twice.
    if (next != fraction_) {
        fraction_ = next;
        describe();
    }
    place();
}

void SideBySide::setLeastLeftWidth(int least)
{
    if (least == least_)
        return;
    least_ = least;
    place();
}

QWidget* SideBySide::handle() const
{
    return handle_;
}

int SideBySide::leftWidth() const
{
    return SplitGeometry::leftWidth(fraction_, width(), least_);
}

void SideBySide::step(int direction)
{
    choose(SplitGeometry::steppedFraction(fraction_, direction, width(), least_));
}

void SideBySide::choose(double wanted)
{
    const double next = SplitGeometry::chosenFraction(fraction_, wanted, width(), least_);
    if (next == fraction_)
        return;
    fraction_ = next;
    describe();
    place();
    emit fractionChosen(fraction_);
}

QSize SideBySide::minimumSizeHint() const
{
    // The owner switches to one pane above the other before the panes would not fit; this
    // widget never asks the window to grow for them.
    return { 0, 0 };
}

void SideBySide::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    place();
}

void SideBySide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(QRect(leftWidth(), 0, SplitGeometry::divider, height()), palette().color(QPalette::Mid));
}

void SideBySide::place()
{
    const int left = leftWidth();
    if (left_)
        left_->setGeometry(0, 0, left, height());
    if (right_)
        right_->setGeometry(
            left + SplitGeometry::divider, 0, std::max(width() - left - SplitGeometry::divider, 0), height());
    handle_->setGeometry(left + SplitGeometry::divider / 2 - handleWidth / 2, 0, handleWidth, height());
    handle_->raise();
    update();
}

void SideBySide::dragBy(int startWidth, int translation)
{
    fraction_ = SplitGeometry::draggedFraction(fraction_, startWidth, translation, width(), least_);
    describe();
    place();
}

void SideBySide::describe()
{
    QAccessibleValueChangeEvent changed(handle_, SplitGeometry::percentText(fraction_));
    QAccessible::updateAccessibility(&changed);
}

} // namespace vellumbry::app
