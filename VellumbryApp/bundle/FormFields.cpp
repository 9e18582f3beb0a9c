/*
 * Builds the input fields of the bundle forms and swaps a form's whole column of them on a
 * rebuild. A form calls formColumn(), lays its fields out in the returned column, then hands it to
 * showColumn(), which puts it in place of the old one. Fields are filled before their signals are
 * connected, so building them calls no write callback.
 */
#include "FormFields.h"

#include "widgets/KeptFocus.h"

#include <QFontDatabase>
#include <QLabel>
#include <QLayout>

namespace vellumbry::app {

QLineEdit* lineField(
    const std::string& value, const QString& prompt, std::function<void(std::string)> write, QWidget* parent)
{
    auto* field = new QLineEdit(QString::fromStdString(value), parent);
    field->setPlaceholderText(prompt);
    // Calling an empty std::function would throw, so nothing is connected without one. textEdited
    // reports the user's typing, not setText().
    if (write)
        QObject::connect(field, &QLineEdit::textEdited, field,
            [write = std::move(write)](const QString& text) { write(text.toStdString()); });
    return field;
}

QPlainTextEdit* textArea(
    const std::string& value, int minLines, int maxLines, std::function<void(std::string)> write, QWidget* parent)
{
    auto* area = new QPlainTextEdit(parent);
    area->setPlainText(QString::fromStdString(value));
    area->setTabChangesFocus(true);
    const int line = area->fontMetrics().lineSpacing();
    // With a line spacing of 16, one to three lines give heights from 28 to 60 pixels.
    area->setMinimumHeight(line * minLines + 12);
    area->setMaximumHeight(line * maxLines + 12);
    QObject::connect(area, &QPlainTextEdit::textChanged, area,
        [area, write = std::move(write)] { write(area->toPlainText().toStdString()); });
    return area;
}

FormColumn formColumn(QWidget* form)
{
    auto* scroll = new QScrollArea(form);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    return { scroll, new QWidget(scroll) };
}

void showColumn(QWidget* form, QWidget*& shown, const FormColumn& fresh)
{
    // Qt wants the column's layout set before setWidget(), which also makes the scroll area own
    // the column.
    fresh.scroll->setWidget(fresh.column);
    form->layout()->addWidget(fresh.scroll);
    // The focus goes straight to the same place in the new build, never through the tab row
    // Qt would give it to when the old one is hidden.
    if (const std::optional<KeptFocus> kept = shown ? KeptFocus::inside(*shown) : std::nullopt) {
        fresh.scroll->show();
        kept->restore(*fresh.scroll);
    }
    if (shown) {
        form->layout()->removeWidget(shown);
        shown->hide();
        shown->deleteLater();
    }
    shown = fresh.scroll;
}

QLabel* plainText(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // Set explicitly because a label's default format shows text that looks like markup as rich
    // text.
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setWordWrap(true);
    return label;
}

void setMonospaced(QWidget* widget)
{
    widget->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
}

} // namespace vellumbry::app
