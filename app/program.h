#pragma once
// The program's entry: single instance, settings, the main window, the start-up worker, the
// event loop. -1 when another copy already runs, else the event loop's result.
int run_program(int argc, char** argv);

class QApplication;
class main_window_c;
class init_c;

// Connects the worker to the window, starts it, shows the window and runs the event loop;
// returns the loop's result only after the worker has ended (closing during start-up must not
// destroy a running thread).
int run_window(QApplication& app, main_window_c& window, init_c& init);
