/*
 * Lays out a fixed-width caption and a control that takes the remaining width, and hands the row's
 * focus on to that control.
 */
#include "widgets/LabeledField.h"

#include "widgets/ThemeTint.h"

#include <QHBoxLayout>
#include <QLabel>

namespace vellumbry::app {

LabeledField::LabeledField(const QString& title, QWidget* content, QWidget* parent)
    : QWidget(parent)
    , caption_(new QLabel(this))
    , content_(content)
{
    // Set before the text, so a title holding "<" is never read as markup.
    caption_->setTextFormat(Qt::PlainText);
    caption_->setText(title);
    caption_->setFixedWidth(captionWidth);
    caption_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    caption_->setBuddy(content);
    tintText(caption_, ThemeColor::secondaryText());
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(caption_);
    layout->addWidget(content, 1);
    setFocusProxy(content);
}

QString LabeledField::title() const
{
    return caption_->text();
}

} // namespace vellumbry::app
