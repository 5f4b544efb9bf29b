#pragma once

#include <QString>
#include <cstdio>
#include <string>

#include "watch/ListingFormats.h"

// One search without a window, for scripts: runs the search pipeline for
// text against the site at siteRoot (code page 936) on a worker, as the
// window does, and prints the listings found to out in format. A failed
// search prints its status text to err instead. Needs a QCoreApplication
// and its thread. Returns the exit status: 0 done, 1 failed.
int RunSearchCommand(const std::string& siteRoot, const QString& text, TListingFormat format,
                     std::FILE* out, std::FILE* err);
