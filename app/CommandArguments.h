#pragma once

#include <QStringList>

// The program's arguments as text, before any application object exists:
// as the locale encodes them on Linux, and from the wide command line on
// Windows, where argv holds only what the ANSI code page can say.
QStringList CommandArguments(int argc, char** argv);
