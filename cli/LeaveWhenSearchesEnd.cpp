/*
 * Gives the search workers ten seconds to finish before the normal return.
 */
#include "cli/LeaveWhenSearchesEnd.h"

#include <cstdio>
#include <cstdlib>

#include "search/SearchWorkers.h"

int LeaveWhenSearchesEnd(int exitCode) {
    if (!SearchWorkers::WaitForAll(QDeadlineTimer(10000))) {
        std::fputs("PelmoSearch: a search did not stop; leaving without it\n", stderr);
        // _Exit flushes no stdio buffers, so output already printed would be lost.
        std::fflush(stdout);
        std::_Exit(exitCode);
    }
    return exitCode;
}
