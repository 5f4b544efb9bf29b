#pragma once

#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

class TPelmoConfig;

// What the headless watch is asked to do.
struct TWatchCommand {
    std::string SiteRoot;
    QStringList Texts;        // --watch, in order
    bool Remembered = false;  // --watch-remembered: the window's watches instead
    std::optional<std::chrono::minutes> Interval;  // none: 5 minutes, or the remembered one
    QString TokenFile;                             // --ntfy-token-file
};

// Watches without a window, for services and scripts, on the same watch
// service as the window: the same settings file (Config), and the store of
// offers seen at StorePath. Each watch is searched at once and again every
// interval; what it finds is judged against what the store knows, so nothing
// seen before a restart is told again, and the first page is only a baseline
// for a watch the store has never seen. Every new offer is written to out at
// once as a line of JSON and sent to every push channel the settings hold
// (within the quiet hours the pushes wait for them to end and then go as
// one); failures go to err. With Remembered, SIGHUP reads the remembered
// watches again (as --add-watch and the others left them). Runs until SIGINT
// or SIGTERM, then stops the searches under way and returns 0; 1 when out
// cannot be written; 2 for a token file others may read, or no remembered
// watch; 3 when another process watches the store. Needs a QCoreApplication
// and its thread.
int RunWatchCommand(const TWatchCommand& Command, TPelmoConfig& Config, const QString& StorePath,
                    std::FILE* out, std::FILE* err);
