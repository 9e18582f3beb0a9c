/*
 * Lends script machines through Lease, whose constructor takes one and whose destructor returns
 * it. The lock covers just the idle list, so a machine is also created outside it.
 */
#include "pipeline/ScriptEnginePool.h"

namespace vellumbry {

// The initialisation of engine_ reads pool_, so pool_ must stay declared first in the class.
ScriptEnginePool::Lease::Lease(std::shared_ptr<ScriptEnginePool> pool)
    : pool_(std::move(pool))
    , engine_(pool_ ? pool_->take() : std::make_unique<ScriptEngine>())
{
}

ScriptEnginePool::Lease::~Lease()
{
    if (pool_)
        pool_->giveBack(std::move(engine_));
}

std::unique_ptr<ScriptEngine> ScriptEnginePool::take()
{
    {
        const std::lock_guard guard(lock_);
        if (!idle_.empty()) {
            std::unique_ptr<ScriptEngine> engine = std::move(idle_.back());
            idle_.pop_back();
            return engine;
        }
    }
    return std::make_unique<ScriptEngine>();
}

void ScriptEnginePool::giveBack(std::unique_ptr<ScriptEngine> engine)
{
    {
        const std::lock_guard guard(lock_);
        if (idle_.size() < idleLimit) {
            idle_.push_back(std::move(engine));
            return;
        }
    }
    // Dropped outside the lock: tearing a machine down takes a while.
    engine.reset();
}

} // namespace vellumbry
