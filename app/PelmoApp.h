#pragma once

#include <memory>

class TForm_Tickets;
struct TSiteAddresses;

// Shows the window, runs the event loop until it is closed, destroys it and
// returns the exit code once its search workers have stopped.
int RunMainWindow(std::unique_ptr<TForm_Tickets> form, bool hidden = false);

class QString;

// The program with its window on the given addresses: makes the GUI
// application (which takes Qt's own options out of argv) and runs the window,
// searching text if it is not empty; hidden: in the tray, where there is one. When the program runs
// already on the desktop session, hands it text instead and returns 0.
int RunWindow(int& argc, char** argv, const TSiteAddresses& site, const QString& text,
              bool hidden = false);
