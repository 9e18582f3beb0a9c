/*
 * Builds the widgets for the manifest's server fields and writes the user's edits straight back
 * into it. A handler changes the manifest, then calls changed(), which reports the edit and, when
 * other widgets depend on it, queues build() on the event loop. build() makes a whole new column
 * from the manifest and hands it to showColumn with content_, so what must outlast a rebuild lives
 * in the manifest or in focusedVariable_. Environment rows find their variable again by id at each
 * edit.
 */
#include "MCPBServerForm.h"

#include "FormFields.h"
#include "MCPBFormRules.h"
#include "model/Platform.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/ThemeTint.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace vellumbry::app {

// The manifest and the dialogs are kept by reference and must outlive the form. The edited
// callback must hold a function: changed() calls it without a check, and an empty std::function
// throws.
MCPBServerForm::MCPBServerForm(MCPBManifest& manifest, std::filesystem::path folder, Dialogs& dialogs,
    std::function<void()> edited, QWidget* parent)
    : QWidget(parent)
    , manifest_(manifest)
    , folder_(std::move(folder))
    , dialogs_(dialogs)
    , edited_(std::move(edited))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    build();
}

// Rebuilds at once and doesn't call edited_, which suits manifest changes made outside the form.
// Handlers of the form's own widgets go through changed(true) instead, as a rebuild may replace
// the widget that is still sending its signal.
void MCPBServerForm::refresh()
{
    build();
}

// Reports first, so the callback sees the new manifest before any widget is remade. Without a
// rebuild the widgets stay, which keeps the focus and the cursor in a field being typed in. The
// timer's context is the form, so a queued rebuild is dropped if the form is destroyed first.
void MCPBServerForm::changed(bool rebuild)
{
    edited_();
    // The row that asked may be among the widgets a rebuild replaces: rebuild once it returned.
    if (rebuild)
        QTimer::singleShot(0, this, [this] { build(); });
}

