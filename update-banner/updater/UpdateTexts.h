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
QString couldNotCheckMessage(const QString& appName);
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

} // namespace UpdateTexts

} // namespace vellumbry::app
