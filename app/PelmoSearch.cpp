// The program's entry: the command line and the settings decide between the
// window, one search printed for a script and watches run without a window.
#include <QCoreApplication>
#include <cstdio>

#include "app/CommandArguments.h"
#include "app/PelmoApp.h"
#include "cli/PelmoCommandLine.h"
#include "cli/SearchCommand.h"
#include "cli/SiteAddresses.h"
#include "cli/StatsCommand.h"
#include "cli/WatchCommand.h"
#include "cli/WatchSetup.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"

#ifdef Q_OS_WIN
#include "app/ConsoleOutput.h"
#endif

namespace {

constexpr int kBadUsage = 2;

// A mode without a window writes as on Linux, to the console it was started from.
void useConsole() {
#ifdef Q_OS_WIN
    ConsoleOutput::Prepare();
#endif
}

int refuse(const QString& why) {
    useConsole();
    std::fprintf(stderr, "PelmoSearch: %s\nTry 'PelmoSearch --help' for the options.\n",
                 why.toUtf8().constData());
    return kBadUsage;
}

}  // namespace

int main(int argc, char* argv[]) {
    // Named before anything reads the settings: the file's folder is named after it.
    QCoreApplication::setApplicationName(QStringLiteral("PelmoSearch"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(PelmoVersion));

    const QStringList arguments = CommandArguments(argc, argv);
    TPelmoCommandLine commandLine;
    if (!commandLine.Parse(arguments)) return refuse(commandLine.Error());
    if (commandLine.WantsHelp() || commandLine.WantsVersion()) {
        useConsole();
        // The help names the program as it was started.
        const QCoreApplication app(argc, argv);
        if (commandLine.WantsHelp())
            std::fputs(commandLine.HelpText().toUtf8().constData(), stdout);
        else
            std::printf("PelmoSearch %s\n", PelmoVersion);
        return 0;
    }

    TPelmoConfig config;
    if (commandLine.WatchSetup().Action != TWatchSetup::TAction::None) {
        useConsole();
        const QCoreApplication app(argc, argv);
        return RunWatchSetup(commandLine.WatchSetup(), config, stdout, stderr);
    }
    QString error;
    QStringList warnings;
    const std::optional<TSiteAddresses> site = ResolveSiteAddresses(
        config, [&](const QString& option) { return commandLine.Given(option); }, &error,
        &warnings);
    if (!site) return refuse(error);
    const bool windowless = commandLine.SearchText() || commandLine.StatsText() ||
                            !commandLine.WatchTexts().isEmpty() ||
                            commandLine.WantsRememberedWatches();
    if (windowless) useConsole();
    for (const QString& warning : warnings)
        std::fprintf(stderr, "PelmoSearch: %s\n", warning.toUtf8().constData());

    if (const std::optional<QString> text = commandLine.SearchText()) {
        // No display is needed, nor touched: no GUI application, no widget.
        QCoreApplication app(argc, argv);
        return RunSearchCommand(site->TicketSiteRoot, *text, commandLine.Format(), stdout, stderr);
    }
    if (const std::optional<QString> text = commandLine.StatsText()) {
        QCoreApplication app(argc, argv);
        return RunStatsCommand(*text, commandLine.StatsFormat(),
                               config.Value(PelmoKeys::IntervalMinutes),
                               TOfferStore::DefaultFilePath(), stdout, stderr);
    }
    if (!commandLine.WatchTexts().isEmpty() || commandLine.WantsRememberedWatches()) {
        QCoreApplication app(argc, argv);
        TWatchCommand watch;
        watch.SiteRoot = site->TicketSiteRoot;
        watch.Texts = commandLine.WatchTexts();
        watch.Remembered = commandLine.WantsRememberedWatches();
        if (commandLine.IntervalGiven()) watch.Interval = commandLine.Interval();
        watch.TokenFile = commandLine.TokenFile();
        return RunWatchCommand(watch, config, TOfferStore::DefaultFilePath(), stdout, stderr);
    }
    return RunWindow(argc, argv, *site, commandLine.WindowText(), commandLine.WantsHidden());
}
