/*
 * Carries a watch's settings between a running search, a TWatchEntry and an array in the settings
 * file. An entry taken from a search by Of can be stored with WriteWatchEntries; ReadWatchEntries
 * builds entries back from the file, and ApplyTo hands part of one to a search. Reading and
 * writing both step the shared QSettings through the array one index at a time, so the order of
 * begin, setArrayIndex and endArray matters.
 */
#include "watch/WatchEntries.h"

#include <QSettings>
#include <algorithm>

#include "watch/PelmoConfig.h"
#include "watch/TicketSearch.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchList.h"

namespace {

// A missing key and text that ReadDepartureDate refuses both give a null date, so one bad end
// doesn't cost the entry its other settings.
QDate storedDate(const TPelmoConfig& settings, const TConfigKey<QString>& key) {
    const std::optional<QString> text = settings.Stored(key);
    return text ? ReadDepartureDate(*text).value_or(QDate()) : QDate();
}

QString dateText(QDate day) {
    return day.isNull() ? QString() : day.toString(Qt::ISODate);
}

}  // namespace

// On isn't taken from the search and keeps its default, true.
TWatchEntry TWatchEntry::Of(const TTicketSearch& Watch) {
    TWatchEntry entry;
    entry.Text = Watch.Text();
    entry.Filter = Watch.FilterText();
    entry.SortColumn = Watch.SortedRows()->sortColumn();
    entry.SortOrder = static_cast<int>(Watch.SortedRows()->sortOrder());
    entry.Types = Watch.TrainTypes();
    entry.Dates = Watch.DateWindow();
    entry.Paused = Watch.IsPaused();
    return entry;
}

void TWatchEntry::ApplyTo(TTicketSearch& Watch) const {
    Watch.SetFilterText(Filter);
    Watch.SetTrainTypes(Types);
    Watch.SetDateWindow(Dates);
    Watch.SetPaused(Paused);
}

std::vector<TWatchEntry> ReadWatchEntries(TPelmoConfig& Settings) {
    QSettings& file = Settings.Settings();
    std::vector<TWatchEntry> entries;
    // No more entries are read than the list holds watches: the file may say
    // any size, and one of billions would keep the program from starting.
    const int count = std::min(file.beginReadArray(QString::fromLatin1(PelmoKeys::WatchesArray)),
                               TWatchList::MaxWatches);
    for (int i = 0; i < count; ++i) {
        file.setArrayIndex(i);
        const std::optional<QString> text = Settings.Stored(PelmoKeys::WatchText);
        // A skipped entry still uses up a place: with 25 stored and 2 of the first 20 lacking
        // text, 18 come back.
        if (!text) continue;
        TWatchEntry entry;
        entry.Text = *text;
        entry.Filter = Settings.Value(PelmoKeys::WatchFilter);
        entry.On = Settings.Value(PelmoKeys::WatchOn);
        entry.SortColumn = Settings.Value(PelmoKeys::WatchSortColumn);
        entry.SortOrder = Settings.Value(PelmoKeys::WatchSortOrder);
        const int types = Settings.Value(PelmoKeys::WatchTypes);
        // Types is a set of bits: a number outside 0 to All becomes All, which leaves no row out
        // by type, while 0 is kept and lets no type through.
        entry.Types = types >= 0 && types <= TrainType::All ? types : TrainType::All;
        entry.Dates = {storedDate(Settings, PelmoKeys::WatchFrom),
                       storedDate(Settings, PelmoKeys::WatchTo)};
        entry.Paused = Settings.Value(PelmoKeys::WatchPaused);
        entries.push_back(std::move(entry));
    }
    // Without this, later reads through the same QSettings would look for their keys inside the
    // array.
    file.endArray();
    return entries;
}

void WriteWatchEntries(TPelmoConfig& Settings, const std::vector<TWatchEntry>& Entries) {
    QSettings& file = Settings.Settings();
    // The old array goes first, so no key of a longer one is left behind.
    file.remove(QString::fromLatin1(PelmoKeys::WatchesArray));
    file.beginWriteArray(QString::fromLatin1(PelmoKeys::WatchesArray),
                         static_cast<int>(Entries.size()));
    const auto set = [&file](const auto& key, const QVariant& value) {
        file.setValue(QString::fromLatin1(key.Name), value);
    };
    for (size_t i = 0; i < Entries.size(); ++i) {
        const TWatchEntry& entry = Entries[i];
        // Has to come before the set calls, which write under the current index.
        file.setArrayIndex(static_cast<int>(i));
        set(PelmoKeys::WatchText, entry.Text);
        set(PelmoKeys::WatchFilter, entry.Filter);
        set(PelmoKeys::WatchOn, entry.On);
        set(PelmoKeys::WatchSortColumn, entry.SortColumn);
        set(PelmoKeys::WatchSortOrder, entry.SortOrder);
        set(PelmoKeys::WatchTypes, entry.Types);
        set(PelmoKeys::WatchFrom, dateText(entry.Dates.From));
        set(PelmoKeys::WatchTo, dateText(entry.Dates.To));
        set(PelmoKeys::WatchPaused, entry.Paused);
    }
    file.endArray();
}
