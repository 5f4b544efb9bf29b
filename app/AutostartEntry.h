#pragma once

#include <QString>

// The XDG autostart entry that starts the program with the session, in the
// tray (--hidden): $XDG_CONFIG_HOME/autostart/com.fernlow.PelmoSearch.desktop.
// On Windows, the value com.fernlow.PelmoSearch of the user's Run key; Path()
// names it.
namespace AutostartEntry {

QString Path();
bool Exists();
// Writes the entry for Program (an absolute path); false when it could not be written.
bool Write(const QString& Program);
// Removes the entry; true when none is left.
bool Remove();

#ifndef Q_OS_WIN
// Program as one argument of a desktop entry's Exec key, escaped for the file.
QString ExecArgument(const QString& Program);
#endif

}  // namespace AutostartEntry
