/*
 * Shows the client certificates in the model's settings as editable rows, and adds new ones from
 * files. The section redraws its rows from the model on listChanged, so a row writes to the model
 * and does not report to the section. Adding goes in steps: a file is chosen, read in a job,
 * handed to a sheet in a window-modal dialog, then passed to the model, whose callback closes the
 * sheet or shows the reason for the failure. CertificateTexts decides what hosts texts mean and
 * how most messages read; the widgets here carry that out.
 */
#include "ClientCertificatesSection.h"

#include "CertificateTexts.h"
#include "SheetStyle.h"
#include "ViewJobs.h"

#include "AppModel.h"

#include "widgets/Colors.h"
#include "widgets/FocusLending.h"
#include "widgets/Icons.h"
#include "widgets/PlainText.h"
#include "widgets/RevealableSecureField.h"
#include "widgets/Switches.h"
#include "widgets/ThemeTint.h"
#include "widgets/platform/QtDialogs.h"

#include <QCheckBox>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <variant>

namespace vellumbry::app {

namespace {

// Two hosts a.com and b.com read "a.com, b.com"; no hosts give an empty string, so the field shows
// its placeholder.
QString joined(const std::vector<std::string>& hosts)
{
    QStringList pieces;
    for (const std::string& host : hosts)
        pieces << qString(host);
    return pieces.join(QStringLiteral(", "));
}

} // namespace

// --- One row

CertificateRow::CertificateRow(AppModel& model, ClientCertificate certificate, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , certificate_(std::move(certificate))
{
    // The id tells the rows apart, as the child widgets below have the same object names in each
    // row.
    setObjectName(QStringLiteral("certificate:") + qString(certificate_.id.text()));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);

    auto* top = new QHBoxLayout;
    toggle_ = new QCheckBox(this);
    toggle_->setObjectName(QStringLiteral("enabled"));
    top->addWidget(toggle_, 0, Qt::AlignTop);
    auto* labels = new QVBoxLayout;
    labels->setSpacing(2);
    name_ = styledLabel(QString(), TextStyle::body, this);
    name_->setObjectName(QStringLiteral("name"));
    labels->addWidget(name_);
    detail_ = styledLabel(QString(), TextStyle::caption, this);
    detail_->setObjectName(QStringLiteral("detail"));
    labels->addWidget(detail_);
    top->addLayout(labels, 1);
    remove_ = new QPushButton(this);
    remove_->setObjectName(QStringLiteral("remove"));
    remove_->setFlat(true);
    remove_->setIcon(symbolIcon("trash"));
    remove_->setToolTip(QStringLiteral("Remove this certificate"));
    // A flat button without an icon would be blank, so a word stands in when the symbol is not
    // found.
    if (remove_->icon().isNull())
        remove_->setText(QStringLiteral("Remove"));
    top->addWidget(remove_, 0, Qt::AlignTop);
    layout->addLayout(top);

    hosts_ = new QLineEdit(this);
    hosts_->setObjectName(QStringLiteral("hosts"));
    hosts_->setPlaceholderText(CertificateTexts::hostsPrompt());
    layout->addWidget(hosts_);
    invalid_ = styledLabel(QString(), TextStyle::caption, this);
    invalid_->setObjectName(QStringLiteral("invalid"));
    tintText(invalid_, errorColor);
    invalid_->hide();
    layout->addWidget(invalid_);

    // Any change, a screen reader's Toggle too (Switches.h).
    connect(toggle_, &QCheckBox::toggled, this, [this](bool on) {
        // Qt does not let exceptions pass through a slot, so a failure in the settings becomes a
        // message under the hosts field.
        try {
            model_.certificates().setEnabled(on, certificate_.id);
        } catch (const std::exception& error) {
            showError(invalid_, qString(error.what()));
        }
    });
    connect(remove_, &QPushButton::clicked, this, &CertificateRow::confirmRemove);
    // Return and leaving the field both commit.
    connect(hosts_, &QLineEdit::editingFinished, this, &CertificateRow::commitHosts);

    // Filled here and rewritten by commitHosts, but left out of showCertificate, so a refresh from
    // the model does not overwrite hosts that are half typed.
    hosts_->setText(joined(certificate_.hosts));
    showCertificate();
}

// The child widgets are deleted later, in QWidget's own destructor, when certificate_ is already
// gone; a commitHosts call at that point would read it.
CertificateRow::~CertificateRow()
{
    // The hosts field says its editing finished when it loses the focus as the row goes.
    hosts_->disconnect(this);
}

// showList calls this for a row whose id is still in the list. The hosts in certificate_ do change
// with it, so the next commitHosts compares the field with the newer ones.
void CertificateRow::setCertificate(ClientCertificate certificate)
{
    certificate_ = std::move(certificate);
    showCertificate();
}

void CertificateRow::showCertificate()
{
    const QString name = qString(certificate_.name);
    showChecked(*toggle_, certificate_.enabled);
    // The checkbox, the remove button and the field have no caption that names the certificate, so
    // without these names a screen reader would read the rows alike.
    toggle_->setAccessibleName(QStringLiteral("Use ") + name);
    name_->setText(name);
    // One reading of the clock serves both the text and its colour, so they cannot disagree when
    // the expiry falls between two readings.
    const auto now = ClientCertificate::Clock::now();
    const QString detail = CertificateTexts::detailLine(certificate_, now);
    detail_->setText(detail);
    detail_->setVisible(!detail.isEmpty());
    tintText(detail_, CertificateTexts::hasExpired(certificate_, now) ? SystemColor::red : ThemeColor::secondaryText());
    remove_->setAccessibleName(QStringLiteral("Remove ") + name);
    hosts_->setAccessibleName(QStringLiteral("Hosts for ") + name);
}

// Shows the refused patterns, saves the changed hosts, then rewrites the field, in that order.
// Refusals and new hosts are looked at separately: when a commit carries both, the message shows
// and the hosts are still saved.
void CertificateRow::commitHosts()
{
    const CertificateTexts::HostsCommit commit = CertificateTexts::commitHosts(hosts_->text(), certificate_.hosts);
    if (commit.refused.empty())
        showError(invalid_, QString());
    else
        showError(invalid_, CertificateTexts::notAHost(commit.refused));
    if (commit.hosts) {
        try {
            // The row's copy changes after the model has taken the hosts. If setHosts throws,
            // certificate_ keeps the old ones, so the next commit finds the same difference and
            // tries again.
            model_.certificates().setHosts(*commit.hosts, certificate_.id);
            certificate_.hosts = *commit.hosts;
        } catch (const std::exception& error) {
            showError(invalid_, qString(error.what()));
            return;
        }
    }
    // setText does not emit editingFinished, so writing the normalised patterns back does not
    // start another commit.
    if (commit.fieldText)
        hosts_->setText(*commit.fieldText);
}

void CertificateRow::confirmRemove()
{
    auto* question = new QMessageBox(QMessageBox::Warning, QStringLiteral("Remove certificate"),
        QStringLiteral("Remove \u201C") + qString(certificate_.name) + QStringLiteral("\u201D?"), QMessageBox::NoButton,
        this);
    question->setObjectName(QStringLiteral("removeQuestion"));
    question->setInformativeText(
        QStringLiteral("Vellumbry deletes its copy from the keyring. Your .p12 file stays where it is."));
    QPushButton* cancel = question->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton* confirm = question->addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    confirm->setObjectName(QStringLiteral("confirmRemove"));
    // Return and Escape both land on Cancel, so removing takes a deliberate choice of the other
    // button.
    question->setDefaultButton(cancel);
    question->setEscapeButton(cancel);
    question->setAttribute(Qt::WA_DeleteOnClose);
    // The handler works on copies and does not capture the row: remove can lead to showList, which
    // discards the row and certificate_ with it.
    const UUID id = certificate_.id;
    AppModel* model = &model_;
    connect(question, &QMessageBox::buttonClicked, this, [model, confirm, id](QAbstractButton* button) {
        if (button != confirm)
            return;
        // The row goes away with the list change; nothing of it is touched after this.
        model->certificates().remove(id);
    });
    question->setWindowModality(Qt::WindowModal);
    // Returns at once; the answer comes through buttonClicked, and the box deletes itself when it
    // closes.
    question->open();
}

// --- The add sheet

AddCertificateSheet::AddCertificateSheet(
    AppModel& model, PickedCertificate file, std::function<void()> dismiss, QWidget* parent)
    : QWidget(parent)
    , model_(model)
    , file_(std::move(file))
    , dismiss_(std::move(dismiss))
{
    setObjectName(QStringLiteral("addCertificate"));
    setFixedWidth(width);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(12);
    QLabel* title = styledLabel(QStringLiteral("Add Client Certificate"), TextStyle::headline, this);
    title->setAccessibleDescription(QStringLiteral("heading"));
    layout->addWidget(title);

    auto* fileRow = new QFormLayout;
    QLabel* fileName = new QLabel(file_.fileName, this);
    fileName->setObjectName(QStringLiteral("fileName"));
    // Left to itself QLabel guesses the format, and a file name that looks like markup would not
    // show as it is written.
    fileName->setTextFormat(Qt::PlainText);
    fileRow->addRow(QStringLiteral("File"), fileName);
    layout->addLayout(fileRow);

    auto* passwordColumn = new QVBoxLayout;
    passwordColumn->setSpacing(4);
    password_ = new RevealableSecureField(QStringLiteral("Password"), QStringLiteral("password"), this);
    password_->setObjectName(QStringLiteral("password"));
    password_->setLabel(QStringLiteral("Certificate file password"));
    passwordColumn->addWidget(password_);
    const QString passwordNote
        = QStringLiteral("The password the file was exported with (leave it empty if it has none).");
    passwordColumn->addWidget(secondaryLabel(passwordNote, TextStyle::caption, this));
    // The notes under the fields explain them: read with them as the focus comes to them.
    password_->field()->setAccessibleDescription(passwordNote);
    layout->addLayout(passwordColumn);

    auto* hostsColumn = new QVBoxLayout;
    hostsColumn->setSpacing(4);
    hosts_ = new QLineEdit(this);
    hosts_->setObjectName(QStringLiteral("hosts"));
    hosts_->setPlaceholderText(CertificateTexts::hostsPrompt());
    hosts_->setAccessibleName(QStringLiteral("Hosts"));
    hostsColumn->addWidget(hosts_);
    const QString hostsNote = QStringLiteral(
        "Sent only to these servers. *.example.com covers its subdomains; add :port to limit it to one port.");
    hostsColumn->addWidget(secondaryLabel(hostsNote, TextStyle::caption, this));
    hosts_->setAccessibleDescription(hostsNote);
    layout->addLayout(hostsColumn);

    // The qualifier is needed: within the class the plain name finds the errorLine accessor, which
    // takes no argument.
    error_ = app::errorLine(this);
    layout->addWidget(error_);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    add_ = addSheetButtons(
        buttons, QStringLiteral("Add"), QStringLiteral("add"), [this] { dismiss_(); }, this)
               .action;
    connect(add_, &QPushButton::clicked, this, &AddCertificateSheet::add);
    layout->addLayout(buttons);

    connect(hosts_, &QLineEdit::textChanged, this, &AddCertificateSheet::follow);
    // The empty field has not emitted textChanged yet, so the first state of Add is set by hand.
    follow();
    fit();
}

// Has to run again after a change of text that alters the height: add and finish do so after
// showing an error, and openSheet once the sheet is in its dialog.
void AddCertificateSheet::fit()
{
    // The notes wrap at the sheet's fixed width; the window follows the height that needs.
    setMinimumHeight(layout()->totalHeightForWidth(width));
    // Inside a dialog the window must be resized around the sheet; a sheet that is its own window
    // just gets the new minimum height.
    if (window() != this)
        window()->adjustSize();
}

AddCertificateSheet::~AddCertificateSheet()
{
    if (adding_)
        adding_->cancel();
}

// Runs on each change of the hosts text and after working_ changes. While an import is under way,
// typing more hosts cannot turn Add on again.
void AddCertificateSheet::follow()
{
    setEnabledKeepingFocus(*add_, !working_ && CertificateTexts::canAdd(hosts_->text()));
}

void AddCertificateSheet::add()
{
    // Tested again because add is public and can be called without the button, even during an
    // import.
    if (working_ || !CertificateTexts::canAdd(hosts_->text()))
        return;
    const CertificateTexts::AddHosts hosts = CertificateTexts::addHosts(hosts_->text());
    // canAdd asks for some text, not for valid patterns, so a text like "a!" gets this far.
    // Nothing has started yet, and the user can correct the field and try again.
    if (hosts.error) {
        showError(error_, *hosts.error);
        fit();
        return;
    }
    showError(error_, QString());
    // Set before the call into the model, so that finish, however early it comes, is the last to
    // change it.
    working_ = true;
    follow();
    ClientCertificate made;
    made.hosts = hosts.hosts;
    made.fileName = utf8(file_.fileName);
    // The model finishes the import, or leaves nothing of it when the sheet goes first.
    adding_ = model_.addClientCertificate(file_.data.toStdString(), utf8(password_->text()), std::move(made),
        [sheet = QPointer<AddCertificateSheet>(this)](std::optional<std::string> error) {
            // The callback can outlast the sheet; the QPointer is null once the sheet is deleted,
            // and the result is then dropped.
            if (sheet)
                sheet->finish(error);
        });
}

// Ends what add began. On failure the password and hosts stay as typed, so the user can correct
// them and press Add again.
void AddCertificateSheet::finish(const std::optional<std::string>& error)
{
    // Emptied so that the destructor does not cancel an import that has already ended.
    adding_.reset();
    working_ = false;
    if (!error) {
        password_->setText(QString());
        // Gone before Add comes on again: the focus goes back to the window under the sheet, not
        // to Add first.
        dismiss_();
    }
    // On success this still needs a living sheet. The dialog's WA_DeleteOnClose deletes it later,
    // from the event loop, and not within close; a dismiss callback that deleted the sheet at once
    // would break this call.
    follow();
    if (error) {
        showError(error_, qString(*error));
        fit();
    }
}

// --- The section

ClientCertificatesSection::ClientCertificatesSection(AppModel& model, QWidget* parent)
    : QGroupBox(QStringLiteral("Client Certificates"), parent)
    , model_(model)
    , jobs_(std::make_unique<ViewJobs>(this))
{
    setObjectName(QStringLiteral("clientCertificates"));
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(10);
    // The rows have a container of their own, so showList can append to its layout without minding
    // the button and note below.
    auto* rows = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(12);
    layout->addWidget(rows);

    auto* addRow = new QHBoxLayout;
    auto* add = new QPushButton(QStringLiteral("Add Certificate\u2026"), this);
    add->setObjectName(QStringLiteral("addCertificate"));
    connect(add, &QPushButton::clicked, this, &ClientCertificatesSection::chooseFile);
    addRow->addWidget(add);
    readError_ = errorLine(this);
    readError_->setObjectName(QStringLiteral("readError"));
    addRow->addWidget(readError_, 1);
    addRow->addStretch(0);
    layout->addLayout(addRow);
    const QString about = QStringLiteral(
        "A .p12 or .pfx file with its private key. Vellumbry keeps it in its own keyring items on this computer "
        "(never in a collection folder) and sends it only to the hosts you list.");
    layout->addWidget(secondaryLabel(about, TextStyle::callout, this));
    add->setAccessibleDescription(about);

    connect(&model_.certificates(), &CertificateSettings::listChanged, this, &ClientCertificatesSection::showList);
    // Certificates already in the list send no signal, so the first rows are made by hand.
    showList();
}

// Defined here because unique_ptr needs the complete ViewJobs to delete it, and the header only
// declares that class.
ClientCertificatesSection::~ClientCertificatesSection() = default;

// Matches the list with the present rows by id. With rows A, B, C and a new list C, A, D, the rows
// C and A are updated and kept, D is created and B is deleted, which leaves C, A, D.
void ClientCertificatesSection::showList()
{
    const auto& list = model_.certificates().list();
    std::vector<CertificateRow*> kept;
    // Rows are kept by id, so a row being edited keeps its field and focus.
    for (const ClientCertificate& certificate : list) {
        // Rows already matched are null in rows_, so the pointer is tested before its id is read.
        const auto existing = std::find_if(rows_.begin(), rows_.end(),
            [&](CertificateRow* row) { return row && row->certificate().id == certificate.id; });
        if (existing != rows_.end()) {
            (*existing)->setCertificate(certificate);
            // The row moves to kept and its old slot is cleared; what is still set in rows_ after
            // the loop has no certificate any more.
            kept.push_back(*existing);
            *existing = nullptr;
        } else {
            kept.push_back(new CertificateRow(model_, certificate, this));
        }
    }
    // The change may come from a handler of the row's own widgets that is still running, such as
    // its remove question, so the row is deleted later from the event loop.
    for (CertificateRow* gone : rows_) {
        if (gone)
            gone->deleteLater();
    }
    rows_ = std::move(kept);
    // Adding a widget the layout already holds moves it to the end, so one pass over the rows puts
    // them in the list's order.
    for (CertificateRow* row : rows_)
        rowsLayout_->addWidget(row);
}

void ClientCertificatesSection::chooseFile()
{
    // Cleared before the dialog opens, so the error of an earlier file is gone even if the user
    // cancels.
    showError(readError_, QString());
    // A short title, which title bars and screen readers take whole, and the sentence after it.
    QFileDialog dialog(this, QStringLiteral("Choose a Certificate"));
    dialog.setAccessibleDescription(
        QStringLiteral("Choose a client certificate (.p12 or .pfx) that includes its private key."));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Client certificates (*.p12 *.pfx)"));
    QtDialogs::prepare(dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        pickFile(dialog.selectedFiles().constFirst());
}

void ClientCertificatesSection::pickFile(const QString& path)
{
    // Cleared here too, because pickFile is public and need not come from chooseFile.
    showError(readError_, QString());
    using Outcome = std::variant<PickedCertificate, QString>;
    // Messages and the sheet show the name without its folder: /tmp/client.p12 gives client.p12.
    const QString fileName = QFileInfo(path).fileName();
    // The first function runs off the main thread, so it captures copies and touches no widget. It
    // returns the file or an error sentence, and the second function turns that into the sheet or
    // the error line.
    jobs_->run<Outcome>(
        [path, fileName]() -> Outcome {
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                return CertificateTexts::readError(fileName, file.errorString());
            PickedCertificate picked;
            picked.fileName = fileName;
            picked.data = file.readAll();
            // readAll returns whatever bytes it got and does not report a failure itself, so a
            // read that broke off is noticed only here.
            if (file.error() != QFileDevice::NoError)
                return CertificateTexts::readError(fileName, file.errorString());
            return picked;
        },
        [this](Outcome outcome) {
            if (const QString* error = std::get_if<QString>(&outcome)) {
                showError(readError_, *error);
                return;
            }
            openSheet(std::get<PickedCertificate>(std::move(outcome)));
        });
}

void ClientCertificatesSection::openSheet(PickedCertificate file)
{
    auto* dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("addCertificateDialog"));
    dialog->setWindowTitle(QStringLiteral("Add Client Certificate"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    // The sheet keeps the dismiss callback, which must not reach into a dialog that is already
    // deleted.
    QPointer<QDialog> guarded(dialog);
    sheet_ = new AddCertificateSheet(
        model_, std::move(file),
        [guarded] {
            if (guarded)
                guarded->close();
        },
        dialog);
    layout->addWidget(sheet_);
    // The sheet's constructor called fit before this layout held the sheet, so the dialog could
    // not take its height until now.
    sheet_->fit();
    dialog->setWindowModality(Qt::WindowModal);
    dialog->open();
    // open does not wait for the dialog to close, so addSheet() already returns the sheet when
    // listeners get this.
    emit addSheetShown();
}

} // namespace vellumbry::app
