/*
 * Shows a request's settings as a form and reports each user change as a complete RequestSettings
 * value. settings_ is the shared state: setSettings() replaces it and redraws, while the controls'
 * handlers go through edit(), which stores, redraws and then emits. The time-out field stands
 * apart, since its text is parsed only when editing finishes and must not be overwritten while the
 * user types.
 */
#include "request/SettingsEditor.h"

#include "request/SettingsText.h"
#include "widgets/Switches.h"

#include <QCheckBox>
#include <QEvent>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The buddy ties the label to its control, and the same text becomes the control's accessible
// name, as the controls carry no text of their own.
QLabel* rowLabel(const QString& text, QWidget* buddy, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setBuddy(buddy);
    buddy->setAccessibleName(text);
    return label;
}

} // namespace

SettingsEditor::SettingsEditor(QWidget* parent)
    : QWidget(parent)
    , encode_(new QCheckBox(this))
    , follow_(new QCheckBox(this))
    , redirectsLabel_(new QLabel(this))
    , redirects_(new QSpinBox(this))
    , timeout_(new QLineEdit(this))
{
    redirectsLabel_->setTextFormat(Qt::PlainText);
    redirectsLabel_->setBuddy(redirects_);
    redirects_->setRange(int(SettingsText::minRedirects), int(SettingsText::maxRedirects));
    redirects_->setSingleStep(1);
    // Without this, typing 12 would first report 1 and store it as an edit.
    redirects_->setKeyboardTracking(false);
    timeout_->setAlignment(Qt::AlignRight);
    timeout_->setMaximumWidth(160);

    // One rounded group of rows, labels on the left, controls on the right.
    auto* group = new QFrame(this);
    group->setFrameShape(QFrame::StyledPanel);
    auto* form = new QFormLayout(group);
    form->setContentsMargins(14, 10, 14, 10);
    form->setHorizontalSpacing(24);
    form->setVerticalSpacing(10);
    form->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->addRow(rowLabel(QStringLiteral("Encode the URL"), encode_, group), encode_);
    form->addRow(rowLabel(QStringLiteral("Follow redirects"), follow_, group), follow_);
    form->addRow(redirectsLabel_, redirects_);
    form->addRow(rowLabel(QStringLiteral("Timeout (milliseconds, 0 for the default)"), timeout_, group), timeout_);
    encode_->setParent(group);
    follow_->setParent(group);
    redirectsLabel_->setParent(group);
    redirects_->setParent(group);
    timeout_->setParent(group);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(14, 14, 14, 14);
    layout->addWidget(group);
    layout->addStretch(1);

    // Any change, a screen reader's Toggle too (Switches.h).
    connect(
        encode_, &QCheckBox::toggled, this, [this](bool on) { edit([on](RequestSettings& s) { s.encodeURL = on; }); });
    connect(follow_, &QCheckBox::toggled, this,
        [this](bool on) { edit([on](RequestSettings& s) { s.followRedirects = on; }); });
    // Compares with the stored count as the stepper shows it. A stored -3 is shown as 0, so a
    // report of 0 is no edit and -3 stays stored.
    connect(redirects_, &QSpinBox::valueChanged, this, [this](int value) {
        if (value != SettingsText::stepperValue(settings_.maxRedirects))
            edit([value](RequestSettings& s) { s.maxRedirects = value; });
    });
    connect(timeout_, &QLineEdit::editingFinished, this, &SettingsEditor::finishTimeout);
    display(settings_);
}

void SettingsEditor::setSettings(const RequestSettings& settings)
{
    settings_ = settings;
    display(settings);
}

// Formats the stored number again instead of converting the field's text, so 60,000 in English
// becomes 60.000 in German.
void SettingsEditor::setNumberLocale(const QLocale& locale)
{
    locale_ = locale;
    timeout_->setText(SettingsText::timeoutText(settings_.timeout, locale_));
}

void SettingsEditor::display(const RequestSettings& settings)
{
    showChecked(*encode_, settings.encodeURL);
    showChecked(*follow_, settings.followRedirects);
    {
        // Both calls below can emit valueChanged. Going from a stored 50 to 5, setMaximum(30)
        // first cuts the shown 50 to 30, which the handler would otherwise store as an edit.
        const QSignalBlocker quiet(redirects_);
        // The maximum goes first because setValue() clamps to the current range: a stored 50 needs
        // a top of 50 before it can be shown.
        redirects_->setMaximum(SettingsText::stepperMaximum(settings.maxRedirects));
        redirects_->setValue(SettingsText::stepperValue(settings.maxRedirects));
    }
    redirectsLabel_->setText(SettingsText::redirectsLabel(redirects_->value()));
    redirects_->setAccessibleName(redirectsLabel_->text());
    // Greyed while redirects are off, the number kept; a locked form (its toggles disabled) stays locked.
    redirects_->setEnabled(settings.followRedirects && follow_->isEnabled());
    redirectsLabel_->setEnabled(settings.followRedirects);
    // A redraw caused by another control or by the model leaves a half-typed time-out alone.
    if (!timeout_->hasFocus())
        timeout_->setText(SettingsText::timeoutText(settings.timeout, locale_));
}

// Applies the change to a copy and stores it before emitting, so a slot that reads settings() sees
// the new value. The copy is what gets emitted, unaffected by a slot that calls setSettings() in
// turn.
void SettingsEditor::edit(const std::function<void(RequestSettings&)>& change)
{
    RequestSettings edited = settings_;
    change(edited);
    settings_ = edited;
    display(edited);
    emit settingsEdited(edited);
}

// Text that is no number, or that equals the stored value, emits nothing and only restores the
// formatted text: 60000 typed over a stored 60,000 turns back into 60,000.
void SettingsEditor::finishTimeout()
{
    const auto typed = SettingsText::parseTimeout(timeout_->text(), locale_);
    if (!typed || *typed == settings_.timeout) {
        timeout_->setText(SettingsText::timeoutText(settings_.timeout, locale_));
        return;
    }
    const double value = *typed;
    edit([value](RequestSettings& s) { s.timeout = value; });
    // Return ends an edit without taking the focus away, and display() skips a focused field, so
    // the text is formatted here.
    timeout_->setText(SettingsText::timeoutText(settings_.timeout, locale_));
}

void SettingsEditor::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LocaleChange)
        setNumberLocale(locale());
}

} // namespace vellumbry::app
