#pragma once

#include <string>

// Opens Address (code page 936), a listing's page, in the desktop's program
// for web pages, handing it the address as its one argument. Only http and
// https addresses are opened. Nothing is waited for and nothing is reported,
// whatever fails.
void OpenInBrowser(const std::string& Address);
