#pragma once

#include "model/RequestSettings.h"

#include <QLocale>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace vellumbry::app {

// A request's settings: URL encoding, redirects and its own time-out. Toggles and the stepper
// write at once; the time-out when its edit ends with a number in the user's format, and text
// that is no number leaves the stored value as it was.
class SettingsEditor : public QWidget {
    Q_OBJECT
public:
    explicit SettingsEditor(QWidget* parent = nullptr);

    void setSettings(const RequestSettings& settings);
    const RequestSettings& settings() const { return settings_; }
    // The number format of the time-out; the user's own unless a test says otherwise.
    void setNumberLocale(const QLocale& locale);

    QCheckBox* encodeURLBox() const { return encode_; }
    QCheckBox* followRedirectsBox() const { return follow_; }
    QSpinBox* redirectsStepper() const { return redirects_; }
    QLabel* redirectsLabel() const { return redirectsLabel_; }
    QLineEdit* timeoutField() const { return timeout_; }

signals:
    void settingsEdited(const vellumbry::RequestSettings& settings);

protected:
    void changeEvent(QEvent* event) override;

private:
    void display(const RequestSettings& settings);
    void edit(const std::function<void(RequestSettings&)>& change);
    void finishTimeout();

    RequestSettings settings_;
    QLocale locale_;
    QCheckBox* encode_;
    QCheckBox* follow_;
    QLabel* redirectsLabel_;
    QSpinBox* redirects_;
    QLineEdit* timeout_;
};

} // namespace vellumbry::app
