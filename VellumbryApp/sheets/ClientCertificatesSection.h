#pragma once

#include "base/Cancellation.h"
#include "base/UUID.h"
#include "transport/ClientCertificate.h"

#include <QByteArray>
#include <QGroupBox>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vellumbry::app {

class AppModel;
class RevealableSecureField;
class ViewJobs;

// A file the user chose to import a certificate from.
struct PickedCertificate {
    UUID id = UUID::random();
    QString fileName;
    QByteArray data;
};

// One certificate of the list: on or off, its name and file, its hosts, and removing it.
class CertificateRow : public QWidget {
    Q_OBJECT
public:
    CertificateRow(AppModel& model, ClientCertificate certificate, QWidget* parent = nullptr);
    ~CertificateRow() override;

    const ClientCertificate& certificate() const { return certificate_; }
    // A newer copy of the same certificate; what the hosts field holds stays as it is.
    void setCertificate(ClientCertificate certificate);
    void commitHosts();

    QCheckBox* toggle() const { return toggle_; }
    QLineEdit* hostsField() const { return hosts_; }
    QLabel* detail() const { return detail_; }
    QLabel* invalidLine() const { return invalid_; }
    QPushButton* removeButton() const { return remove_; }

private:
    void showCertificate();
    void confirmRemove();

    AppModel& model_;
    ClientCertificate certificate_;
    QCheckBox* toggle_;
    QLabel* name_;
    QLabel* detail_;
    QPushButton* remove_;
    QLineEdit* hosts_;
    QLabel* invalid_;
};

// The sheet that adds the certificate of a chosen file: its password and the hosts it goes to.
// The file is opened and stored in the keyring off the main thread.
class AddCertificateSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 460;

    AddCertificateSheet(
        AppModel& model, PickedCertificate file, std::function<void()> dismiss, QWidget* parent = nullptr);
    ~AddCertificateSheet() override;

    void add();
    // Makes the sheet, and its window, as high as its wrapped texts need.
    void fit();

    RevealableSecureField* passwordField() const { return password_; }
    QLineEdit* hostsField() const { return hosts_; }
    QPushButton* addButton() const { return add_; }
    QLabel* errorLine() const { return error_; }
    bool isWorking() const { return working_; }

private:
    void follow();
    // The end of the import: the sheet closes, or shows why not.
    void finish(const std::optional<std::string>& error);

    AppModel& model_;
    PickedCertificate file_;
    std::function<void()> dismiss_;
    RevealableSecureField* password_;
    QLineEdit* hosts_;
    QLabel* error_;
    QPushButton* add_;
    bool working_ = false;
    // The import under way; cancelled when the sheet goes before it ends.
    std::optional<CancelToken> adding_;
};

// The "Client Certificates" section of the settings: the list, "Add Certificate…" and its
// sheet, and what the app does with them.
class ClientCertificatesSection : public QGroupBox {
    Q_OBJECT
public:
    explicit ClientCertificatesSection(AppModel& model, QWidget* parent = nullptr);
    ~ClientCertificatesSection() override;

    // "Add Certificate…": the open panel, then pickFile with the file chosen.
    void chooseFile();
    // Reads the file off the main thread; the add sheet opens for what was read, or the read
    // error shows under the button.
    void pickFile(const QString& path);

    const std::vector<CertificateRow*>& rows() const { return rows_; }
    QLabel* readErrorLine() const { return readError_; }
    // The add sheet while it is open.
    AddCertificateSheet* addSheet() const { return sheet_; }

signals:
    void addSheetShown();

private:
    void showList();
    void openSheet(PickedCertificate file);

    AppModel& model_;
    QVBoxLayout* rowsLayout_;
    std::vector<CertificateRow*> rows_;
    QLabel* readError_;
    // Gone with its dialog however that closes.
    QPointer<AddCertificateSheet> sheet_;
    std::unique_ptr<ViewJobs> jobs_;
};

} // namespace vellumbry::app
