#pragma once

#include <QString>

#include <string>

namespace vellumbry::app {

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
