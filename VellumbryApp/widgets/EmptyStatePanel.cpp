/*
 * Lays out a symbol, a title and a description in a centred column, with room for one button below
 * them. The constructor builds everything but the button, which setAction makes on its first call
 * and reuses afterwards. The click handler reads action_ at the time of the click, so a later
 * setAction takes effect without a new connection.
 */
#include "widgets/EmptyStatePanel.h"

#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

EmptyStatePanel::EmptyStatePanel(
    const QString& title, std::string_view symbol, const QString& description, QWidget* parent)
    : QWidget(parent)
    , symbol_(new QLabel(this))
    , title_(plainLabel(title, this))
    , description_(plainLabel(description, this))
{
    setSymbol(symbol_, symbol, 40, ThemeColor::secondaryText());
    symbol_->setAlignment(Qt::AlignCenter);

    QFont heading = title_->font();
    heading.setPointSizeF(heading.pointSizeF() * 1.4);
    heading.setWeight(QFont::DemiBold);
    title_->setFont(heading);
    title_->setAlignment(Qt::AlignCenter);
    title_->setWordWrap(true);

    description_->setAlignment(Qt::AlignCenter);
    description_->setWordWrap(true);
    tintText(description_, ThemeColor::secondaryText());

    // The texts sit in a column of limited width, centred; inside it they take the whole width,
    // so a wrapping description gets the height its lines need.
    column_ = new QWidget(this);
    column_->setMaximumWidth(420);
    auto* inner = new QVBoxLayout(column_);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(8);
    inner->addWidget(symbol_);
    inner->addSpacing(4);
    inner->addWidget(title_);
    inner->addWidget(description_);

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    // The stretch of 100 against 1 on each side gives the column nearly all the width until it
    // reaches its maximum; the rest then goes to the sides. In 800 pixels the column takes 420 and
    // each side about 190.
    row->addWidget(column_, 100);
    row->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->addStretch(1);
    layout->addLayout(row);
    layout->addStretch(1);
    setAccessibleName(title);
    setAccessibleDescription(description);
}

void EmptyStatePanel::setAction(const QString& title, std::function<void()> action)
{
    action_ = std::move(action);
    if (!button_) {
        button_ = new QPushButton(column_);
        // The cast holds because the constructor gives column_ a QVBoxLayout.
        auto* inner = static_cast<QVBoxLayout*>(column_->layout());
        inner->addSpacing(4);
        inner->addWidget(button_, 0, Qt::AlignHCenter);
        connect(button_, &QPushButton::clicked, this, [this] {
            // An empty function is allowed: the button then shows but does nothing.
            if (action_)
                action_();
        });
    }
    button_->setText(title);
}

QString EmptyStatePanel::title() const
{
    return title_->text();
}

QString EmptyStatePanel::description() const
{
    return description_->text();
}

} // namespace vellumbry::app
