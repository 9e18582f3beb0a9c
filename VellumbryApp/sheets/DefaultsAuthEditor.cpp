/*
 * Builds the form in which the default auth of a collection or folder is chosen and typed: a mode
 * picker on top and, below it, a stack of pages holding the fields. One Auth value is the whole
 * state. The constructor fills the widgets from it, a user's edit writes straight back into it and
 * then emits edited(), and the owner reads the result through auth(). Changing the mode touches
 * nothing but the mode, so a token typed under one mode is still there after switching away and
 * back.
 */
#include "DefaultsAuthEditor.h"

#include "SheetStyle.h"

#include "widgets/PlainText.h"
#include "widgets/RevealableSecureField.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The values double as indexes into pages_, so their order has to match the order in which the
// constructor adds the pages.
enum Page { nothing, bearer, credentials, apikey };

// Basic and digest share the page with user name and password. Inherit, none and other have no
// fields and fall through to the page that holds just a note.
Page pageOf(Auth::Mode mode)
{
    switch (mode) {
    case Auth::Mode::bearer:
        return bearer;
    case Auth::Mode::basic:
    case Auth::Mode::digest:
        return credentials;
    case Auth::Mode::apikey:
        return apikey;
    default:
        return nothing;
    }
}

} // namespace

// The list depends on the current mode, so a mode outside the usual choices can still be shown.
// For example, current = inherit with allowsInherit = false gives none, bearer, basic, apikey,
// digest, inherit.
std::vector<Auth::Mode> DefaultsAuthEditor::modes(Auth::Mode current, bool allowsInherit)
{
    std::vector<Auth::Mode> offered;
    if (allowsInherit)
        offered.push_back(Auth::Mode::inherit);
    for (const Auth::Mode mode :
        { Auth::Mode::none, Auth::Mode::bearer, Auth::Mode::basic, Auth::Mode::apikey, Auth::Mode::digest })
        offered.push_back(mode);
    // Without this entry showMode() would find no row for the current mode, and the picker would
    // stand blank.
    if (current == Auth::Mode::other || (current == Auth::Mode::inherit && !allowsInherit))
        offered.push_back(current);
    return offered;
}

