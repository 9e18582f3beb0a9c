/*
 * Puts the updater's progress and questions on screen as Qt windows and hands the user's answers
 * back through callbacks. StandardUserDriver keeps up to two windows at a time, an offer dialog
 * and a progress window, while the permission question and the alerts stand on their own. An offer
 * ends in one UpdateUserChoice. If installing follows, the download, unpacking and install calls
 * move a single UpdateProgressWindow from stage to stage, each stage deciding what its Cancel
 * button means. Windows open without blocking, so an answer comes after the show call has
 * returned, and taking a window back from the updater's side must not produce one.
 */
#include "StandardUserDriver.h"

#include "UpdateAlert.h"
#include "UpdateTexts.h"
#include "update-banner/UpdateBannerLogic.h"

#include "base/ByteCount.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace vellumbry::app {

namespace {

// Version names, messages and notes come in from outside, so the text format is fixed to plain:
// markup in them appears as typed instead of being rendered.
QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

void inFront(QWidget* window)
{
    window->show();
    window->raise();
    window->activateWindow();
}

void markAsUpdaters(QWidget* window)
{
    // A dynamic property tells the updater's windows from the app's others. A new kind of window
    // opened here needs the same call.
    window->setProperty(StandardUserDriver::updaterWindowProperty, true);
}

QString bytes(std::uint64_t count)
{
    return QString::fromStdString(binaryByteCount(count));
}

// As tall as the notes, up to a limit past which they scroll; hidden without notes.
void fitNotes(QScrollArea* area, QLabel* notes, int width)
{
    // The height follows from the wrapped text at the given width plus 4 pixels: notes needing 150
    // get 154, notes needing 300 stop at 220 and scroll.
    area->setVisible(!notes->text().isEmpty());
    area->setFixedHeight(std::min(220, notes->heightForWidth(width) + 4));
}

// The notes of a feed item, or of the page behind its release-notes link, as plain text.
QString plainTextOf(const QByteArray& page)
{
    // The bytes are read as UTF-8 whatever the page itself declares, and no description format is
    // passed along because only a feed item has one.
    return UpdateBannerLogic::plainNotes(QString::fromUtf8(page), std::nullopt);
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
    // A window without a parent window is ours to close; one inside a window goes with it.
    if (!QCoreApplication::instance())
        return;
    // Widgets depend on the application object, so this point is reached only while it exists.
    // Deleting directly, not with deleteLater, leaves no window waiting for an event loop that may
    // not run again.
    if (updateDialog_)
        delete updateDialog_.data();
    if (progress_)
        delete progress_.data();
}

// Opens the question and returns at once; the reply runs when the box finishes. No member keeps
// the box, so it deletes itself on closing and dismissUpdateInstallation leaves it alone.
void StandardUserDriver::showUpdatePermissionRequest(const UpdatePermissionRequest&, PermissionReply reply)
{
    auto* question = new QMessageBox(
        QMessageBox::Question, appName_, UpdateTexts::permissionQuestion(), QMessageBox::NoButton, parentWindow_);
    question->setObjectName(QStringLiteral("updatePermission"));
    question->setTextFormat(Qt::PlainText);
    question->setInformativeText(UpdateTexts::permissionExplanation(appName_));
    question->setAttribute(Qt::WA_DeleteOnClose);
    markAsUpdaters(question);
    auto* automatically = question->addButton(QStringLiteral("Check Automatically"), QMessageBox::AcceptRole);
    question->addButton(QStringLiteral("Don’t Check"), QMessageBox::RejectRole);
    // Return therefore agrees to automatic checks, while Escape or the close button counts as a
    // refusal, since the clicked button is then not this one.
    question->setDefaultButton(automatically);
    // Closing the question is not checking; it is not asked again.
    QObject::connect(question, &QMessageBox::finished, question,
        [question, automatically, reply = std::move(reply)] { reply({ question->clickedButton() == automatically }); });
    question->open();
    question->raise();
    question->activateWindow();
}

void StandardUserDriver::showUserInitiatedUpdateCheck(Cancellation)
{
    // A check takes a moment and ends in a window of its own; nothing to show meanwhile.
}

// Builds the offer dialog anew for each offer and passes the user's choice to reply. Notes missing
// from the item can still be filled in afterwards through updateNotes_.
void StandardUserDriver::showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply)
{
    // An earlier offer still on screen is replaced without an answer. Its signals are disconnected
    // before it closes, or its finished signal would report dismiss for an offer the user never
    // decided on.
    if (updateDialog_) {
        QDialog* previous = updateDialog_;
        updateDialog_.clear();
        previous->disconnect();
        previous->close();
    }
    auto* dialog = new QDialog(parentWindow_);
    dialog->setObjectName(QLatin1String(updateDialogName));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("Software Update"));
    dialog->setMinimumWidth(440);
    markAsUpdaters(dialog);

    auto* layout = new QVBoxLayout(dialog);
    auto* headline = plainLabel(UpdateTexts::available(appName_, item.displayVersion), dialog);
    QFont bold = headline->font();
    bold.setBold(true);
    headline->setFont(bold);
    layout->addWidget(headline);
    layout->addWidget(plainLabel(UpdateTexts::youHave(currentVersion_), dialog));

    // The notes of the feed item; those behind its link arrive later (showUpdateReleaseNotes).
    auto* text = plainLabel(UpdateBannerLogic::plainNotes(item.description, item.descriptionFormat), dialog);
    text->setObjectName(QStringLiteral("notes"));
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text->setContentsMargins(6, 6, 6, 6);
    text->setBackgroundRole(QPalette::Base);
    text->setAutoFillBackground(true);
    auto* scroll = new QScrollArea(dialog);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(text);
    // The dialog has not been laid out yet, so the notes' width is estimated from its minimum: 440
    // less 40 for margins and frame gives 400.
    fitNotes(scroll, text, dialog->minimumWidth() - 40);
    layout->addWidget(scroll);
    updateNotes_ = text;

    // Every way out answers once: a button, or closing the dialog (later).
    auto answered = std::make_shared<bool>(false);
    // Each connection below holds its own copy of this lambda, so the flag is shared through a
    // pointer. It is set before close() because closing emits finished, which calls back in here
    // with dismiss. On a click on Skip, the flag turns true, the nested dismiss returns early, and
    // reply gets skip. Setting it after close() would report dismiss first.
    auto answer = [reply = std::move(reply), answered, dialog](UpdateUserChoice choice) {
        if (*answered)
            return;
        *answered = true;
        dialog->close();
        reply(choice);
    };
    auto* buttons = new QDialogButtonBox(dialog);
    // The item's own notes link is preferred over the full release notes, and with neither there
    // is no button. Opening the page is not an answer, so the dialog stays.
    if (const auto notesLink = item.releaseNotesLink ? item.releaseNotesLink : item.fullReleaseNotesLink) {
        auto* open = buttons->addButton(QStringLiteral("Open Release Notes"), QDialogButtonBox::HelpRole);
        QObject::connect(open, &QPushButton::clicked, dialog, [this, link = *notesLink] { openURL_(link); });
    }
    auto* skip = buttons->addButton(QStringLiteral("Skip This Version"), QDialogButtonBox::DestructiveRole);
    auto* later = buttons->addButton(QStringLiteral("Later"), QDialogButtonBox::RejectRole);
    auto* install = buttons->addButton(QStringLiteral("Install"), QDialogButtonBox::AcceptRole);
    install->setToolTip(UpdateTexts::installHint(state.installWay, appName_, item.displayVersion));
    install->setDefault(true);
    QObject::connect(skip, &QPushButton::clicked, dialog, [answer] { answer(UpdateUserChoice::skip); });
    QObject::connect(later, &QPushButton::clicked, dialog, [answer] { answer(UpdateUserChoice::dismiss); });
    QObject::connect(install, &QPushButton::clicked, dialog, [answer] { answer(UpdateUserChoice::install); });
    QObject::connect(dialog, &QDialog::finished, dialog, [answer] { answer(UpdateUserChoice::dismiss); });
    layout->addWidget(buttons);

    updateDialog_ = dialog;
    inFront(dialog);
}

