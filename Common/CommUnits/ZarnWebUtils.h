#pragma once

#include <string>

// Opens address (code page 936 text) in the user's default browser, if it is
// a well-formed http, https or mailto URL of at most 127 UTF-16 units;
// anything else is ignored without a word.
void NavigateUrl(const std::string& address);
