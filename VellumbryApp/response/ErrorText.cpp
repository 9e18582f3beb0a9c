/*
 * Words the note on names without a value and decides which remedies an error offers, each worked
 * out from the arguments alone.
 */
#include "response/ErrorText.h"

#include "Workspace.h"

namespace vellumbry::app {

QString unresolvedSentence(const std::vector<std::string>& names)
{
    QStringList wrapped;
    for (const std::string& name : names)
        wrapped << QStringLiteral("{{") + QString::fromStdString(name) + QStringLiteral("}}");
    return QStringLiteral("No value for ") + wrapped.join(QStringLiteral(", "))
        + QStringLiteral(". Set it in the environment, the collection\u2019s settings or Secrets.");
}

ErrorRemedies errorRemedies(bool hasUnreadableFile, const Workspace* workspace)
{
    if (!hasUnreadableFile)
        return {};
    // With a null or read-only workspace the button is still offered, but disabled.
    return { true, workspace && !workspace->isReadOnly() };
}

} // namespace vellumbry::app