void StandardUserDriver::showUpdateReleaseNotes(const QByteArray& notes)
{
    // Notes that came with the feed item win over the fetched page, and a page arriving after the
    // dialog is gone is dropped.
    if (!updateNotes_ || !updateNotes_->text().isEmpty())
        return;
    updateNotes_->setText(plainTextOf(notes));
    // A scroll area reparents its widget to its viewport, so the area is the label's grandparent.
    // The height must be worked out again, as the area was hidden while the notes were empty.
    if (auto* area = qobject_cast<QScrollArea*>(updateNotes_->parentWidget()->parentWidget()))
        fitNotes(area, updateNotes_, updateDialog_->minimumWidth() - 40);
}

void StandardUserDriver::showUpdateReleaseNotesFailedToDownload(const QString&)
{
    // The dialog keeps its "Open Release Notes" button: the page may open in the browser.
}

void StandardUserDriver::showUpdateInFocus()
{
    // The progress window goes first, because it belongs to the later stage. With neither window
    // up, nothing happens.
    QWidget* front = progress_ ? static_cast<QWidget*>(progress_) : updateDialog_.data();
    if (front)
        inFront(front);
}

void StandardUserDriver::dismissUpdateInstallation()
{
    // Taken back without an answer: the updater has ended the offer or the installation itself.
    if (updateDialog_) {
        // Disconnecting comes before closing, so that finished can't send dismiss for an offer the
        // updater has already ended.
        QDialog* dialog = updateDialog_;
        updateDialog_.clear();
        dialog->disconnect();
        dialog->close();
    }
    if (progress_) {
        UpdateProgressWindow* window = progress_;
        progress_.clear();
        window->disconnect();
        // Hidden and deleted later instead of closed: close() would run closeEvent, and its
        // answerCancel would call the waiting cancel or reply. Disconnecting doesn't prevent that,
        // since closeEvent is a virtual call and not a signal.
        window->deleteLater();
        window->hide();
    }
}

