/*
 * Lists the remembered watches or applies one change to them. RunWatchSetup reads all entries into
 * a vector, changes that copy and writes the whole list back only after the checks have passed, so
 * a refused request returns before anything is stored.
 */
#include "cli/WatchSetup.h"

#include <algorithm>
#include <vector>

#include "watch/PelmoConfig.h"
#include "watch/WatchEntries.h"
#include "watch/WatchList.h"

namespace {

constexpr int kCannotWrite = 1;
constexpr int kBadUsage = 2;

int say(std::FILE* err, const QString& text, int exitCode) {
    std::fprintf(err, "PelmoSearch: %s\n", text.toUtf8().constData());
    std::fflush(err);
    return exitCode;
}

// An open end gives an empty field, which keeps the number of tab-separated columns the same on
// every line.
QString dateText(QDate day) {
    return day.isNull() ? QString() : day.toString(Qt::ISODate);
}

// Off wins over paused: an entry that is both prints "off".
QString stateText(const TWatchEntry& entry) {
    if (!entry.On) return QStringLiteral("off");
    return entry.Paused ? QStringLiteral("paused") : QStringLiteral("on");
}

}  // namespace

int RunWatchSetup(const TWatchSetup& Setup, TPelmoConfig& Config, std::FILE* out, std::FILE* err) {
    using TAction = TWatchSetup::TAction;
    std::vector<TWatchEntry> entries = ReadWatchEntries(Config);
    if (Setup.Action == TAction::List) {
        for (const TWatchEntry& entry : entries) {
            const QString line = QStringList{entry.Text,
                                             entry.Filter,
                                             TrainTypesText(entry.Types),
                                             dateText(entry.Dates.From),
                                             dateText(entry.Dates.To),
                                             stateText(entry)}
                                     .join(u'\t');
            std::fprintf(out, "%s\n", line.toUtf8().constData());
        }
        std::fflush(out);
        return 0;
    }
    // Add needs this search to fail, and the other changes need it to succeed.
    const auto found = std::find_if(entries.begin(), entries.end(), [&](const TWatchEntry& entry) {
        return entry.Text == Setup.Text;
    });
    if (Setup.Action == TAction::Add) {
        if (found != entries.end())
            return say(err,
                       QStringLiteral("%1 is watched already; change it with --edit-watch")
                           .arg(Setup.Text),
                       kBadUsage);
        // Tested before the new entry goes in, so the list can reach MaxWatches but not pass it.
        if (static_cast<int>(entries.size()) >= TWatchList::MaxWatches)
            return say(
                err, QStringLiteral("no more than %1 watches are kept").arg(TWatchList::MaxWatches),
                kBadUsage);
        entries.push_back(TWatchEntry{});
        entries.back().Text = Setup.Text;
    } else if (found == entries.end()) {
        return say(
            err,
            QStringLiteral("no watch of %1 is remembered in %2").arg(Setup.Text, Config.FileName()),
            kBadUsage);
    }
    // Taken only after push_back, which may move the entries and leave earlier iterators and
    // references dangling. After the erase below, it no longer refers to the removed watch and
    // must not be used.
    TWatchEntry& entry = Setup.Action == TAction::Add ? entries.back() : *found;
    switch (Setup.Action) {
        case TAction::Pause:
            entry.Paused = true;
            break;
        // Resume also switches the watch on, so it brings back one that was off; Pause leaves On
        // as it is.
        case TAction::Resume:
            entry.Paused = false;
            entry.On = true;
            break;
        case TAction::Remove:
            entries.erase(found);
            break;
        default:
            // Add and Edit share this branch; a value that was not given keeps what the entry
            // already has.
            if (Setup.Words) entry.Filter = *Setup.Words;
            if (Setup.Types) entry.Types = *Setup.Types;
            if (Setup.From) entry.Dates.From = *Setup.From;
            if (Setup.To) entry.Dates.To = *Setup.To;
            // Checks the merged dates, not just the given ones: with a stored start of 10 May, an
            // edit that only sets the end to 5 May is refused. Equal dates pass, and a null end
            // skips the check.
            if (!entry.Dates.From.isNull() && !entry.Dates.To.isNull() &&
                entry.Dates.From > entry.Dates.To)
                return say(
                    err,
                    QStringLiteral("the dates of %1 would end (%2) before they begin (%3)")
                        .arg(entry.Text, dateText(entry.Dates.To), dateText(entry.Dates.From)),
                    kBadUsage);
            break;
    }
    WriteWatchEntries(Config, entries);
    // Whether the file could be written is learned only here, so this result decides between 0 and
    // 1.
    if (!Config.Sync())
        return say(err, QStringLiteral("cannot write %1").arg(Config.FileName()), kCannotWrite);
    return 0;
}
