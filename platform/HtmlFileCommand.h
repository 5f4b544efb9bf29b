#pragma once

#include <QString>

// The command the system opens HTML files with, in the Windows registry's
// form: the program path in double quotes, then its other arguments
// (e.g. "\"/usr/bin/firefox\" %u"). Read afresh on every call; empty when
// there is no such command.
//   Windows: HKEY_CLASSES_ROOT\htmlfile\shell\open\command, as stored.
//   Elsewhere: the XDG default application for text/html (failing that, for
//   x-scheme-handler/http), its desktop entry's Exec unquoted.
QString HtmlFileCommand();
