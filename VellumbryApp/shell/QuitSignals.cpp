#include "QuitSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vellumbry::app {

namespace {

constexpr std::array handled { SIGTERM, SIGINT, SIGHUP };

// The one thing a signal handler may touch: where it writes the signal's number. Set before
// the handlers are installed and cleared after they are gone; the main thread reads the pipe.
volatile std::sig_atomic_t wakeFile = -1;

void wake(int signal)
{
    const int saved = errno;
    const char number = static_cast<char>(signal);
    // A full pipe already holds a request to quit.
    [[maybe_unused]] const auto written = ::write(wakeFile, &number, 1);
    errno = saved;
}

} // namespace

QuitSignals::QuitSignals(QObject* parent)
    : QObject(parent)
{
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    wakeFile = pipe_[1];
    notifier_ = new QSocketNotifier(pipe_[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        char drained[16];
        while (::read(pipe_[0], drained, sizeof drained) > 0) { }
        emit quitRequested();
    });
    struct sigaction action = {};
    action.sa_handler = wake;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handled)
        sigaction(signal, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (pipe_[0] < 0)
        return;
    for (const int signal : handled)
        std::signal(signal, SIG_DFL);
    wakeFile = -1;
    ::close(pipe_[0]);
    ::close(pipe_[1]);
}

} // namespace vellumbry::app
