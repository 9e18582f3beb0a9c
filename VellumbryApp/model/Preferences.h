#pragma once

#include "Settings.h"

#include <QObject>

namespace vellumbry::app {

// The app settings, each written through to its user default by its setter.
class Preferences : public QObject {
    Q_OBJECT
public:
    // Reads the defaults once; values that are absent or of the wrong type give the defaults.
    explicit Preferences(Settings& settings, QObject* parent = nullptr);

    bool allowInsecure() const { return allowInsecure_; }
    double timeout() const { return timeout_; }
    int historyLimit() const { return historyLimit_; }
    bool responseBelow() const { return responseBelow_; }
    // The most a response body may hold, in MiB ("responseSizeLimit"); a larger one is cut
    // there with a sentence that names the limit.
    int responseSizeLimit() const { return responseSizeLimit_; }

    // Each setter stores the value, then always writes its default, even when unchanged.
    void setAllowInsecure(bool value);
    void setTimeout(double value);
    void setHistoryLimit(int value);
    void setResponseBelow(bool value);
    // Values below 1 MiB give the default.
    void setResponseSizeLimit(int megabytes);

    static constexpr double defaultTimeout = 60;
    static constexpr int defaultHistoryLimit = 500;
    static constexpr int defaultResponseSizeLimit = 256;

signals:
    void allowInsecureChanged();
    void timeoutChanged();
    void historyLimitChanged();
    void responseBelowChanged();
    void responseSizeLimitChanged();

private:
    Settings& settings_;
    bool allowInsecure_ = false;
    double timeout_ = defaultTimeout;
    int historyLimit_ = defaultHistoryLimit;
    bool responseBelow_ = false;
    int responseSizeLimit_ = defaultResponseSizeLimit;
};

}  // namespace vellumbry::app
