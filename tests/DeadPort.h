#pragma once

// A loopback root address ("http://127.0.0.1:PORT/") on which nobody listens:
// the port was bound and closed again, so a connection to it is refused at once.
#include <string>

#include "sample-site/SampleSite.h"

inline std::string DeadRoot() {
    TSampleSite gone;
    if (gone.Start("127.0.0.1", 0) <= 0) qFatal("no loopback port to close");
    return gone.Root();  // stopped as it goes out of scope
}