void StandardUserDriver::showUpdateNotFound(Acknowledgement acknowledgement)
{
    showAlert(UpdateTexts::upToDateTitle(), UpdateTexts::upToDateMessage(appName_, currentVersion_), false,
        std::move(acknowledgement));
}

void StandardUserDriver::showUpdaterError(const QString& message, Acknowledgement acknowledgement)
{
    // A failure while the progress window is up is the installation's.
    const QString title = progress_ ? UpdateTexts::installFailedTitle() : UpdateTexts::couldNotCheckTitle();
    // The title depends on progress_, so an installation's error has to be shown before
    // dismissUpdateInstallation clears it; afterwards the same message would be headed as a failed
    // check.
    showAlert(title, message, true, std::move(acknowledgement));
}

// Creates the window on first use and hands out the same one for the stages that follow. Creating
// it doesn't show it: only the start of the download and the final question bring it to the front.
UpdateProgressWindow* StandardUserDriver::progress()
{
    if (!progress_) {
        progress_ = new UpdateProgressWindow(appName_, parentWindow_);
        markAsUpdaters(progress_);
    }
    return progress_;
}

void StandardUserDriver::showDownloadInitiated(Cancellation cancel)
{
    progress()->downloading(std::move(cancel));
    inFront(progress());
}

void StandardUserDriver::showDownloadDidReceiveExpectedContentLength(std::uint64_t length)
{
    progress()->setExpectedLength(length);
}

void StandardUserDriver::showDownloadDidReceiveData(std::uint64_t length)
{
    progress()->addReceived(length);
}

void StandardUserDriver::showDownloadDidStartExtractingUpdate()
{
    progress()->extracting();
}

