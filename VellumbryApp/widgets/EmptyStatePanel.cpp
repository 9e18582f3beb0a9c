#include "widgets/EmptyStatePanel.h"

#include "widgets/PlainText.h"
#include "widgets/ThemeTint.h"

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
    description_->setMaximumWidth(420);
    tintText(description_, ThemeColor::secondaryText());

    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(8);
    layout->addStretch(1);
    layout->addWidget(symbol_, 0, Qt::AlignHCenter);
    layout->addSpacing(4);
    layout->addWidget(title_, 0, Qt::AlignHCenter);
    layout->addWidget(description_, 0, Qt::AlignHCenter);
    layout->addStretch(1);
    setAccessibleName(title);
    setAccessibleDescription(description);
}

void EmptyStatePanel::setAction(const QString& title, std::function<void()> action)
{
    action_ = std::move(action);
    if (!button_) {
        button_ = new QPushButton(this);
        auto* layout = static_cast<QVBoxLayout*>(this->layout());
        // Below the description, above the closing stretch.
        layout->insertSpacing(layout->count() - 1, 4);
        layout->insertWidget(layout->count() - 1, button_, 0, Qt::AlignHCenter);
        connect(button_, &QPushButton::clicked, this, [this] {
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
