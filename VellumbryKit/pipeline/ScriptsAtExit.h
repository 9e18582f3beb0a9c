#pragma once

// Kept out of this header so that only the script units see the engine's C API.
typedef const struct OpaqueJSContextGroup* JSContextGroupRef;

// Address-sanitizer builds (the test build) end a script that still runs when the program exits
// before the leak checker looks: a script a stopped send gave up runs on by design, and what the
// engine holds for it lives in memory the checker does not search, so it would read as leaked and
// hide the leaks that are real. Elsewhere these do nothing.
namespace vellumbry::ScriptsAtExit {

inline constexpr bool active =
#if defined(__SANITIZE_ADDRESS__)
    true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    true;
#else
    false;
#endif
#else
    false;
#endif

// Lets the engine end the scripts of this machine once the program exits.
void watch(JSContextGroupRef group);

// Held by a script thread for one phase, until what the phase held is gone: the program's exit
// waits (a bounded while) until no phase is held.
class Phase {
public:
    Phase();
    ~Phase();
    Phase(const Phase&) = delete;
    Phase& operator=(const Phase&) = delete;
};

} // namespace vellumbry::ScriptsAtExit
