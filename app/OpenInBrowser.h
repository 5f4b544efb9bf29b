#pragma once

#include <QString>

#include <string>

// The program path of a command text in the registry's form: the text
// strictly between its first and second double quote, empty when it holds
// fewer than two; the other arguments are dropped.
QString ProgramPathOfCommand(const QString& commandText);

// Starts the program the system opens HTML files with, handing it Address
// (code page 936) as its one argument. Nothing is waited for and nothing is
// reported, whatever fails.
void OpenInBrowser(const std::string& Address);
