/*
 * Creates and releases the JavaScriptCore context group that script contexts can be made in.
 */
#include "pipeline/ScriptEngine.h"

#include <JavaScriptCore/JavaScript.h>

namespace vellumbry {

ScriptEngine::ScriptEngine()
    : group_(JSContextGroupCreate())
{
}

ScriptEngine::~ScriptEngine()
{
    if (group_)
        JSContextGroupRelease(group_);
}

} // namespace vellumbry
