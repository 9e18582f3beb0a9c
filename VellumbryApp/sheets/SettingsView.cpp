/*
 * Lays out a fixed-width column of group boxes whose controls read and write the model's
 * preferences. A user's edit calls a preference setter, and the preferences' change signals lead
 * back to showPreferences, which puts the stored values into the controls, so a change made
 * elsewhere shows here too. The button for clearing history follows historyChanged in the same way
 * and goes through a question first. The constructor makes the widgets, then connects them, then
 * fills them; that order matters because the show methods use the controls without checking that
 * they exist.
 */
#include "SettingsView.h"

#include "ClientCertificatesSection.h"
#include "SettingsRules.h"
#include "SheetStyle.h"

#include "AppModel.h"

#include "widgets/Switches.h"
#include "widgets/ViewRegistry.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace vellumbry::app {

// Keeps the model by reference, and the handlers connected below go on using it, so the model must
// outlive the view.
SettingsView::SettingsView(AppModel& model, const ViewRegistry& views, QWidget* parent)
    : QWidget(parent)
    , model_(model)
{
    setObjectName(QStringLiteral("settings"));
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(12);

    auto* requests = new QGroupBox(QStringLiteral("Requests"), this);
    requests->setObjectName(QStringLiteral("requests"));
    auto* requestsLayout = new QVBoxLayout(requests);
    auto* form = new QFormLayout;
    timeout_ = new QLineEdit(requests);
    timeout_->setObjectName(QStringLiteral("timeout"));
    timeout_->setAccessibleName(QStringLiteral("Timeout (seconds)"));
    form->addRow(QStringLiteral("Timeout (seconds)"), timeout_);
    requestsLayout->addLayout(form);
    allowInsecure_ = new QCheckBox(QStringLiteral("Allow self-signed certificates on local servers"), requests);
    allowInsecure_->setObjectName(QStringLiteral("allowInsecure"));
    requestsLayout->addWidget(allowInsecure_);
    const QString localServers = QStringLiteral(
        "This computer, local network addresses, and .local, .test and .internal names. Other servers always need a "
        "trusted certificate.");
    requestsLayout->addWidget(secondaryLabel(localServers, TextStyle::callout, requests));
    // The note under a setting explains it: read with it as the focus comes to it.
    allowInsecure_->setAccessibleDescription(localServers);
    responseBelow_ = new QCheckBox(QStringLiteral("Show the response below the request"), requests);
    responseBelow_->setObjectName(QStringLiteral("responseBelow"));
    requestsLayout->addWidget(responseBelow_);
    clearCookies_ = new QPushButton(QStringLiteral("Clear Cookies"), requests);
    clearCookies_->setObjectName(QStringLiteral("clearCookies"));
    // In a dialog, Enter pressed in another field can click an auto-default button. Turning that
    // off keeps the end of a time-out edit from clearing the cookies.
    clearCookies_->setAutoDefault(false);
    requestsLayout->addWidget(clearCookies_, 0, Qt::AlignLeft);
    layout->addWidget(requests);

    certificates_ = new ClientCertificatesSection(model_, this);
    layout->addWidget(certificates_);

    auto* history = new QGroupBox(QStringLiteral("History"), this);
    history->setObjectName(QStringLiteral("history"));
    auto* historyLayout = new QVBoxLayout(history);
    auto* historyForm = new QFormLayout;
    keep_ = new QComboBox(history);
    keep_->setObjectName(QStringLiteral("keep"));
    keep_->setAccessibleName(QStringLiteral("Keep"));
    // Each item carries its limit as data, which the handler for a choice reads back by index. The
    // items must stay in this order, since showPreferences uses a position in historyChoices as
    // the index in the box.
    for (const auto& [title, limit] : SettingsRules::historyChoices())
        keep_->addItem(title, limit);
    historyForm->addRow(QStringLiteral("Keep"), keep_);
    historyLayout->addLayout(historyForm);
    const QString keptHere = QStringLiteral(
        "History, with response bodies, is kept only on this computer. Passwords and tokens typed into requests are "
        "hidden in it.");
    historyLayout->addWidget(secondaryLabel(keptHere, TextStyle::callout, history));
    keep_->setAccessibleDescription(keptHere);
    clearHistory_ = new QPushButton(QStringLiteral("Clear History\u2026"), history);
    clearHistory_->setObjectName(QStringLiteral("clearHistory"));
    clearHistory_->setAutoDefault(false);
    historyLayout->addWidget(clearHistory_, 0, Qt::AlignLeft);
    layout->addWidget(history);

    const ViewContext context { model_, views };
    // With no section registered, a box with a placeholder stands where the sections would go.
    if (views.settingsSections.empty()) {
        auto* menuBar = new QGroupBox(QStringLiteral("Menu Bar"), this);
        auto* menuBarLayout = new QVBoxLayout(menuBar);
        menuBarLayout->addWidget(ViewRegistry::placeholder(QStringLiteral("Menu Bar"), menuBar));
        layout->addWidget(menuBar);
    }
    // Registered sections follow the built-in ones in the registry's order, each in a box under
    // its own title.
    for (const auto& [title, view] : views.settingsSections) {
        auto* section = new QGroupBox(title, this);
        auto* sectionLayout = new QVBoxLayout(section);
        sectionLayout->addWidget(views.makeApp(view, title, context, section));
        layout->addWidget(section);
    }
    // Takes up the spare height, so the boxes stay together at the top.
    layout->addStretch(1);

    Preferences& prefs = model_.prefs();
    // A text that is no number leaves the stored time-out as it was.
    connect(timeout_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // textEdited comes from typing and not from setText, so showing a stored value doesn't
        // write it back. Each keystroke that leaves a number is stored: typing 45 stores 4 and
        // then 45.
        if (const auto seconds = SettingsRules::parseTimeout(text))
            model_.prefs().setTimeout(*seconds);
    });
    // Puts the stored value back in its usual form once the edit ends. Type 30 and then an x: the
    // x stores nothing, and leaving the field shows what was stored for 30.
    connect(timeout_, &QLineEdit::editingFinished, this,
        [this] { timeout_->setText(SettingsRules::timeoutText(model_.prefs().timeout())); });
    // Any change, a screen reader's Toggle too (Switches.h).
    connect(allowInsecure_, &QCheckBox::toggled, this, [this](bool on) { model_.prefs().setAllowInsecure(on); });
    connect(responseBelow_, &QCheckBox::toggled, this, [this](bool on) { model_.prefs().setResponseBelow(on); });
    // Goes straight to the client and asks nothing first. No preference changes, so the
    // announcement is what tells the user it happened.
    connect(clearCookies_, &QPushButton::clicked, this, [this] {
        model_.runner()->client()->clearCookies();
        model_.announce("Cookies cleared.");
    });
    // activated reports a choice by the user and not setCurrentIndex, so showPreferences can
    // select an item, or none, without changing the stored limit.
    connect(keep_, &QComboBox::activated, this,
        [this](int index) { model_.prefs().setHistoryLimit(keep_->itemData(index).toInt()); });
    connect(clearHistory_, &QPushButton::clicked, this, &SettingsView::askToClearHistory);

    // All four signals share one method that refreshes every control, so it doesn't matter which
    // preference changed.
    connect(&prefs, &Preferences::timeoutChanged, this, &SettingsView::showPreferences);
    connect(&prefs, &Preferences::allowInsecureChanged, this, &SettingsView::showPreferences);
    connect(&prefs, &Preferences::responseBelowChanged, this, &SettingsView::showPreferences);
    connect(&prefs, &Preferences::historyLimitChanged, this, &SettingsView::showPreferences);
    connect(&model_, &AppModel::historyChanged, this, &SettingsView::showHistory);
    // The signals report only later changes, so the first fill is done by hand.
    showPreferences();
    timeout_->setText(SettingsRules::timeoutText(prefs.timeout()));
    showHistory();
}