void StandardUserDriver::showExtractionReceivedProgress(double fraction)
{
    progress()->setExtracted(fraction);
}

void StandardUserDriver::showReadyToInstallAndRelaunch(Reply reply)
{
    // The window now owns the reply and calls it with install from its accept button, or with
    // dismiss when cancelled or closed.
    progress()->readyToInstall(std::move(reply));
    inFront(progress());
}

void StandardUserDriver::showInstallingUpdate(bool, Retry)
{
    // The files are put in place in a moment and the app quits; there is nothing to ask.
    progress()->installing();
}

void StandardUserDriver::showUpdateInstalledAndRelaunched(bool relaunched, Acknowledgement acknowledgement)
{
    // Without a relaunch there is nothing to tell, but the caller still waits for its
    // acknowledgement, so it is given right away.
    if (!relaunched) {
        acknowledgement();
        return;
    }
    showAlert(UpdateTexts::updatedTo(appName_, currentVersion_), QString(), false, std::move(acknowledgement));
}

void StandardUserDriver::showInstallationInterrupted(const QString& message, Acknowledgement acknowledgement)
{
    // The title is fixed here, unlike in showUpdaterError, because this message doesn't depend on
    // a progress window being up.
    showAlert(UpdateTexts::installFailedTitle(), message, true, std::move(acknowledgement));
}

void StandardUserDriver::showAlert(
    const QString& title, const QString& message, bool isWarning, Acknowledgement acknowledgement)
{
    QMessageBox* alert
        = showUpdateAlert(parentWindow_, appName_, title, message, isWarning, std::move(acknowledgement));
    markAsUpdaters(alert);
}

// The window holds two callbacks: onCancel_ stops the download and reply_ answers the final
// question. The stage methods set and clear them, and an empty one means there is nothing to
// answer at that stage.
UpdateProgressWindow::UpdateProgressWindow(const QString& appName, QWidget* parent)
    : QDialog(parent)
    , appName_(appName)
{
    setObjectName(QLatin1String(objectNameValue));
    setWindowTitle(QStringLiteral("Updating %1").arg(appName));
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(400);
    auto* layout = new QVBoxLayout(this);
    status_ = plainLabel(QString(), this);
    QFont bold = status_->font();
    bold.setBold(true);
    status_->setFont(bold);
    layout->addWidget(status_);
    bar_ = new QProgressBar(this);
    bar_->setTextVisible(false);
    layout->addWidget(bar_);
    detail_ = plainLabel(QString(), this);
    layout->addWidget(detail_);
    auto* buttons = new QDialogButtonBox(this);
    cancel_ = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    accept_ = buttons->addButton(QStringLiteral("Install and Relaunch"), QDialogButtonBox::AcceptRole);
    // Return never cancels.
    cancel_->setAutoDefault(false);
    accept_->setDefault(true);
    connect(cancel_, &QPushButton::clicked, this, &UpdateProgressWindow::answerCancel);
    connect(accept_, &QPushButton::clicked, this, [this] {
        // The member is emptied before the call, so a close that follows can't add dismiss to
        // install. The local copy also keeps the function alive if the call leads back to
        // installing(), which clears reply_.
        if (auto reply = std::exchange(reply_, nullptr))
            reply(UpdateUserChoice::install);
    });
    layout->addWidget(buttons);
    resize(sizeHint().expandedTo(QSize(420, 0)));
}

// Starts the sequence afresh, dropping a reply and byte counts from an earlier run. The range of 0
// to 0 makes the bar a busy indicator until a length is known.
void UpdateProgressWindow::downloading(std::function<void()> cancel)
{
    onCancel_ = std::move(cancel);
    reply_ = nullptr;
    expected_ = 0;
    received_ = 0;
    status_->setText(QStringLiteral("Downloading the update…"));
    detail_->setText(QString());
    bar_->setRange(0, 0);
    cancel_->setEnabled(true);
    accept_->hide();
}

