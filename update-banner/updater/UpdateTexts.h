#pragma once

#include "UserDriver.h"

#include <QString>
#include <QStringList>

namespace vellumbry::app {

// The sentences of update checks, shared by the menu command and the updater's own windows.
namespace UpdateTexts {

QString upToDateTitle();
QString upToDateMessage(const QString& appName, const QString& appVersion);
QString couldNotCheckTitle();
// `cause`: what went wrong, when it is known; `adviseConnection`: the connection is the likely
// cause, and the user is told to check it.
QString couldNotCheckMessage(const QString& appName, const QString& cause, bool adviseConnection);
// Why the update server couldn't be reached; `server` is its host (and port, where one is named).
enum class Unreachable { notFound, refused, offline, timedOut, lost };
QString couldNotReach(const QString& appName, const QString& server, Unreachable why);
// The one line of a build that was made without an update feed.
QString noFeed(const QString& appName);
// "<app> <version> is available"
QString available(const QString& appName, const QString& version);
QString youHave(const QString& currentVersion);

// What Install does for an update installed this way, as a key: the English text with "%@" for
// the app's name and then the version, where they appear (the banner translates it).
const char* installHintKey(UpdateInstallWay way);
// The key with its values filled in, in order.
QString filled(const QString& key, const QStringList& values);
QString installHint(UpdateInstallWay way, const QString& appName, const QString& version);

QString permissionQuestion();
QString permissionExplanation(const QString& appName);
QString updatedTo(const QString& appName, const QString& version);
QString installFailedTitle();
// What a start did with an installation it found cut short in the middle of putting its files in
// place: undid it, or couldn't undo or finish it whole (`problem` says what stayed).
QString interruptedAndUndone(const QString& newVersion, const QString& oldVersion);
QString interruptedNotUndone(const QString& newVersion, const QString& oldVersion, const QString& problem);
QString interruptedNotFinished(const QString& newVersion, const QString& problem);
// An installation cut short whose journal can't be read: nothing was touched.
QString interruptedUnreadable(const QString& problem);

} // namespace UpdateTexts

} // namespace vellumbry::app
