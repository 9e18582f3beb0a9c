/*
 * Cuts a name by prefixLength and adds the ellipsis only if something was left out; the quotes
 * come on after the cut.
 */
#include "NoticeNames.h"

#include "base/UnicodeText.h"

namespace vellumbry::app {

std::string noticeName(std::string_view name)
{
    const std::size_t kept = prefixLength(name, noticeNameLength, name.size());
    if (kept == name.size())
        return std::string(name);
    return std::string(name.substr(0, kept)) + "\u2026";
}

std::string quotedNoticeName(std::string_view name)
{
    return "\u201C" + noticeName(name) + "\u201D";
}

} // namespace vellumbry::app
