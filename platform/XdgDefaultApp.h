#pragma once

#include <QString>
#include <QStringList>

// The freedesktop.org way of finding the application a desktop opens a MIME
// type with, read from the files themselves (no helper programs).
namespace XdgDefaultApp {

// Path of the desktop entry of the default application for mimeType: the
// first installed entry that a mimeapps.list [Default Applications] names
// (config dirs first, then data dirs, desktop-specific lists before generic
// ones); failing that, the most preferred installed entry that lists the
// type in a mimeinfo.cache. Empty when there is none.
QString DesktopEntryFor(const QString& mimeType);

// The Exec key of a desktop entry's [Desktop Entry] group, with the general
// escapes (\s \n \t \r \\) decoded; empty when the file or key is missing or
// the entry is hidden.
QString ExecOf(const QString& desktopEntryPath);

// Splits an Exec value into its arguments by the desktop-entry quoting rules:
// blanks separate, double quotes group, and inside quotes a backslash makes
// the next character literal.
QStringList SplitExec(const QString& exec);

}  // namespace XdgDefaultApp
