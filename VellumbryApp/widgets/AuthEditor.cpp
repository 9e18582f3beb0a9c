/*
 * Shows one Auth value as a mode picker above a set of pages, and turns each user edit into a
 * changed copy of that value. The constructor makes every page once and hides it; display() then
 * shows the page of the current mode and fills the fields of all pages. The owner's values come in
 * through setAuth and setInherited, while user edits run through edit(), which stores the change,
 * redraws and emits authEdited. Both ways end in display(), so what the widgets show follows from
 * auth_ and inherited_.
 */
#include "widgets/AuthEditor.h"

#include "widgets/AuthText.h"
#include "widgets/CodeTheme.h"
#include "widgets/EditorParts.h"
#include "widgets/FollowingCaret.h"
#include "widgets/LabeledField.h"
#include "widgets/PlainText.h"
#include "widgets/SecretField.h"
#include "widgets/ThemeTint.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vellumbry::app {

namespace {

// The layout is made with the page as its parent, which installs it, so the constructor can add
// rows through page->layout().
QWidget* column(QWidget* parent)
{
    auto* page = new QWidget(parent);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    return page;
}

// The label is kept apart from the placeholder because the placeholder can be a mere example: the
// key field shows "X-API-Key" but is named "API key name".
QLineEdit* plainField(const QString& placeholder, const QString& label, QWidget* parent)
{
    auto* field = new QLineEdit(parent);
    field->setPlaceholderText(placeholder);
    field->setAccessibleName(label);
    field->setFont(codeFont());
    return field;
}

// display() runs after each keystroke too, so the text goes in with the caret kept; a plain
// setText would move the caret to the end while the user types in the middle.
void showText(QLineEdit& field, const std::string& text)
{
    replaceKeepingCaret(field, qString(text));
}

} // namespace