void MCPBServerForm::build()
{
    const FormColumn fresh = formColumn(this);
    QWidget* column = fresh.column;
    auto* sections = new QVBoxLayout(column);

    auto footer = [&](const QString& text) {
        QLabel* label = plainText(text, column);
        tintText(label, ThemeColor::secondaryText());
        sections->addWidget(label);
    };

    auto* server = new QGroupBox(QStringLiteral("Server"), column);
    auto* serverForm = new QFormLayout(server);
    serverForm->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    auto* kind = new QComboBox(server);
    kind->setObjectName(QStringLiteral("kind"));
    for (const MCPBServerType type : MCPBServerType::allCases())
        kind->addItem(QString::fromUtf8(type.label().data(), static_cast<qsizetype>(type.label().size())));
    // The stored enum value doubles as the row index, so the values must run from 0 in the order
    // of allCases(): value 2 selects the third row, and the handler below turns row 2 back into
    // allCases()[2].
    kind->setCurrentIndex(static_cast<int>(manifest_.serverType.value));
    // QComboBox::activated comes only from a choice by the user. The rebuild swaps the runtime
    // version row further down; the command and arguments keep their text until the usual command
    // is asked for.
    connect(kind, &QComboBox::activated, this, [this](int index) {
        manifest_.serverType = MCPBServerType::allCases()[static_cast<std::size_t>(index)];
        changed(true);
    });
    serverForm->addRow(QStringLiteral("Kind"), kind);
    auto* entryRow = new QWidget(server);
    auto* entryLayout = new QHBoxLayout(entryRow);
    entryLayout->setContentsMargins(0, 0, 0, 0);
    QLineEdit* entryPoint = lineField(
        manifest_.entryPoint, QStringLiteral("server/index.js"),
        [this](std::string value) {
            manifest_.entryPoint = std::move(value);
            changed(false);
        },
        entryRow);
    // The form's label names the row, which holds the button as well: the field is named itself.
    entryPoint->setAccessibleName(QStringLiteral("Entry point"));
    entryLayout->addWidget(entryPoint);
    auto* choose = new QPushButton(QStringLiteral("Choose\u2026"), entryRow);
    connect(choose, &QPushButton::clicked, this, &MCPBServerForm::chooseEntryPoint);
    entryLayout->addWidget(choose);
    serverForm->addRow(QStringLiteral("Entry point"), entryRow);
    serverForm->addRow(QStringLiteral("Command"),
        lineField(
            manifest_.command, {},
            [this](std::string value) {
                manifest_.command = std::move(value);
                changed(false);
            },
            server));
    // Shown through linesText but read through argumentsFromText: linesFromText would trim each
    // argument and drop empty ones, changing what the server receives.
    QPlainTextEdit* arguments = textArea(
        MCPBFormRules::linesText(manifest_.args), 2, 6,
        [this](std::string value) {
            manifest_.args = MCPBFormRules::argumentsFromText(value);
            changed(false);
        },
        server);
    setMonospaced(arguments);
    serverForm->addRow(QStringLiteral("Arguments (one per line)"), arguments);
    auto* usual = new QPushButton(QStringLiteral("Use the Usual Command for This Kind"), server);
    // This changes the manifest behind the command and arguments fields, so they show the new text
    // only once the form is rebuilt.
    connect(usual, &QPushButton::clicked, this, [this] {
        MCPBFormRules::useUsualCommand(manifest_);
        changed(true);
    });
    serverForm->addRow(usual);
    sections->addWidget(server);
    footer(QStringLiteral("${__dirname} is the bundle\u2019s folder once it\u2019s installed; ${user_config.key} is a "
                          "setting\u2019s value. Node.js comes with Claude, so Node servers need nothing else on the "
                          "computer."));

    auto* environment = new QGroupBox(QStringLiteral("Environment"), column);
    auto* envLayout = new QVBoxLayout(environment);
    QWidget* added = nullptr;
    // An empty focusedVariable_ equals no id, so after any edit but adding a variable, added stays
    // null and no row takes the focus.
    for (const MCPBEnvVar& variable : manifest_.env) {
        QWidget* made = envRow(variable, environment);
        if (variable.id == focusedVariable_)
            added = made;
        envLayout->addWidget(made);
    }
    auto* add = new QPushButton(QStringLiteral("Add Variable"), environment);
    connect(add, &QPushButton::clicked, this, &MCPBServerForm::addVariable);
    envLayout->addWidget(add, 0, Qt::AlignLeft);
    sections->addWidget(environment);
    footer(QStringLiteral("Don\u2019t type keys or passwords here: they\u2019d be inside the bundle. Make them hidden "
                          "settings and Claude keeps them in the keyring."));

    auto* compatibility = new QGroupBox(QStringLiteral("Compatibility"), column);
    auto* compatibilityForm = new QFormLayout(compatibility);
    for (const MCPBFormRules::PlatformChoice& choice : MCPBFormRules::platformChoices) {
        auto* toggle = new QCheckBox(
            QString::fromUtf8(choice.label.data(), static_cast<qsizetype>(choice.label.size())), compatibility);
        // Set before connecting: toggled fires for setChecked too, and setPlatform would then
        // queue another rebuild from within each build. The handler may keep identifier as a view
        // because the platform table is constant and made of literals.
        toggle->setChecked(MCPBFormRules::platformOn(manifest_.platforms, choice.identifier));
        // Any change, a screen reader's Toggle too (Switches.h).
        connect(toggle, &QCheckBox::toggled, this,
            [this, identifier = choice.identifier](bool on) { setPlatform(identifier, on); });
        compatibilityForm->addRow(toggle);
    }
    // Node servers get a Node.js version, binary ones no version row, and the remaining kinds a
    // Python version. A version typed for another kind stays in the manifest while its row is
    // gone.
    if (manifest_.serverType == MCPBServerType::node) {
        compatibilityForm->addRow(QStringLiteral("Node.js version"),
            lineField(
                manifest_.nodeVersion, QStringLiteral(">=18"),
                [this](std::string value) {
                    manifest_.nodeVersion = std::move(value);
                    changed(false);
                },
                compatibility));
    } else if (manifest_.serverType != MCPBServerType::binary) {
        compatibilityForm->addRow(QStringLiteral("Python version"),
            lineField(
                manifest_.pythonVersion, QStringLiteral(">=3.10"),
                [this](std::string value) {
                    manifest_.pythonVersion = std::move(value);
                    changed(false);
                },
                compatibility));
    }
    auto* tools = new QCheckBox(QStringLiteral("The server adds tools while it runs"), compatibility);
    tools->setChecked(manifest_.toolsGenerated);
    connect(tools, &QCheckBox::toggled, this, [this](bool on) {
        manifest_.toolsGenerated = on;
        changed(false);
    });
    compatibilityForm->addRow(tools);
    sections->addWidget(compatibility);
    sections->addStretch(1);

    showColumn(this, content_, fresh);
    // Cleared after one use, otherwise each later rebuild, such as one from a platform toggle,
    // would pull the focus back to this variable's name.
    focusedVariable_.reset();
    if (added)
        added->findChild<QLineEdit*>(QStringLiteral("variableName"))->setFocus(Qt::OtherFocusReason);
}

