#pragma once

#include "pipeline/ScriptEngine.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

namespace vellumbry {

// Virtual machines for the script phases of sends, lent to one phase at a time and taken back
// when the phase is over, so a send doesn't pay for starting a new machine in every phase. Each
// script run still gets a fresh context of its own. A machine whose phase never ends (a script
// that loops forever) is simply never given back.
class ScriptEnginePool {
public:
    // The idle machines kept; more are made when sends overlap, and dropped when given back.
    static constexpr std::size_t idleLimit = 2;

    // One machine for one phase, given back to its pool (when it has one) when the lease ends.
    // Used by the one script thread that runs the phase.
    class Lease {
    public:
        explicit Lease(std::shared_ptr<ScriptEnginePool> pool);
        ~Lease();
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;

        const ScriptEngine* engine() const { return engine_.get(); }

    private:
        std::shared_ptr<ScriptEnginePool> pool_;
        std::unique_ptr<ScriptEngine> engine_;
    };

    static std::shared_ptr<ScriptEnginePool> make()
    {
        return std::shared_ptr<ScriptEnginePool>(new ScriptEnginePool());
    }

private:
    ScriptEnginePool() = default;
    std::unique_ptr<ScriptEngine> take();
    void giveBack(std::unique_ptr<ScriptEngine> engine);

    // Guards idle_; held only to take or give back a machine, never while a script runs.
    std::mutex lock_;
    std::vector<std::unique_ptr<ScriptEngine>> idle_;
};

} // namespace vellumbry
