#include "StandardUserDriver.h"

#include "UpdateAlert.h"
#include "UpdateTexts.h"
#include "update-banner/UpdateBannerLogic.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vellumbry::app {

namespace {

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

} // namespace

StandardUserDriver::StandardUserDriver(QString appName, QString currentVersion, OpenURL openURL)
    : appName_(std::move(appName))
    , currentVersion_(std::move(currentVersion))
    , openURL_(std::move(openURL))
{
}

StandardUserDriver::~StandardUserDriver()
{
    // A dialog without a parent window is ours to close; one inside a window goes with it.
    if (updateDialog_ && QCoreApplication::instance())
        delete updateDialog_.data();
}

void StandardUserDriver::showUpdateFound(const AppcastItem& item, const UpdateState&, Reply reply)
{
    dismissUpdateInstallation();
    auto* dialog = new QDialog(parentWindow_);
    dialog->setObjectName(QLatin1String(updateDialogName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Software Update"));
    dialog->setMinimumWidth(440);

    auto* layout = new QVBoxLayout(dialog);
    auto* headline = plainLabel(UpdateTexts::available(appName_, item.displayVersion), dialog);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);
    layout->addWidget(plainLabel(UpdateTexts::youHave(currentVersion_), dialog));

    const QString notes = UpdateBannerLogic::plainNotes(item.description, item.descriptionFormat);
    if (!notes.isEmpty()) {
        auto* text = plainLabel(notes, dialog);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        text->setContentsMargins(6, 6, 6, 6);
        text->setBackgroundRole(QPalette::Base);
        text->setAutoFillBackground(true);
        auto* scroll = new QScrollArea(dialog);
        scroll->setWidgetResizable(true);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setWidget(text);
        // As tall as the notes, up to a limit past which they scroll.
        scroll->setFixedHeight(std::min(220, text->heightForWidth(dialog->minimumWidth() - 40) + 4));
        layout->addWidget(scroll);
    }

    // Every way out answers once: a button, or closing the dialog (later).
    auto answered = std::make_shared<bool>(false);
    auto answer = [reply = std::move(reply), answered, dialog](UpdateUserChoice choice) {
        if (*answered)
            return;
        *answered = true;
        dialog->close();
        reply(choice);
    };
    auto* buttons = new QDialogButtonBox(dialog);
    if (const auto notesLink = item.releaseNotesLink ? item.releaseNotesLink : item.fullReleaseNotesLink) {
        auto* open = buttons->addButton(QStringLiteral("Open Release Notes"), QDialogButtonBox::HelpRole);
        QObject::connect(open, &QPushButton::clicked, dialog, [this, link = *notesLink] { openURL_(link); });
    }
    auto* skip = buttons->addButton(QStringLiteral("Skip This Version"), QDialogButtonBox::DestructiveRole);
    auto* later = buttons->addButton(QStringLiteral("Later"), QDialogButtonBox::RejectRole);
    auto* install = buttons->addButton(QStringLiteral("Install"), QDialogButtonBox::AcceptRole);
    install->setToolTip(QStringLiteral("Opens the release page in your browser."));
    install->setDefault(true);
    QObject::connect(skip, &QPushButton::clicked, dialog, [answer] { answer(UpdateUserChoice::skip); });
    QObject::connect(later, &QPushButton::clicked, dialog, [answer] { answer(UpdateUserChoice::dismiss); });
    QObject::connect(install, &QPushButton::clicked, dialog, [answer] { answer(UpdateUserChoice::install); });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer] { answer(UpdateUserChoice::dismiss); });
    layout->addWidget(buttons);

    updateDialog_ = dialog;
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}

void StandardUserDriver::showUpdateInFocus()
{
    if (!updateDialog_)
        return;
    updateDialog_->raise();
    updateDialog_->activateWindow();
}

void StandardUserDriver::dismissUpdateInstallation()
{
    if (!updateDialog_)
        return;
    // Taken back without an answer: the updater has ended the offer itself.
    QDialog* dialog = updateDialog_;
    updateDialog_.clear();
    dialog->disconnect();
    dialog->close();
}

void StandardUserDriver::showUserInitiatedUpdateCheck(Cancellation)
{
    // A check takes a moment and ends in a window of its own; nothing to show meanwhile.
}

void StandardUserDriver::showUpdateNotFound(Acknowledgement acknowledgement)
{
    showAlert(UpdateTexts::upToDateTitle(), UpdateTexts::upToDateMessage(appName_, currentVersion_), false,
        std::move(acknowledgement));
}

void StandardUserDriver::showUpdaterError(const QString& message, Acknowledgement acknowledgement)
{
    showAlert(UpdateTexts::couldNotCheckTitle(), message, true, std::move(acknowledgement));
}

void StandardUserDriver::showAlert(
    const QString& title, const QString& message, bool isWarning, Acknowledgement acknowledgement)
{
    showUpdateAlert(parentWindow_, appName_, title, message, isWarning, std::move(acknowledgement));
}

} // namespace vellumbry::app