// The child widgets are deleted later, in QWidget's destructor, when this class's own part is
// already gone. The disconnect belongs here so that the editingFinished handler can't run on it
// then.
SettingsView::~SettingsView()
{
    // A field that loses the focus as the window goes still says its editing finished.
    timeout_->disconnect(this);
}

// Also runs in the middle of typing, when setTimeout reports a change. Rewriting the focused field
// at that point would move the cursor and could drop a decimal separator just typed.
void SettingsView::showPreferences()
{
    const Preferences& prefs = model_.prefs();
    // The field being typed in keeps the text as typed.
    if (!timeout_->hasFocus())
        timeout_->setText(SettingsRules::timeoutText(prefs.timeout()));
    showChecked(*allowInsecure_, prefs.allowInsecure());
    showChecked(*responseBelow_, prefs.responseBelow());
    // A stored limit that is none of the choices stays in force and shows no choice.
    const auto choice = SettingsRules::historyChoice(prefs.historyLimit());
    // The position serves as the index because the items were added in the same order: the third
    // choice gives 2. An index of -1 clears the selection.
    keep_->setCurrentIndex(choice ? static_cast<int>(*choice) : -1);
}

void SettingsView::showHistory()
{
    clearHistory_->setEnabled(!model_.history().entries.empty());
}

void SettingsView::askToClearHistory()
{
    // The button is disabled while the history is empty, but this method is public and can be
    // called without it.
    if (model_.history().entries.empty())
        return;
    // A question still open from an earlier call is replaced, so there is at most one. Deleting a
    // null pointer does nothing.
    delete question_;
    question_ = new QMessageBox(QMessageBox::Warning, QStringLiteral("Clear all history?"),
        QStringLiteral("Clear all history?"), QMessageBox::NoButton, this);
    question_->setObjectName(QStringLiteral("clearHistoryQuestion"));
    // The number is the one at this moment; the text isn't updated while the question is open.
    question_->setInformativeText(SettingsRules::clearHistoryMessage(model_.history().entries.size()));
    QPushButton* clear = question_->addButton(QStringLiteral("Clear History"), QMessageBox::DestructiveRole);
    clear->setObjectName(QStringLiteral("confirmClear"));
    QPushButton* cancel = question_->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Cancel is both the default and the escape button, so Enter on the opened question and Escape
    // both keep the history.
    question_->setDefaultButton(cancel);
    question_->setEscapeButton(cancel);
    // finished arrives however the box is closed, so this one handler both reads the answer and
    // cleans up.
    connect(question_, &QMessageBox::finished, this, [this, clear] {
        // The clicked button has to be read before the pointer is cleared. The box is still
        // sending this signal, hence deleteLater instead of delete, and question_ is null by the
        // time the history is cleared.
        const bool confirmed = question_ && question_->clickedButton() == clear;
        question_->deleteLater();
        question_ = nullptr;
        if (confirmed)
            model_.clearHistory();
    });
    question_->setWindowModality(Qt::WindowModal);
    // open returns at once, without an event loop of its own; the answer comes later through
    // finished.
    question_->open();
}

} // namespace vellumbry::app