// Makes one row whose handlers write to the variable with this id. Typing updates the row in place
// through show(), without a rebuild; Make a Setting and Remove change which rows or settings exist
// and rebuild.
QWidget* MCPBServerForm::envRow(const MCPBEnvVar& variable, QWidget* parent)
{
    const UUID id = variable.id;
    // The row keeps the id, not the reference it was given: adding or erasing variables can move
    // the vector's elements. Null means the variable has gone, and the text handlers then do
    // nothing.
    auto find = [this, id]() -> MCPBEnvVar* {
        const auto row = std::find_if(
            manifest_.env.begin(), manifest_.env.end(), [&](const MCPBEnvVar& each) { return each.id == id; });
        return row == manifest_.env.end() ? nullptr : &*row;
    };
    auto* row = new QWidget(parent);
    row->setObjectName(QStringLiteral("envRow"));
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // No write callback is passed here or for the plain value, since their handlers below need to
    // refresh the row as well as store the text.
    QLineEdit* name = lineField(variable.name, QStringLiteral("Name"), {}, row);
    name->setObjectName(QStringLiteral("variableName"));
    name->setAccessibleName(QStringLiteral("Variable name"));
    setMonospaced(name);
    name->setFixedWidth(180);
    layout->addWidget(name);
    // Both value fields exist from the start with the same text and only one is visible, so a name
    // that starts or stops looking secret swaps them at once and loses nothing typed.
    auto* secret = new RevealableSecureField(QStringLiteral("Value"), QStringLiteral("value"), row);
    secret->setText(QString::fromStdString(variable.value));
    QLineEdit* plain = lineField(variable.value, QStringLiteral("Value"), {}, row);
    setMonospaced(plain);
    layout->addWidget(secret, 1);
    layout->addWidget(plain, 1);
    auto* make = new QPushButton(QStringLiteral("Make a Setting"), row);
    make->setToolTip(QStringLiteral("Ask for it in Claude\u2019s settings form (hidden) instead of shipping a value"));
    layout->addWidget(make);
    auto* remove = new QToolButton(row);
    remove->setAutoRaise(true);
    setSymbol(remove, "minus.circle");
    layout->addWidget(remove);

    // What depends on the name and the value: the kind of value field, the labels, the button.
    auto show = [=](const MCPBEnvVar& now) {
        // An empty name is announced as "variable", so a new row's fields read "Value of variable"
        // and not a label that breaks off.
        const QString shownName = now.name.empty() ? QStringLiteral("variable") : QString::fromStdString(now.name);
        const bool masked = MCPB::looksSecret(now.name);
        secret->setVisible(masked);
        plain->setVisible(!masked);
        secret->setLabel(QStringLiteral("Value of ") + shownName);
        plain->setAccessibleName(QStringLiteral("Value of ") + shownName);
        remove->setAccessibleName(QStringLiteral("Remove ") + shownName);
        make->setVisible(MCPBFormRules::canMakeSetting(now));
    };
    show(variable);
    connect(name, &QLineEdit::textEdited, row, [=, this](const QString& text) {
        if (MCPBEnvVar* now = find()) {
            now->name = text.toStdString();
            show(*now);
            changed(false);
        }
    });
    // Serves both value fields and keeps the hidden one in step. Text is set only where it
    // differs, because setText on the field being typed in would move its cursor to the end.
    auto setValue = [=, this](const QString& text) {
        if (MCPBEnvVar* now = find()) {
            now->value = text.toStdString();
            if (secret->text() != text)
                secret->setText(text);
            if (plain->text() != text)
                plain->setText(text);
            show(*now);
            changed(false);
        }
    };
    connect(plain, &QLineEdit::textEdited, row, setValue);
    connect(secret, &RevealableSecureField::textEdited, row, setValue);
    // Only the id is passed on; makeSetting changes the variable's value and may add a setting, so
    // the row is remade to show the reference.
    connect(make, &QPushButton::clicked, this, [this, id] {
        MCPBFormRules::makeSetting(manifest_, id);
        changed(true);
    });
    connect(remove, &QToolButton::clicked, this, [this, id] {
        std::erase_if(manifest_.env, [&](const MCPBEnvVar& each) { return each.id == id; });
        changed(true);
    });
    return row;
}

// Stores the chosen file's path relative to the folder. With the folder /a/srv, the file
// /a/srv/server/index.js gives server/index.js. A cancelled dialog or a file outside the folder
// leaves the manifest as it was, and edited_ isn't called.
void MCPBServerForm::chooseEntryPoint()
{
    const auto file = dialogs_.chooseFile(
        { "Choose the server\u2019s main file inside " + folder_.filename().string() + ".", {}, {}, folder_ });
    if (!file)
        return;
    const std::string prefix = (folder_.lexically_normal() / "").string();
    const std::string chosen = file->lexically_normal().string();
    if (chosen.size() <= prefix.size() || chosen.compare(0, prefix.size(), prefix) != 0)
        return;
    manifest_.entryPoint = chosen.substr(prefix.size());
    changed(true);
}

// The new variable is empty and stands last. Its id is noted before changed() so that the queued
// build() can find its row and focus the name.
void MCPBServerForm::addVariable()
{
    manifest_.env.emplace_back();
    focusedVariable_ = manifest_.env.back().id;
    changed(true);
}

// Goes through platformsAfter because an empty list stands for every platform: the list can't be
// edited by simply adding or erasing one identifier.
void MCPBServerForm::setPlatform(std::string_view identifier, bool on)
{
    manifest_.platforms = MCPBFormRules::platformsAfter(manifest_.platforms, identifier, on);
    // A refused change (the last platform switched off) puts the toggle back.
    changed(true);
}

} // namespace vellumbry::app
