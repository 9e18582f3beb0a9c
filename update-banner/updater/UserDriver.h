#pragma once

#include "Appcast.h"

#include <QString>

#include <functional>

namespace vellumbry::app {

// The state of the check that found an update.
struct UpdateState {
    bool userInitiated = false;
    // 0 not downloaded, 1 downloaded, 2 installing. This updater never downloads, so it is
    // always 0; the banner still reads it as the other stages would come.
    int stage = 0;
};

// The user's answer to an update found: 0 skip this version, 1 install, 2 dismiss for now.
enum class UpdateUserChoice { skip = 0, install = 1, dismiss = 2 };

// How the updater talks to the user: it calls the driver at each step, and every callback it
// hands over must be called exactly once, or the updater waits for it. All on the main thread.
class UserDriver {
public:
    using Reply = std::function<void(UpdateUserChoice)>;
    using Acknowledgement = std::function<void()>;
    using Cancellation = std::function<void()>;

    virtual ~UserDriver() = default;

    virtual void showUpdateFound(const AppcastItem& item, const UpdateState& state, Reply reply) = 0;
    // The user asked to check again while an update is on offer: bring it to the front.
    virtual void showUpdateInFocus() = 0;
    // The offer is over (answered or taken back): whatever shows it goes.
    virtual void dismissUpdateInstallation() = 0;
    // A check the user started is under way; calling `cancel` gives up on it.
    virtual void showUserInitiatedUpdateCheck(Cancellation cancel) = 0;
    // A check the user started found nothing newer.
    virtual void showUpdateNotFound(Acknowledgement acknowledgement) = 0;
    // A check the user started failed; `message` is one sentence.
    virtual void showUpdaterError(const QString& message, Acknowledgement acknowledgement) = 0;
};

} // namespace vellumbry::app
