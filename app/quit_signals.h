#pragma once
// SIGTERM (the session ends, `kill`), SIGINT (Ctrl+C in the terminal it was started from) and
// SIGHUP (that terminal closed) end the program the way the close button does, without the
// question: the work is told to stop, a file being recovered is finished, the process exits
// with 0. Without this the signal would kill the process with a recovered file cut short.
#include <functional>

class QObject;

// Calls quit on the user-interface thread for each such signal. The signal handler only writes
// a byte to a pipe; a socket notifier (a child of owner) reads it.
void quit_on_signals(QObject* owner, std::function<void()> quit);
