#pragma once

#include <QCommandLineParser>
#include <QString>
#include <QStringList>
#include <chrono>
#include <optional>

#include "cli/StatsCommand.h"
#include "cli/WatchSetup.h"
#include "watch/ListingFormats.h"

// The program's options: read before any application object exists, so that
// bad usage is told without a display and the right kind of application is
// made. Qt's own options for the window (-platform, -style, ...) are
// accepted and left to it.
class TPelmoCommandLine {
public:
    TPelmoCommandLine();

    // Reads the arguments (the program's name first); false, with Error()
    // saying why, for bad usage.
    bool Parse(const QStringList& arguments);
    QString Error() const { return FError; }

    bool WantsHelp() const;
    // --hidden: the window starts in the tray.
    bool WantsHidden() const;
    bool WantsVersion() const;
    QString HelpText() const { return FParser.helpText(); }

    // The text of a search to run without a window, if asked for.
    std::optional<QString> SearchText() const;
    TListingFormat Format() const { return FFormat; }
    // --stats: the text of the watch whose figures to print, if asked for.
    std::optional<QString> StatsText() const;
    TStatsFormat StatsFormat() const { return FStatsFormat; }
    // The text the window is to search at start; empty for none.
    QString WindowText() const;
    // The texts to watch without a window, in order; none when not asked for.
    QStringList WatchTexts() const;
    std::chrono::minutes Interval() const { return FInterval; }
    bool IntervalGiven() const;
    // --watch-remembered: the window's remembered watches, without a window.
    bool WantsRememberedWatches() const;
    // --list-watches, --add-watch and the others that set the remembered
    // watches up; its Action is None when none is given.
    const TWatchSetup& WatchSetup() const { return FSetup; }
    // --ntfy-token-file; empty when not given.
    QString TokenFile() const;
    // The value of an option taking one, if given.
    std::optional<QString> Given(const QString& option) const;

private:
    bool Refuse(const QString& why);
    bool ParseWatch();
    bool ParseStats();
    bool ParseWatchSetup();

    QCommandLineParser FParser;
    QString FError;
    TListingFormat FFormat = TListingFormat::Tsv;
    TStatsFormat FStatsFormat = TStatsFormat::Text;
    std::chrono::minutes FInterval{5};
    TWatchSetup FSetup;
};
