/*
 * Builds the updater's sentences, each from its arguments alone, with no state kept between calls.
 * Texts with numbered places are filled by QString::arg. The install hints go another way:
 * installHintKey picks a text with "%@" places and filled puts the values in, so that the unfilled
 * text can also serve as a translation key.
 */
#include "UpdateTexts.h"

namespace vellumbry::app::UpdateTexts {

QString upToDateTitle()
{
    return QStringLiteral("You’re up to date");
}

QString upToDateMessage(const QString& appName, const QString& appVersion)
{
    // Both places of %1 take the app's name. The two-argument arg() fills in one pass, so a "%2"
    // within the name would stay as it is, where chained arg() calls would replace it.
    return QStringLiteral(
        "%1 %2 is the newest version. %1 checks for updates on its own and will let you know when there’s a new one.")
        .arg(appName, appVersion);
}

QString couldNotCheckTitle()
{
    return QStringLiteral("Couldn’t check for updates");
}

QString couldNotCheckMessage(const QString& appName, const QString& cause, bool adviseConnection)
{
    QStringList sentences;
    if (!cause.isEmpty())
        sentences << cause;
    // Without a cause the advice is given even if adviseConnection is false, so the message never
    // consists of the closing sentence alone. With a cause and false, the user reads the cause and
    // then the closing sentence.
    if (adviseConnection || cause.isEmpty())
        sentences << QStringLiteral("Check your internet connection and try again.");
    sentences << QStringLiteral("%1 also checks on its own about once a day.").arg(appName);
    return sentences.join(QLatin1Char(' '));
}

QString couldNotReach(const QString& appName, const QString& server, Unreachable why)
{
    // There is no default label, so a compiler can warn when a value is added to Unreachable
    // without a sentence here. The empty text after the switch is for a value outside the enum.
    switch (why) {
    case Unreachable::notFound:
        return QStringLiteral("%1 couldn’t find the update server %2.").arg(appName, server);
    case Unreachable::refused:
        return QStringLiteral("%1 couldn’t reach the update server at %2.").arg(appName, server);
    case Unreachable::offline:
        return QStringLiteral("%1 couldn’t reach the update server at %2: the network can’t be reached.")
            .arg(appName, server);
    case Unreachable::timedOut:
        // The app's name has no place in this sentence or the next, so %1 is the server here.
        return QStringLiteral("The update server at %1 didn’t answer in time.").arg(server);
    case Unreachable::lost:
        return QStringLiteral("The connection to the update server at %1 was lost.").arg(server);
    }
    return {};
}

QString noFeed(const QString& appName)
{
    return QStringLiteral("This build of %1 has no update feed, so it doesn’t check for updates.").arg(appName);
}

QString available(const QString& appName, const QString& version)
{
    return QStringLiteral("%1 %2 is available").arg(appName, version);
}

QString youHave(const QString& currentVersion)
{
    return QStringLiteral("You have version %1.").arg(currentVersion);
}

const char* installHintKey(UpdateInstallWay way)
{
    // The order of the places matters to installHint, which passes its values in the same order:
    // the app's name alone for inPlace, otherwise the version first and then the app's name where
    // it appears.
    switch (way) {
    case UpdateInstallWay::inPlace:
        return "Downloads the update, then restarts %@.";
    case UpdateInstallWay::noArchive:
        return "Opens the release page of version %@ in your browser: this release can’t install itself.";
    case UpdateInstallWay::noKey:
        return "Opens the release page of version %@ in your browser: this build has no key to check updates with.";
    case UpdateInstallWay::notMadeInstall:
        return "Opens the release page of version %@ in your browser: %@ updates itself only where make install put "
               "it.";
    case UpdateInstallWay::notWritable:
        return "Opens the release page of version %@ in your browser: %@ is installed where you can’t write.";
    }
    return "";
}

QString filled(const QString& key, const QStringList& values)
{
    QString text;
    qsizetype from = 0;
    // The search goes on in the key after the place just filled, never in the text built so far,
    // so a "%@" within a value isn't filled again. With the key "%@ needs %@" and the values "A"
    // and "B", the first round gives "A" and moves from to 2, the second adds " needs B". Values
    // beyond the last place are dropped, and places beyond the last value stay as "%@".
    for (const QString& value : values) {
        const qsizetype at = key.indexOf(QStringLiteral("%@"), from);
        if (at < 0)
            break;
        text += key.mid(from, at - from) + value;
        from = at + 2;
    }
    return text + key.mid(from);
}

QString installHint(UpdateInstallWay way, const QString& appName, const QString& version)
{
    // The keys hold typographic apostrophes, so their bytes must be read as UTF-8.
    const QString key = QString::fromUtf8(installHintKey(way));
    if (way == UpdateInstallWay::inPlace)
        return filled(key, { appName });
    // The keys of noArchive and noKey have one place, which takes the version; filled then stops
    // before the app's name.
    return filled(key, { version, appName });
}

QString permissionQuestion()
{
    return QStringLiteral("Check for updates automatically?");
}

QString permissionExplanation(const QString& appName)
{
    return QStringLiteral("%1 can look for a newer version once a day and tell you when there is one. You can also "
                          "check at any time with Help ▸ Check for Updates…")
        .arg(appName);
}

QString updatedTo(const QString& appName, const QString& version)
{
    return QStringLiteral("%1 was updated to %2").arg(appName, version);
}

QString installFailedTitle()
{
    return QStringLiteral("The update wasn’t installed");
}

QString interruptedAndUndone(const QString& newVersion, const QString& oldVersion)
{
    return QStringLiteral("Installing version %1 was interrupted, so Vellumbry %2 was put back as it was.")
        .arg(newVersion, oldVersion);
}

QString interruptedNotUndone(const QString& newVersion, const QString& oldVersion, const QString& problem)
{
    // The problem is put after the full stop, here and in the two functions below, so it has to be
    // a sentence of its own with its own end mark.
    return QStringLiteral("Installing version %1 was interrupted, and Vellumbry %2 couldn’t be put back whole. %3")
        .arg(newVersion, oldVersion, problem);
}

QString interruptedNotFinished(const QString& newVersion, const QString& problem)
{
    return QStringLiteral("Installing version %1 was interrupted, and it couldn’t be finished. %2")
        .arg(newVersion, problem);
}

QString interruptedUnreadable(const QString& problem)
{
    return QStringLiteral("An update was interrupted, and how far it came can’t be told, so Vellumbry left its files "
                          "as they are. %1")
        .arg(problem);
}

} // namespace vellumbry::app::UpdateTexts
