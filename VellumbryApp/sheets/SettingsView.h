#pragma once

#include <QMessageBox>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

namespace vellumbry::app {

class AppModel;
class ClientCertificatesSection;
class ViewRegistry;

// The settings window's content: Requests, Client Certificates, History, and the sections other
// areas add (the tray's Menu Bar). Every control writes through to the preferences at once;
// there is nothing to save or cancel.
class SettingsView : public QWidget {
    Q_OBJECT
public:
    static constexpr int width = 520;

    SettingsView(AppModel& model, const ViewRegistry& views, QWidget* parent = nullptr);
    ~SettingsView() override;

    // "Clear History…": the question, while it is up.
    void askToClearHistory();

    QLineEdit* timeoutField() const { return timeout_; }
    QCheckBox* allowInsecureSwitch() const { return allowInsecure_; }
    QCheckBox* responseBelowSwitch() const { return responseBelow_; }
    QPushButton* clearCookiesButton() const { return clearCookies_; }
    QComboBox* keepPicker() const { return keep_; }
    QPushButton* clearHistoryButton() const { return clearHistory_; }
    ClientCertificatesSection* certificates() const { return certificates_; }
    QMessageBox* clearHistoryQuestion() const { return question_; }

private:
    void showPreferences();
    void showHistory();

    AppModel& model_;
    QLineEdit* timeout_;
    QCheckBox* allowInsecure_;
    QCheckBox* responseBelow_;
    QPushButton* clearCookies_;
    QComboBox* keep_;
    QPushButton* clearHistory_;
    ClientCertificatesSection* certificates_;
    QPointer<QMessageBox> question_;
};

} // namespace vellumbry::app
