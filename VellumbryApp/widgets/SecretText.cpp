/*
 * Sorts a secret field's text into three cases: empty, a lone reference, or a typed value, of
 * which only the last is to be committed.
 */
#include "widgets/SecretText.h"

#include "building/Interpolator.h"
#include "widgets/PlainText.h"

namespace vellumbry::app {

namespace SecretText {

QString placeholder(const QString& base)
{
    return QStringLiteral("{{") + base + QStringLiteral("}} or the value");
}

bool isKeptOutside(const QString& text)
{
    return Interpolator::isSoleReference(utf8(text));
}

bool shouldCommit(const QString& text)
{
    return !text.isEmpty() && !isKeptOutside(text);
}

} // namespace SecretText

} // namespace vellumbry::app
