#pragma once

#include <QString>
#include <vector>

#include "watch/WatchNarrowing.h"

class TPelmoConfig;
class TTicketSearch;

// One remembered watch as the settings file's Watches array holds it.
struct TWatchEntry {
    QString Text;
    QString Filter;
    bool On = true;
    int SortColumn = -1;
    int SortOrder = 0;
    int Types = TrainType::All;
    TDateWindow Dates;
    bool Paused = false;

    // The settings of Watch, on.
    static TWatchEntry Of(const TTicketSearch& Watch);
    // Gives Watch the words, types, dates and pause of the entry (not its sort).
    void ApplyTo(TTicketSearch& Watch) const;
};

// The entries of the file with a text, in order, no more than the watch list
// holds; a value the file lacks, or holds in an unusable form, is its default.
std::vector<TWatchEntry> ReadWatchEntries(TPelmoConfig& Settings);
// Makes the file's array these entries (written soon; TPelmoConfig::Sync writes at once).
void WriteWatchEntries(TPelmoConfig& Settings, const std::vector<TWatchEntry>& Entries);
