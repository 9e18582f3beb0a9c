/*
 * Turns auth values into the picker's entries and the sentences shown beside them. The functions
 * keep no state: each result follows from the arguments, with inheritSentence building on summary.
 */
#include "widgets/AuthText.h"

#include "building/Interpolator.h"
#include "widgets/PlainText.h"

namespace vellumbry::app {

namespace AuthText {

// The position in this list is also the index in the picker. With Inherit allowed and a current
// mode of other there are seven entries, Inherit first and other last.
std::vector<Auth::Mode> modes(Auth::Mode current, bool allowsInherit)
{
    std::vector<Auth::Mode> offered;
    if (allowsInherit)
        offered.push_back(Auth::Mode::inherit);
    for (const Auth::Mode mode :
        { Auth::Mode::none, Auth::Mode::bearer, Auth::Mode::basic, Auth::Mode::apikey, Auth::Mode::digest })
        offered.push_back(mode);
    if (current == Auth::Mode::other)
        offered.push_back(Auth::Mode::other);
    return offered;
}

QString modeTitle(Auth::Mode mode, const Auth& auth)
{
    // When no raw type is there, the unsupported kind falls through to its general label.
    if (mode == Auth::Mode::other) {
        if (const auto type = auth.rawType())
            return qString(*type);
    }
    return qString(label(mode));
}

QString summary(const std::optional<Auth>& inherited)
{
    if (!inherited)
        return QStringLiteral("none");
    switch (inherited->mode) {
    case Auth::Mode::inherit:
    case Auth::Mode::none:
        return QStringLiteral("none");
    case Auth::Mode::bearer:
        // An empty token leaves just the word Bearer and a space. A token that is one whole
        // reference, such as {{token}}, is shown by name, and anything else becomes three bullets.
        if (inherited->token.empty() || Interpolator::isSoleReference(inherited->token))
            return QStringLiteral("Bearer ") + qString(inherited->token);
        return QStringLiteral("Bearer \u2022\u2022\u2022");
    case Auth::Mode::basic:
        return QStringLiteral("Basic, ") + qString(inherited->username);
    case Auth::Mode::apikey:
        return QStringLiteral("API key ") + qString(inherited->key);
    case Auth::Mode::digest:
        return QStringLiteral("Digest Auth");
    case Auth::Mode::other:
        return QStringLiteral("Other");
    }
    return QStringLiteral("none");
}

QString inheritSentence(const std::optional<Auth>& inherited)
{
    return QStringLiteral("Uses the folder\u2019s or collection\u2019s auth: ") + summary(inherited) + QLatin1Char('.');
}

QString unsupportedSentence(const Auth& auth)
{
    // The type takes the place of the article, so without one the sentence still reads "This uses
    // an auth".
    const auto type = auth.rawType();
    return QStringLiteral("This uses ") + (type ? qString(*type) : QStringLiteral("an"))
        + QStringLiteral(" auth, which Vellumbry can\u2019t send yet. It stays in the file exactly as it is, so Bruno "
                         "can still use it.");
}

} // namespace AuthText

} // namespace vellumbry::app
