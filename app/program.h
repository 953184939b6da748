#pragma once
// The program's entry: single instance, settings, the main window, the start-up worker, the
// event loop. -1 when another copy already runs, else the event loop's result.
int run_program(int argc, char** argv);