// Without inheritance the value starts as none, since Inherit would have no entry in the picker.
AuthEditor::AuthEditor(bool allowsInherit, QWidget* parent)
    : QWidget(parent)
    , allowsInherit_(allowsInherit)
    , auth_(allowsInherit ? Auth::inherit() : Auth::none())
    , modes_(new QComboBox(this))
    , pages_(new QWidget(this))
{
    modes_->setAccessibleName(QStringLiteral("Auth"));
    modes_->setSizeAdjustPolicy(QComboBox::AdjustToContents);

    inheritPage_ = column(pages_);
    // Left empty here, like the sentence of otherPage_: display() writes both from the current
    // values.
    inheritSentence_ = secondaryLabel({}, inheritPage_);
    inheritPage_->layout()->addWidget(inheritSentence_);

    nonePage_ = column(pages_);
    noneSentence_ = secondaryLabel(QStringLiteral("Sends no auth."), nonePage_);
    nonePage_->layout()->addWidget(noneSentence_);

    bearerPage_ = column(pages_);
    token_ = new SecretField(QStringLiteral("Token"), QStringLiteral("token"), bearerPage_);
    bearerPage_->layout()->addWidget(new LabeledField(QStringLiteral("Token"), token_, bearerPage_));
    bearerPage_->layout()->addWidget(
        secondaryLabel(QStringLiteral("Sent as \u201CAuthorization: Bearer \u2026\u201D."), bearerPage_, true));

    basicPage_ = column(pages_);
    username_ = plainField(QStringLiteral("Username"), QStringLiteral("Username"), basicPage_);
    password_ = new SecretField(QStringLiteral("Password"), QStringLiteral("password"), basicPage_);
    basicPage_->layout()->addWidget(new LabeledField(QStringLiteral("Username"), username_, basicPage_));
    basicPage_->layout()->addWidget(new LabeledField(QStringLiteral("Password"), password_, basicPage_));

    apikeyPage_ = column(pages_);
    key_ = plainField(QStringLiteral("X-API-Key"), QStringLiteral("API key name"), apikeyPage_);
    value_ = new SecretField(QStringLiteral("Value"), QStringLiteral("apiKey"), apikeyPage_);
    placement_ = new QComboBox(apikeyPage_);
    // The order matters: index 0 stands for the header and index 1 for the query, both where a
    // choice is read and where display() sets it.
    placement_->addItems({ QStringLiteral("Header"), QStringLiteral("Query Params") });
    placement_->setAccessibleName(QStringLiteral("Add to"));
    placement_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    auto* placementRow = new QWidget(apikeyPage_);
    auto* placementLayout = new QHBoxLayout(placementRow);
    placementLayout->setContentsMargins(0, 0, 0, 0);
    placementLayout->addWidget(placement_);
    placementLayout->addStretch(1);
    apikeyPage_->layout()->addWidget(new LabeledField(QStringLiteral("Key"), key_, apikeyPage_));
    apikeyPage_->layout()->addWidget(new LabeledField(QStringLiteral("Value"), value_, apikeyPage_));
    apikeyPage_->layout()->addWidget(new LabeledField(QStringLiteral("Add to"), placementRow, apikeyPage_));

    otherPage_ = column(pages_);
    otherSentence_ = secondaryLabel({}, otherPage_);
    otherPage_->layout()->addWidget(otherSentence_);

    auto* pagesLayout = new QVBoxLayout(pages_);
    pagesLayout->setContentsMargins(0, 0, 0, 0);
    // With every page hidden and shownPage_ still null, the first display() has just one page to
    // show. Hidden pages take no room in the layout.
    for (QWidget* each : { inheritPage_, nonePage_, bearerPage_, basicPage_, apikeyPage_, otherPage_ }) {
        pagesLayout->addWidget(each);
        each->hide();
    }

    auto* pickerRow = new QHBoxLayout;
    pickerRow->setSpacing(8);
    auto* pickerLabel = new QLabel(QStringLiteral("Auth"), this);
    pickerLabel->setBuddy(modes_);
    pickerRow->addWidget(pickerLabel);
    pickerRow->addWidget(modes_);
    pickerRow->addStretch(1);

    auto* note = new QWidget(this);
    auto* noteLayout = new QHBoxLayout(note);
    noteLayout->setContentsMargins(0, 0, 0, 0);
    noteLayout->setSpacing(6);
    auto* keySymbol = new QLabel(note);
    setSymbol(keySymbol, "key", 14, ThemeColor::secondaryText());
    // Without the symbol in the icon theme the sentence stands alone, not indented by a blank.
    keySymbol->setVisible(!keySymbol->pixmap().isNull());
    noteLayout->addWidget(keySymbol, 0, Qt::AlignTop);
    noteLayout->addWidget(secondaryLabel(QStringLiteral("Passwords and tokens you type go to your keyring. The file "
                                                        "gets a {{variable}} in their place."),
                              note, true),
        1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    layout->addLayout(pickerRow);
    layout->addWidget(pages_);
    layout->addWidget(note);
    layout->addStretch(1);

    // QComboBox sends activated for the user's choice and not for setCurrentIndex, so display()
    // can set the picker without starting another edit. The index is looked up in offered_ because
    // its meaning depends on allowsInherit_: index 1 is none when Inherit is offered, and bearer
    // when it is not.
    connect(modes_, &QComboBox::activated, this, [this](int index) {
        if (index < 0 || index >= int(offered_.size()))
            return;
        const Auth::Mode mode = offered_[std::size_t(index)];
        edit([mode](Auth& auth) { auth.mode = mode; });
    });
    connect(token_, &SecretField::textEdited, this,
        [this](const QString& text) { edit([&](Auth& auth) { auth.token = utf8(text); }); });
    connect(username_, &QLineEdit::textEdited, this,
        [this](const QString& text) { edit([&](Auth& auth) { auth.username = utf8(text); }); });
    connect(password_, &SecretField::textEdited, this,
        [this](const QString& text) { edit([&](Auth& auth) { auth.password = utf8(text); }); });
    connect(key_, &QLineEdit::textEdited, this,
        [this](const QString& text) { edit([&](Auth& auth) { auth.key = utf8(text); }); });
    connect(value_, &SecretField::textEdited, this,
        [this](const QString& text) { edit([&](Auth& auth) { auth.value = utf8(text); }); });
    connect(placement_, &QComboBox::activated, this, [this](int index) {
        const auto placement = index == 1 ? Auth::Placement::query : Auth::Placement::header;
        edit([placement](Auth& auth) { auth.placement = placement; });
    });
    // Only the secrets ask for a commit; the username, the key name and the placement go out
    // through authEdited alone.
    for (SecretField* secret : { token_, password_, value_ })
        connect(secret, &SecretField::commitRequested, this, &AuthEditor::commitRequested);
    // Must come last, as it writes to the widgets made above.
    display();
}

void AuthEditor::setAuth(const Auth& auth)
{
    auth_ = auth;
    display();
}

// Leaves auth_ alone and emits nothing. The sentence is renewed even while another page is shown,
// so it is right once the user switches to Inherit.
void AuthEditor::setInherited(const std::optional<Auth>& inherited)
{
    inherited_ = inherited;
    display();
}

// Goes by the page on screen, so it relies on display() having run. The pages with fields give an
// empty string.
QString AuthEditor::sentence() const
{
    if (shownPage_ == inheritPage_)
        return inheritSentence_->text();
    if (shownPage_ == nonePage_)
        return noneSentence_->text();
    if (shownPage_ == otherPage_)
        return otherSentence_->text();
    return {};
}

// Basic and digest share one page, as both take a username and a password.
QWidget* AuthEditor::page(Auth::Mode mode) const
{
    switch (mode) {
    case Auth::Mode::inherit:
        return inheritPage_;
    case Auth::Mode::none:
        return nonePage_;
    case Auth::Mode::bearer:
        return bearerPage_;
    case Auth::Mode::basic:
    case Auth::Mode::digest:
        return basicPage_;
    case Auth::Mode::apikey:
        return apikeyPage_;
    case Auth::Mode::other:
        return otherPage_;
    }
    return nonePage_;
}

// Safe to repeat: it emits none of this class's signals and changes only what differs in the
// picker's entries and the shown page.
void AuthEditor::display()
{
    const std::vector<Auth::Mode> offered = AuthText::modes(auth_.mode, allowsInherit_);
    // The entries change when the mode becomes or stops being other; typing in a field leaves the
    // list equal, so the picker is not refilled at each keystroke.
    if (offered != offered_ || modes_->count() != int(offered.size())) {
        offered_ = offered;
        modes_->clear();
        for (const Auth::Mode mode : offered_)
            modes_->addItem(AuthText::modeTitle(mode, auth_));
    }
    // A mode the picker does not offer (Inherit in a collection's own settings) shows no entry.
    const auto current = std::find(offered_.begin(), offered_.end(), auth_.mode);
    modes_->setCurrentIndex(current == offered_.end() ? -1 : int(current - offered_.begin()));

    QWidget* shown = page(auth_.mode);
    // Compares pages, not modes: going from basic to digest keeps the same page, so nothing is
    // hidden or masked on the way.
    if (shownPage_ != shown) {
        // A value shown in clear is masked again once its page is left.
        for (SecretField* secret : secretFields())
            secret->conceal();
        if (shownPage_)
            shownPage_->hide();
        shown->show();
        shownPage_ = shown;
    }
    inheritSentence_->setText(AuthText::inheritSentence(inherited_));
    otherSentence_->setText(AuthText::unsupportedSentence(auth_));
    // Fields of hidden pages are filled as well, so a token typed earlier is there again when the
    // user returns to bearer.
    token_->setText(qString(auth_.token));
    showText(*username_, auth_.username);
    password_->setText(qString(auth_.password));
    showText(*key_, auth_.key);
    value_->setText(qString(auth_.value));
    placement_->setCurrentIndex(auth_.placement == Auth::Placement::query ? 1 : 0);
}

// Works on a copy and emits that copy: a slot may call setAuth in answer, which overwrites auth_,
// and the remaining slots still get the value of this edit. The redraw comes before the signal, so
// the owner's answer is the last thing shown.
void AuthEditor::edit(const std::function<void(Auth&)>& change)
{
    Auth edited = auth_;
    change(edited);
    auth_ = edited;
    display();
    emit authEdited(edited);
}

} // namespace vellumbry::app
