/*
 * Builds the widget laid over a collection's row: a bold name that shortens with the width, a
 * badge that hides when the row has none, and a menu button. The constructor makes the parts, then
 * calls restyle() for the colours and setRow() for the contents; later changes of the row or the
 * palette go through the same two methods. A separate accessible interface places the header under
 * the collections list.
 */
#include "CollectionHeader.h"

#include "CollectionsList.h"

#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/ThemeColor.h"

#include <QAccessibleWidget>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include <algorithm>

namespace vellumbry::app {

namespace {

// The collection's name on one line: it asks for the room of the whole name, takes less when the
// row is narrow, and then ends in "…". Plain text, whatever the name holds.
class NameLabel : public QLabel {
public:
    explicit NameLabel(QWidget* parent)
        : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    }

    // The whole name stays in name_ while the label's text may be cut, so the accessible name is
    // set from the whole one.
    void setName(const QString& name)
    {
        name_ = name;
        setAccessibleName(name);
        updateGeometry();
        elide();
    }

    QSize sizeHint() const override
    {
        // Measures the whole name rather than the shown text, or a label once cut would never ask
        // for its room back. A name 80 pixels wide asks for 82.
        return { fontMetrics().horizontalAdvance(name_) + 2, QLabel::sizeHint().height() };
    }
    // Without a zero minimum width the layout could not squeeze the label, and nothing would be
    // cut.
    QSize minimumSizeHint() const override { return { 0, QLabel::minimumSizeHint().height() }; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    void changeEvent(QEvent* event) override
    {
        QLabel::changeEvent(event);
        // Another font changes both the room the name asks for and the place where it is cut.
        if (event->type() == QEvent::FontChange) {
            updateGeometry();
            elide();
        }
    }

private:
    void elide() { setText(fontMetrics().elidedText(name_, Qt::ElideRight, std::max(0, width()))); }

    QString name_;
};

class Accessible : public QAccessibleWidget {
public:
    explicit Accessible(CollectionHeader& header)
        : QAccessibleWidget(&header, QAccessible::Grouping)
    {
    }

    // The collections list that holds it, not the tree's viewport under it.
    QAccessibleInterface* parent() const override
    {
        // The tree and its viewport lie between the header and the list, so the walk goes up until
        // it meets the list; a header outside one keeps Qt's own parent.
        for (QObject* above = widget()->parent(); above; above = above->parent())
            if (auto* list = qobject_cast<CollectionsList*>(above))
                return QAccessible::queryAccessibleInterface(list);
        return QAccessibleWidget::parent();
    }
};

} // namespace

CollectionHeader::CollectionHeader(
    const CollectionHeaderRow& row, std::function<void(QPoint)> openMenu, QWidget* parent)
    : QWidget(parent)
    , nameLabel_(new NameLabel(this))
    , badge_(plainLabel({}, this))
    , button_(new QToolButton(this))
{
    setObjectName(QStringLiteral("collectionHeader"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 0, 2, 0);
    layout->setSpacing(6);
    QFont bold = nameLabel_->font();
    bold.setBold(true);
    nameLabel_->setFont(bold);
    // Presses on the name pass the label by and, as the header does not handle them either, reach
    // the tree below, which chooses the collection.
    nameLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(nameLabel_, 0);

    badge_->setObjectName(QStringLiteral("readOnlyBadge"));
    QFont small = badge_->font();
    // A font of 10 points gives a badge of 8.5.
    small.setPointSizeF(small.pointSizeF() > 0 ? small.pointSizeF() * 0.85 : small.pointSizeF());
    small.setWeight(QFont::DemiBold);
    badge_->setFont(small);
    setPlainToolTip(badge_, qString(readOnlyBadgeToolTip));
    layout->addWidget(badge_, 0);
    layout->addStretch(1);

    button_->setObjectName(QStringLiteral("collectionActions"));
    button_->setAutoRaise(true);
    button_->setFocusPolicy(Qt::TabFocus);
    button_->setIconSize(QSize(16, 16));
    // Shown where the icon theme has no icon for it, so the button never disappears.
    button_->setText(QStringLiteral("\u22EF"));
    button_->setToolButtonStyle(Qt::ToolButtonIconOnly);
    // The point (0, height) is the button's lower left corner, so the menu opens just under it.
    connect(button_, &QToolButton::clicked, this,
        [this, openMenu = std::move(openMenu)] { openMenu(button_->mapToGlobal(QPoint(0, button_->height()))); });
    layout->addWidget(button_, 0);

    restyle();
    setRow(row);
}

void CollectionHeader::setRow(const CollectionHeaderRow& row)
{
    name_ = qString(row.name);
    static_cast<NameLabel*>(nameLabel_)->setName(name_);
    badge_->setText(row.readOnlyBadge ? qString(*row.readOnlyBadge) : QString());
    // Hidden rather than left empty, since an empty badge would still show its padding and take
    // the layout's spacing.
    badge_->setVisible(row.readOnlyBadge.has_value());
    button_->setAccessibleName(qString(row.actionsLabel));
    setAccessibleName(name_);
}

QAccessibleInterface* CollectionHeader::makeAccessibleInterface()
{
    return new Accessible(*this);
}

QString CollectionHeader::name() const
{
    return name_;
}

void CollectionHeader::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The badge's fill and the button's icon are worked out from the palette once, so they would
    // keep the old colours after a change between light and dark.
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void CollectionHeader::restyle()
{
    // The faintest fill of the text's colour, so the badge reads as a tag in light and dark.
    QColor fill = palette().color(QPalette::WindowText);
    fill.setAlphaF(0.12F);
    // The HexArgb form carries the alpha; the default form of name() would drop it and paint a
    // solid box.
    badge_->setStyleSheet(
        QStringLiteral("QLabel#readOnlyBadge { background: %1; border-radius: 3px; padding: 0px 4px; }")
            .arg(fill.name(QColor::HexArgb)));
    button_->setIcon(symbolIcon("ellipsis.circle", secondaryTextColor(palette())));
}

} // namespace vellumbry::app
