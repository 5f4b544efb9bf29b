#pragma once

// A search window whose first search is done and whose watch is on. The
// interval is never waited for: a refresh is checked to be due, then the
// interval is let pass.
#include "OfferWatch.h"
#include "SearchWindowHarness.h"

// Lets the interval pass, once the watch has a refresh due.
inline bool RefreshOnTime(TOfferWatch& watch) {
    if (!watch.TimeToRefresh()) return false;
    watch.IntervalPassed();
    return true;
}

struct TWatchedWindowHarness {
    explicit TWatchedWindowHarness(const QString& query) {
        H.TypeAndEnter(query);
        if (!H.WaitForSearchesDone(1)) qFatal("the first search did not end");
        H.Form->Chk_AutoRefresh->click();
    }
    TOfferWatch& Watch() const { return *H.Form->OfferWatch(); }
    bool RefreshOnTime() { return ::RefreshOnTime(Watch()); }
    // A refresh once it is due, waited for to its end.
    bool Refresh() { return RefreshOnTime() && H.WaitForRefreshesDone(H.RefreshesDone() + 1); }

    TSearchWindowHarness H;
};
