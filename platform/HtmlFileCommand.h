#pragma once

#include <QString>

// The program path of a command text in the Windows registry's form: the text
// strictly between its first and second double quote, empty when it holds
// fewer than two; the other arguments are dropped.
QString ProgramPathOfCommand(const QString& commandText);

#ifdef Q_OS_WIN
// The command Windows opens HTML files with (e.g. "\"C:\\...\\b.exe\" -x \"%1\""):
// HKEY_CLASSES_ROOT\htmlfile\shell\open\command as stored, read afresh on
// every call; empty when there is none or it is not text.
QString HtmlFileCommand();
#endif
