#pragma once

#include <QStringList>
#include <chrono>
#include <cstdio>
#include <string>

// Watches without a window, for services and scripts: each text becomes a
// watch of the site at siteRoot (code page 936), searched once at once (its
// offers then are the ones already known, not printed) and again every
// interval on the watch list's schedule. Every new offer a refresh finds is
// written to out at once as a line of JSON (FormatListingLine); a failed
// search's status text goes to err, after the watch's text. Runs until
// SIGINT or SIGTERM, then stops the searches under way and returns 0; 1 when
// out cannot be written. Needs a QCoreApplication and its thread.
int RunWatchCommand(const std::string& siteRoot, const QStringList& texts,
                    std::chrono::minutes interval, std::FILE* out, std::FILE* err);
