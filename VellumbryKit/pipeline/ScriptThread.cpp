#include "pipeline/ScriptThread.h"

#include <pthread.h>

namespace vellumbry::scriptthread {

namespace {

void* run(void* argument)
{
    const std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(argument));
    (*body)();
    return nullptr;
}

} // namespace

bool start(std::function<void()> body)
{
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0)
        return false;
    const bool configured = pthread_attr_setstacksize(&attributes, stackSize) == 0
        && pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED) == 0;
    auto owned = std::make_unique<std::function<void()>>(std::move(body));
    pthread_t thread;
    const bool started = configured && pthread_create(&thread, &attributes, run, owned.get()) == 0;
    pthread_attr_destroy(&attributes);
    if (started)
        owned.release(); // the thread owns it now
    return started;
}

} // namespace vellumbry::scriptthread