DefaultsAuthEditor::DefaultsAuthEditor(Auth auth, bool allowsInherit, QWidget* parent)
    : QWidget(parent)
    , auth_(std::move(auth))
{
    setObjectName(QStringLiteral("auth"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QFormLayout;
    mode_ = new QComboBox(this);
    mode_->setObjectName(QStringLiteral("mode"));
    mode_->setAccessibleName(QStringLiteral("Auth type"));
    for (const Auth::Mode mode : modes(auth_.mode, allowsInherit)) {
        // An unsupported kind is titled with the type text that came with it, if there is one;
        // otherwise the general label serves.
        const QString title
            = mode == Auth::Mode::other && auth_.rawType() ? qString(*auth_.rawType()) : qString(label(mode));
        // The mode travels as item data because a row's position shifts with the optional entries:
        // bearer is row 1 without inherit and row 2 with it.
        mode_->addItem(title, static_cast<int>(mode));
    }
    top->addRow(QStringLiteral("Auth"), mode_);
    layout->addLayout(top);

    pages_ = new QStackedWidget(this);
    // This first page has no inputs; showMode() rewrites its note to suit the mode.
    auto* empty = new QWidget(pages_);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->setContentsMargins(0, 0, 0, 0);
    QLabel* emptyNote = secondaryLabel(QString(), TextStyle::callout, empty);
    emptyNote->setObjectName(QStringLiteral("modeNote"));
    emptyLayout->addWidget(emptyNote);
    emptyLayout->addStretch(1);
    pages_->addWidget(empty);

    auto* bearerPage = new QWidget(pages_);
    auto* bearerForm = new QFormLayout(bearerPage);
    token_ = new RevealableSecureField(QStringLiteral("Token"), QStringLiteral("token"), bearerPage);
    token_->setObjectName(QStringLiteral("token"));
    token_->setText(qString(auth_.token));
    bearerForm->addRow(QStringLiteral("Token"), token_);
    pages_->addWidget(bearerPage);

    auto* credentialsPage = new QWidget(pages_);
    auto* credentialsForm = new QFormLayout(credentialsPage);
    username_ = new QLineEdit(qString(auth_.username), credentialsPage);
    username_->setObjectName(QStringLiteral("username"));
    username_->setAccessibleName(QStringLiteral("Username"));
    credentialsForm->addRow(QStringLiteral("Username"), username_);
    password_ = new RevealableSecureField(QStringLiteral("Password"), QStringLiteral("password"), credentialsPage);
    password_->setObjectName(QStringLiteral("password"));
    password_->setText(qString(auth_.password));
    credentialsForm->addRow(QStringLiteral("Password"), password_);
    pages_->addWidget(credentialsPage);

    auto* keyPage = new QWidget(pages_);
    auto* keyForm = new QFormLayout(keyPage);
    key_ = new QLineEdit(qString(auth_.key), keyPage);
    key_->setObjectName(QStringLiteral("key"));
    key_->setAccessibleName(QStringLiteral("Key"));
    keyForm->addRow(QStringLiteral("Key"), key_);
    value_ = new RevealableSecureField(QStringLiteral("Value"), QStringLiteral("value"), keyPage);
    value_->setObjectName(QStringLiteral("value"));
    value_->setText(qString(auth_.value));
    keyForm->addRow(QStringLiteral("Value"), value_);
    placement_ = new QComboBox(keyPage);
    placement_->setObjectName(QStringLiteral("placement"));
    placement_->addItem(QStringLiteral("Header"), static_cast<int>(Auth::Placement::header));
    placement_->addItem(QStringLiteral("Query Params"), static_cast<int>(Auth::Placement::query));
    // Index 1 is the query entry because of the order of the two addItem() calls above; a new
    // placement inserted before it would need this line changed.
    placement_->setCurrentIndex(auth_.placement == Auth::Placement::query ? 1 : 0);
    keyForm->addRow(QStringLiteral("Add to"), placement_);
    pages_->addWidget(keyPage);
    layout->addWidget(pages_);
    layout->addStretch(1);

    // The activated signal comes from a user's choice and not from setCurrentIndex(), so
    // showMode() can set the picker from here without calling itself again.
    connect(mode_, &QComboBox::activated, this, [this](int index) {
        auth_.mode = static_cast<Auth::Mode>(mode_->itemData(index).toInt());
        showMode();
        emit edited();
    });
    // Wraps a setter into a slot: the text is converted to UTF-8, stored, and then announced.
    // Storing comes first so that a listener of edited() already reads the new value from auth().
    const auto edit = [this](auto apply) {
        return [this, apply](const QString& text) {
            apply(utf8(text));
            emit edited();
        };
    };
    connect(token_, &RevealableSecureField::textEdited, this,
        edit([this](std::string text) { auth_.token = std::move(text); }));
    connect(
        username_, &QLineEdit::textEdited, this, edit([this](std::string text) { auth_.username = std::move(text); }));
    connect(password_, &RevealableSecureField::textEdited, this,
        edit([this](std::string text) { auth_.password = std::move(text); }));
    connect(key_, &QLineEdit::textEdited, this, edit([this](std::string text) { auth_.key = std::move(text); }));
    connect(value_, &RevealableSecureField::textEdited, this,
        edit([this](std::string text) { auth_.value = std::move(text); }));
    connect(placement_, &QComboBox::activated, this, [this](int index) {
        auth_.placement = static_cast<Auth::Placement>(placement_->itemData(index).toInt());
        emit edited();
    });
    // Brings the picker, the page and the note in line with the initial mode; until then the
    // picker just stands on its first entry.
    showMode();
}

// Derives everything that depends on the mode from auth_.mode, so callers set that field first.
// Digest, for instance, selects its own picker row but page 2, the one basic uses too.
void DefaultsAuthEditor::showMode()
{
    mode_->setCurrentIndex(mode_->findData(static_cast<int>(auth_.mode)));
    pages_->setCurrentIndex(pageOf(auth_.mode));
    // The note is looked up by object name, so the name set in the constructor and this one must
    // stay the same.
    auto* note = pages_->widget(nothing)->findChild<QLabel*>(QStringLiteral("modeNote"));
    switch (auth_.mode) {
    case Auth::Mode::inherit:
        note->setText(QStringLiteral("Uses the auth of the enclosing folder or the collection."));
        break;
    case Auth::Mode::other:
        note->setText(QStringLiteral("This kind of auth is kept as it is in the file, but not sent."));
        break;
    default:
        note->setText(QStringLiteral("Requests inside send no auth unless they set their own."));
        break;
    }
}

} // namespace vellumbry::app
