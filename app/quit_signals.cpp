/*
 * Turns SIGTERM, SIGINT and SIGHUP into a call on the owner's thread, through a nonblocking pipe
 * created once and watched by a QSocketNotifier.
 */
#include "app/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <csignal>

namespace {

int signal_pipe[2] = {-1, -1};

void on_signal(int) {
    // write can change errno, and the interrupted code may be about to read errno.
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] ssize_t written = ::write(signal_pipe[1], &byte, 1);  // full pipe: one is enough
    errno = saved;
}

}  // namespace

void quit_on_signals(QObject* owner, std::function<void()> quit) {
    if (signal_pipe[0] < 0 && ::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    auto* notifier = new QSocketNotifier(signal_pipe[0], QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [quit = std::move(quit)] {
        char bytes[16];
        // Drains every pending byte so the notifier stops firing, which makes signals that arrive
        // together give one quit call.
        while (::read(signal_pipe[0], bytes, sizeof bytes) > 0) {
        }
        quit();
    });
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int number : {SIGTERM, SIGINT, SIGHUP}) ::sigaction(number, &action, nullptr);
}
