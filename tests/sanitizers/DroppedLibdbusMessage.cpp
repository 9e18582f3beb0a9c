// A message made with libdbus and dropped by whoever made it. Run with the suppressions of
// tests/lsan.supp, the leak checker must still report it: libdbus is built without frame pointers,
// so what it allocates is seen through its own unnamed frames alone, whether the leak is its own
// or one of ours through Qt D-Bus, and an exception for the module would hide both.
#include <dlfcn.h>

#include <cstdio>

namespace {

using NewSignal = void* (*)(const char* path, const char* interface, const char* name);

// Where the message is held until it is dropped: written through, so that no copy of it stays in
// a register or on the stack for the leak checker to find at exit.
void* volatile held = nullptr;

} // namespace

int main()
{
    // Looked up at run time: the machine has libdbus (Qt D-Bus links it), not its headers.
    void* library = ::dlopen("libdbus-1.so.3", RTLD_NOW);
    if (library == nullptr) {
        std::fprintf(stderr, "libdbus couldn't be loaded: %s\n", ::dlerror());
        return 2;
    }
    const auto newSignal = reinterpret_cast<NewSignal>(::dlsym(library, "dbus_message_new_signal"));
    if (newSignal == nullptr) {
        std::fprintf(stderr, "libdbus has no dbus_message_new_signal\n");
        return 2;
    }
    held = newSignal("/org/example/Dropped", "org.example.Dropped", "Dropped");
    held = nullptr;
    return 0;
}
