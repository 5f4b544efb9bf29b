#pragma once

#include <memory>

class TForm_Tickets;

// Shows the window, runs the event loop until it is closed, destroys it and
// returns the exit code once its search workers have stopped.
int RunMainWindow(std::unique_ptr<TForm_Tickets> form);
