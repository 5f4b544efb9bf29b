#pragma once

// A search window whose first search is done and whose search is watched.
// The interval is never waited for: the watch list runs on a clock of the
// test's, which a refresh moves on to the moment it is due.
#include <QCheckBox>

#include "SearchWindowHarness.h"
#include "TestClock.h"
#include "watch/TicketSearch.h"
#include "watch/WatchList.h"

struct TWatchedWindowHarness {
    explicit TWatchedWindowHarness(const QString& query) {
        Clock.UseFor(Watches());
        H.TypeAndEnter(query);
        if (!H.WaitForSearchesDone(1)) qFatal("the first search did not end");
        H.Form->Chk_AutoRefresh->click();
        if (Watches().Count() != 1) qFatal("the search did not become a watch");
    }
    TWatchList& Watches() const { return *H.Form->Watches(); }
    // The watch shown.
    TTicketSearch& Watch() const { return *H.Form->ShownSearch(); }
    bool RefreshOnTime() { return Clock.RefreshOnTime(Watches()); }
    // A refresh once it is due, waited for to its end.
    bool Refresh() { return RefreshOnTime() && H.WaitForRefreshesDone(H.RefreshesDone() + 1); }
    // The clock moved on until the watch is refreshed (rounds it sits out
    // pass), and that refresh waited for to its end.
    bool RefreshWhenDue() {
        const int done = H.RefreshesDone();
        for (int round = 0; round < 100; ++round) {
            if (!RefreshOnTime()) return false;
            if (Watch().IsRunning()) return H.WaitForRefreshesDone(done + 1);
        }
        return false;
    }

    TSearchWindowHarness H;
    TTestClock Clock;
};
