#pragma once

#include <QString>

namespace vellumbry::app {

// The rules of a secret field.
namespace SecretText {

// "{{token}} or the value"
QString placeholder(const QString& base);
// A single {{name}} names a value kept in the keyring or an environment: it is shown in clear,
// with the key symbol, and never committed.
bool isKeptOutside(const QString& text);
// Whether a finished entry goes to the owner's commit: a typed value, not a name and not nothing.
bool shouldCommit(const QString& text);

inline constexpr const char* keptOutsideHelp = "In your keyring or an environment, not in the file";
inline constexpr const char* keptOutsideLabel = "Kept outside the file";

} // namespace SecretText

} // namespace vellumbry::app
