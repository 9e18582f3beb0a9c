#include "pipeline/ScriptSources.h"

#include <string>

namespace vellumbry::scriptsources {

std::string_view preludeText()
{
    // Built once and never changed afterwards; the initialisation itself is thread-safe.
    static const std::string text = [] {
        std::string joined;
        for (const std::string_view part : { prelude, expect, testing, assertions }) {
            joined.append(part);
            joined.push_back('\n');
        }
        return joined;
    }();
    return text;
}

} // namespace vellumbry::scriptsources
