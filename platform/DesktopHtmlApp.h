#pragma once

#include <string>

// The desktop's program for web pages on freedesktop.org systems, through GIO.
namespace DesktopHtmlApp {

// Starts the desktop's default application for text/html (failing that, the
// one for http addresses) with uri (UTF-8) as its one document, as its desktop
// entry says: the Exec line with its quoting and field codes, wrappers such as
// env or flatpak, D-Bus activation. No shell is involved. Nothing is waited
// for and nothing is reported: no application or a failed start opens nothing.
void Launch(const std::string& uri);

}  // namespace DesktopHtmlApp