void UpdateProgressWindow::setExpectedLength(std::uint64_t length)
{
    expected_ = length;
    // The bar counts in thousandths, because QProgressBar takes int values and a 64-bit byte count
    // may not fit.
    bar_->setRange(0, 1000);
    bar_->setValue(0);
}

void UpdateProgressWindow::addReceived(std::uint64_t length)
{
    // The length is that of the newest piece, not a running total. Without an expected length
    // there is no share to work out, so the bar is left as it is.
    received_ += length;
    if (expected_ == 0)
        return;
    // With 3 MiB of 12 MiB received the share is 0.25 and the bar stands at 250. More data than
    // announced keeps it at 1000.
    const double share = std::min(1.0, static_cast<double>(received_) / static_cast<double>(expected_));
    bar_->setValue(static_cast<int>(share * 1000));
    detail_->setText(QStringLiteral("%1 of %2").arg(bytes(received_), bytes(expected_)));
}

void UpdateProgressWindow::extracting()
{
    // Unpacking can't be stopped halfway; the window waits for it.
    onCancel_ = nullptr;
    cancel_->setEnabled(false);
    status_->setText(QStringLiteral("Unpacking the update…"));
    detail_->setText(QString());
    bar_->setRange(0, 1000);
    bar_->setValue(0);
}

void UpdateProgressWindow::setExtracted(double fraction)
{
    // Fractions outside 0 to 1 are pulled to the nearer end: 0.5 gives 500 and 1.2 gives 1000.
    bar_->setValue(static_cast<int>(std::clamp(fraction, 0.0, 1.0) * 1000));
}

void UpdateProgressWindow::readyToInstall(std::function<void(UpdateUserChoice)> reply)
{
    // From here Cancel is enabled again but means dismiss, as answerCancel looks at reply_ before
    // onCancel_.
    reply_ = std::move(reply);
    status_->setText(QStringLiteral("Ready to Install"));
    detail_->setText(QStringLiteral("%1 restarts to finish the update.").arg(appName_));
    bar_->setRange(0, 1000);
    bar_->setValue(1000);
    cancel_->setEnabled(true);
    accept_->show();
    accept_->setFocus();
}

void UpdateProgressWindow::installing()
{
    // Both callbacks are dropped, so closing the window from now on tells the updater nothing.
    reply_ = nullptr;
    onCancel_ = nullptr;
    status_->setText(QStringLiteral("Installing the update…"));
    detail_->setText(QString());
    bar_->setRange(0, 0);
    cancel_->setEnabled(false);
    accept_->setEnabled(false);
}

QString UpdateProgressWindow::statusText() const
{
    return status_->text();
}

QString UpdateProgressWindow::detailText() const
{
    return detail_->text();
}

int UpdateProgressWindow::progressValue() const
{
    return bar_->value();
}

int UpdateProgressWindow::progressMaximum() const
{
    return bar_->maximum();
}

// Serves the Cancel button and closeEvent alike. A pending question is answered with dismiss,
// otherwise a running download is cancelled, and with neither set nothing happens. Each callback
// is taken out before it is called, so a close that follows finds it empty. The button alone
// doesn't close the window.
void UpdateProgressWindow::answerCancel()
{
    if (auto reply = std::exchange(reply_, nullptr)) {
        reply(UpdateUserChoice::dismiss);
        return;
    }
    if (auto cancel = std::exchange(onCancel_, nullptr))
        cancel();
}

// Escape arrives here. Going through close() leads it to closeEvent, so a waiting callback gets
// its answer just as with the title bar's button.
void UpdateProgressWindow::reject()
{
    close();
}

void UpdateProgressWindow::closeEvent(QCloseEvent* event)
{
    // Closed while the update is unpacked or put in place, the window only goes: neither can be
    // stopped halfway, and quitting the app (which closes every window) must not be refused.
    answerCancel();
    // Not QDialog's, which would reject again.
    QWidget::closeEvent(event);
}

} // namespace vellumbry::app
