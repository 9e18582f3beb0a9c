#pragma once

#include <QString>
#include <QStringList>

#include <string>

namespace vellumbry::app {

// The languages the app's texts are written in: the parts of the window frame that have texts of
// their own in more languages (the standard menu items, the update bar) speak the one of these
// the user prefers, so that a window speaks one language.
inline QStringList appLanguages()
{
    return { QStringLiteral("en") };
}

inline QString qt(const std::string& text)
{
    return QString::fromStdString(text);
}

// A name in typographic quotes.
inline QString quoted(const std::string& name)
{
    return QStringLiteral("\u201C%1\u201D").arg(qt(name));
}

// A name from a file as the title of a menu item or button, where "&" would otherwise mark the
// next letter as a keyboard mnemonic.
inline QString literalTitle(const QString& title)
{
    QString escaped = title;
    return escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
}

} // namespace vellumbry::app
