/*
 * Shows each of the manifest's settings as a card and writes the user's edits back into the
 * manifest. Handlers hold a setting's id, look it up with find(), change it and call changed(),
 * which reports the edit and, where the card's make-up depends on it, queues build(). build()
 * makes all cards anew from the manifest, so which fields a card has is decided in card() alone,
 * by the setting's type and flags. focusedSetting_ carries the id of a setting just added over to
 * the next build. The manifest is held by reference and must outlive the form.
 */
#include "MCPBSettingsForm.h"

#include "FormFields.h"
#include "MCPBFormRules.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/ThemeTint.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLocale>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {
namespace {

QString qt(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Uses the default locale, as does the parsing of typed bounds, so the text reads back: 0.5 is
// "0.5" in English and "0,5" in German. Fifteen significant digits keep 0.1 from showing binary
// rounding noise. No bound gives an empty field.
QString boundText(const std::optional<double>& value)
{
    return value ? QLocale().toString(*value, 'g', 15) : QString();
}

} // namespace

MCPBSettingsForm::MCPBSettingsForm(MCPBManifest& manifest, std::function<void()> edited, QWidget* parent)
    : QWidget(parent)
    , manifest_(manifest)
    , edited_(std::move(edited))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

// Rebuilds immediately and leaves edited_ uncalled; meant for changes that come from outside the
// cards, whose own handlers must wait for the queued rebuild in changed().
void MCPBSettingsForm::refresh()
{
    build();
}

// The edited_ callback has to be set, as it is called unchecked. Pass false for edits made by
// typing: a rebuild would replace the field and lose its focus and cursor.
void MCPBSettingsForm::changed(bool rebuild)
{
    edited_();
    // The card that asked may be among the widgets a rebuild replaces: rebuild once it returned.
    if (rebuild)
        QTimer::singleShot(0, this, [this] { build(); });
}

// Gives a pointer into the settings vector, good only until a setting is added or removed, so
// handlers look it up afresh for each edit. Null means the setting no longer exists.
MCPBSetting* MCPBSettingsForm::find(const UUID& id)
{
    const auto setting = std::find_if(
        manifest_.settings.begin(), manifest_.settings.end(), [&](const MCPBSetting& each) { return each.id == id; });
    return setting == manifest_.settings.end() ? nullptr : &*setting;
}

// Nothing is read from the old widgets: whatever isn't in the manifest yet is lost here, which is
// why the fields write on each edit.
void MCPBSettingsForm::build()
{
    const FormColumn fresh = formColumn(this);
    QWidget* column = fresh.column;
    fresh.scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(column);
    layout->setSpacing(10);

    QLabel* intro = plainText(QStringLiteral("Each setting is a field in Claude\u2019s settings for this extension. "
                                             "Pass its value to the server with ${user_config.key} in an argument or "
                                             "an environment value. Hidden text settings are masked and kept in the "
                                             "keyring."),
        column);
    tintText(intro, ThemeColor::secondaryText());
    layout->addWidget(intro);
    QWidget* added = nullptr;
    for (const MCPBSetting& setting : manifest_.settings) {
        QWidget* made = card(setting, column);
        if (setting.id == focusedSetting_)
            added = made;
        layout->addWidget(made);
    }
    auto* add = new QPushButton(QStringLiteral("Add Setting"), column);
    connect(add, &QPushButton::clicked, this, &MCPBSettingsForm::addSetting);
    layout->addWidget(add, 0, Qt::AlignLeft);
    layout->addStretch(1);

    showColumn(this, content_, fresh);
    // A setting just added takes the keys at its first field, its key.
    focusedSetting_.reset();
    // The field is found by its object name, so the name given in card() must stay the same as
    // this one; findChild would return null otherwise.
    if (added)
        added->findChild<QLineEdit*>(QStringLiteral("settingKey"))->setFocus(Qt::OtherFocusReason);
}

// Makes the card for one setting: key, type and flags on top, then title and description, a
// default field that suits the type, bounds for numbers, and the reference with its buttons. The
// setting is read only while the card is made; the handlers keep its id.
QWidget* MCPBSettingsForm::card(const MCPBSetting& setting, QWidget* parent)
{
    const UUID id = setting.id;
    auto* box = new QGroupBox(parent);
    box->setObjectName(QStringLiteral("settingCard"));
    auto* rows = new QVBoxLayout(box);
    rows->setSpacing(6);

    auto* header = new QHBoxLayout;
    QLineEdit* key = lineField(setting.key, QStringLiteral("Key"), {}, box);
    key->setObjectName(QStringLiteral("settingKey"));
    key->setAccessibleName(QStringLiteral("Setting key"));
    setMonospaced(key);
    key->setFixedWidth(170);
    header->addWidget(key);
    auto* type = new QComboBox(box);
    type->setObjectName(QStringLiteral("settingType"));
    type->setAccessibleName(QStringLiteral("Setting type"));
    for (const MCPBSettingType each : MCPBSettingType::allCases())
        type->addItem(qt(each.label()));
    // The type's enum value serves as the row index, so it has to follow the order of allCases(),
    // which the handler below uses to turn the row back into a type.
    type->setCurrentIndex(static_cast<int>(setting.type.value));
    type->setFixedWidth(160);
    connect(type, &QComboBox::activated, this, [this, id](int index) {
        if (MCPBSetting* now = find(id))
            now->type = MCPBSettingType::allCases()[static_cast<std::size_t>(index)];
        changed(true);
    });
    header->addWidget(type);
    // Adds a check box bound to one bool member. It is checked before connecting, so filling it in
    // isn't taken for an edit. The rebuild argument is true for flags that decide which default
    // field the card shows.
    auto flag = [&](const QString& label, bool value, bool MCPBSetting::*member, bool rebuild) {
        auto* toggle = new QCheckBox(label, box);
        toggle->setChecked(value);
        connect(toggle, &QCheckBox::toggled, this, [this, id, member, rebuild](bool on) {
            if (MCPBSetting* now = find(id))
                now->*member = on;
            changed(rebuild);
        });
        header->addWidget(toggle);
        return toggle;
    };
    // No other part of the card depends on Required, so it needs no rebuild.
    flag(QStringLiteral("Required"), setting.required, &MCPBSetting::required, false);
    if (setting.type == MCPBSettingType::string)
        flag(QStringLiteral("Hidden"), setting.sensitive, &MCPBSetting::sensitive, true)
            ->setToolTip(QStringLiteral("Masked in Claude and kept in the keyring: for keys, tokens and passwords"));
    if (setting.type == MCPBSettingType::directory || setting.type == MCPBSettingType::file)
        flag(QStringLiteral("Several"), setting.multiple, &MCPBSetting::multiple, true);
    header->addStretch(1);
    auto* remove = new QToolButton(box);
    remove->setAutoRaise(true);
    setSymbol(remove, "trash");
    remove->setAccessibleName(QStringLiteral("Remove setting ") + QString::fromStdString(setting.key));
    connect(remove, &QToolButton::clicked, this, [this, id] {
        std::erase_if(manifest_.settings, [&](const MCPBSetting& each) { return each.id == id; });
        changed(true);
    });
    header->addWidget(remove);
    rows->addLayout(header);

    // Returns a writer for one text member. The writer holds copies of the id and the member
    // pointer and nothing local to card(), so it can be kept by a widget after card() returns.
    auto text = [this, id](std::string MCPBSetting::*member) {
        return [this, id, member](std::string value) {
            if (MCPBSetting* now = find(id))
                now->*member = std::move(value);
            changed(false);
        };
    };
    QLineEdit* title = lineField(setting.title, QStringLiteral("Title"), text(&MCPBSetting::title), box);
    title->setAccessibleName(QStringLiteral("Setting title"));
    rows->addWidget(title);
    QLineEdit* description
        = lineField(setting.description, QStringLiteral("Description"), text(&MCPBSetting::description), box);
    description->setAccessibleName(QStringLiteral("Setting description"));
    rows->addWidget(description);

    // The type is checked again because changing it leaves multiple as it was: a directory setting
    // with Several on that becomes a string still has the flag, but must get a single default.
    const bool several
        = setting.multiple && (setting.type == MCPBSettingType::directory || setting.type == MCPBSettingType::file);
    if (setting.type == MCPBSettingType::boolean) {
        auto* choices = new QWidget(box);
        choices->setObjectName(QStringLiteral("defaultChoice"));
        choices->setAccessibleName(QStringLiteral("Default"));
        choices->setFixedWidth(260);
        auto* line = new QHBoxLayout(choices);
        line->setContentsMargins(0, 0, 0, 0);
        auto* group = new QButtonGroup(choices);
        // The default is stored as text for each type, so a boolean has three states: "" for none,
        // "true" and "false". A default left from another type, say "abc", matches none of them
        // and leaves all three unchecked.
        const std::pair<QString, std::string> segments[]
            = { { QStringLiteral("None"), "" }, { QStringLiteral("On"), "true" }, { QStringLiteral("Off"), "false" } };
        for (const auto& [label, stored] : segments) {
            auto* segment = new QRadioButton(label, choices);
            segment->setChecked(setting.defaultValue == stored);
            group->addButton(segment);
            line->addWidget(segment);
            // One choice fires toggled twice, for the button going off and the one going on; only
            // the latter writes. The stored text is captured as a copy because segments ends with
            // this function.
            connect(segment, &QRadioButton::toggled, this, [this, id, stored = stored](bool on) {
                if (!on)
                    return;
                if (MCPBSetting* now = find(id))
                    now->defaultValue = stored;
                changed(false);
            });
        }
        rows->addWidget(choices);
    } else if (several) {
        QPlainTextEdit* defaults = textArea(setting.defaultValue, 1, 4, text(&MCPBSetting::defaultValue), box);
        defaults->setPlaceholderText(QStringLiteral("Defaults, one per line (${HOME}/Documents)"));
        defaults->setAccessibleName(QStringLiteral("Default values"));
        rows->addWidget(defaults);
    } else if (setting.type == MCPBSettingType::string && setting.sensitive) {
        auto* secret = new RevealableSecureField(
            QStringLiteral("Default (leave empty for a secret)"), QStringLiteral("default value"), box);
        secret->setText(QString::fromStdString(setting.defaultValue));
        secret->setLabel(QStringLiteral("Default value of ") + QString::fromStdString(setting.key));
        // RevealableSecureField hands over a QString, so the shared writer is wrapped to convert
        // it first.
        connect(secret, &RevealableSecureField::textEdited, this,
            [write = text(&MCPBSetting::defaultValue)](const QString& value) { write(value.toStdString()); });
        rows->addWidget(secret);
    } else {
        const QString prompt = setting.type == MCPBSettingType::directory
            ? QStringLiteral("Default (${HOME}/Documents)")
            : QStringLiteral("Default");
        QLineEdit* value = lineField(setting.defaultValue, prompt, text(&MCPBSetting::defaultValue), box);
        value->setAccessibleName(QStringLiteral("Default value"));
        rows->addWidget(value);
    }

    if (setting.type == MCPBSettingType::number) {
        auto* bounds = new QHBoxLayout;
        auto bound = [&](const QString& label, const std::optional<double>& value,
                         std::optional<double> MCPBSetting::*member) {
            QLineEdit* field = lineField(
                {}, label,
                [this, id, member](std::string typed) {
                    // Text that isn't a number in the user's locale, an empty field included,
                    // clears the bound: "10" stores 10, "abc" stores none. The field keeps what
                    // was typed, as no rebuild follows, so a half-typed number can be finished.
                    bool ok = false;
                    const double number = QLocale().toDouble(QString::fromStdString(typed).trimmed(), &ok);
                    if (MCPBSetting* now = find(id))
                        now->*member = ok ? std::optional<double>(number) : std::nullopt;
                    changed(false);
                },
                box);
            field->setText(boundText(value));
            field->setAccessibleName(label);
            bounds->addWidget(field);
        };
        bound(QStringLiteral("Minimum"), setting.min, &MCPBSetting::min);
        bound(QStringLiteral("Maximum"), setting.max, &MCPBSetting::max);
        rows->addLayout(bounds);
    }

    auto* referenceRow = new QHBoxLayout;
    referenceRow->setSpacing(6);
    QLabel* reference = plainText(QString::fromStdString(setting.reference()), box);
    reference->setWordWrap(false);
    setMonospaced(reference);
    reference->setTextInteractionFlags(Qt::TextSelectableByMouse);
    referenceRow->addWidget(reference);
    auto* asArgument = new QPushButton(QStringLiteral("Pass as Argument"), box);
    auto* asVariable = new QPushButton(QStringLiteral("Pass as Environment Variable"), box);
    for (QPushButton* button : { asArgument, asVariable }) {
        // Shown only while nothing passes the setting on. The buttons exist either way, since a
        // key edit can make them needed without a rebuild.
        button->setVisible(!MCPBFormRules::isReferenced(manifest_, setting));
        referenceRow->addWidget(button);
    }
    referenceRow->addStretch(1);
    // The rebuild hides both buttons once the reference stands in the arguments; the same holds
    // for the environment variable below.
    connect(asArgument, &QPushButton::clicked, this, [this, id] {
        if (MCPBSetting* now = find(id))
            MCPBFormRules::passAsArgument(manifest_, *now);
        changed(true);
    });
    connect(asVariable, &QPushButton::clicked, this, [this, id] {
        if (MCPBSetting* now = find(id))
            MCPBFormRules::passAsEnvironmentVariable(manifest_, *now);
        changed(true);
    });
    // The key names the reference: a new key shows a new reference, and the buttons when
    // nothing passes it yet.
    connect(key, &QLineEdit::textEdited, this, [=, this](const QString& typed) {
        // Updates the card in place so the key field keeps its focus. References already in
        // arguments or the environment aren't rewritten: with ${user_config.token} passed and the
        // key changed to token2, the new reference stands nowhere and the buttons appear.
        MCPBSetting* now = find(id);
        if (!now)
            return;
        now->key = typed.toStdString();
        reference->setText(QString::fromStdString(now->reference()));
        remove->setAccessibleName(QStringLiteral("Remove setting ") + typed);
        const bool referenced = MCPBFormRules::isReferenced(manifest_, *now);
        asArgument->setVisible(!referenced);
        asVariable->setVisible(!referenced);
        changed(false);
    });
    rows->addLayout(referenceRow);
    return box;
}

// Relies on the rule appending the new setting, as back() is taken to be the one just added. Its
// id is kept until the queued build() has made the card and can focus its key.
void MCPBSettingsForm::addSetting()
{
    MCPBFormRules::addSetting(manifest_);
    focusedSetting_ = manifest_.settings.back().id;
    changed(true);
}

} // namespace vellumbry::app
