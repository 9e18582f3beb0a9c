#pragma once

#include "UpdateBannerController.h"
#include "updater/MainThreadPost.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <exception>
#include <functional>
#include <memory>

namespace vellumbry {
class HTTPClient;
}

namespace vellumbry::app {

// The outcome of asking the feed whether it is there at all.
enum class FeedProbeResult { reachable, failed };

// The app's side of updates: the "Check for Updates…" command. It first asks the feed whether
// it answers, and says plainly when it doesn't; only then does the updater check, showing its
// outcome in its own windows. Main thread.
class Updater : public QObject {
    Q_OBJECT
public:
    using ShowAlert = std::function<void(const QString& title, const QString& message)>;

    Updater(UpdateBannerController& controller, std::shared_ptr<HTTPClient> client, ShowAlert showAlert,
        QObject* parent = nullptr);
    ~Updater() override;

    // Returns at once; a second request while the feed is asked is dropped.
    void checkForUpdates();
    bool isChecking() const { return checking_; }

    // 2xx, and 405 and 501 from a feed that only answers GET, count as there; everything
    // else, a missing (404) or gone (410) feed included, is a failed check.
    static FeedProbeResult probeResult(int status);
    static constexpr int probeTimeoutSeconds = 15;

private:
    // Why a probe failed, in a sentence: a status, a server that couldn't be reached (then the
    // connection is the likely cause), a certificate the server's name can't be trusted with.
    struct Failure {
        QString cause;
        bool adviseConnection = false;
    };

    void probed(FeedProbeResult result, const Failure& failure);
    Failure failureOf(const std::exception_ptr& error) const;

    UpdateBannerController& controller_;
    std::shared_ptr<HTTPClient> client_;
    ShowAlert showAlert_;
    bool checking_ = false;
    // Brings the probe's answer back to this object while it exists.
    MainThreadPost mainThread_;
};

} // namespace vellumbry::app
