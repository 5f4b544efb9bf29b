#pragma once

#include "platform/NetworkThread.h"

// The network client itself, behind NetworkThread: a library of its own where
// the program loads it at the first fetch (libpelmo_network.so), with Qt
// Network and what that brings; linked into the program elsewhere. Found by
// these names, which are NetworkThread's Fetch and Stop.
extern "C" {
void PelmoNetworkFetch(const QUrl& Url, const THttpGetOptions& Options, THttpCancel* Cancel,
                       NetworkThread::TDone Done);
void PelmoNetworkStop();
}
