#pragma once

#include <QString>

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

} // namespace UpdateTexts

} // namespace vellumbry::app
