#include "cli/WatchCommand.h"

#include <QEventLoop>
#include <algorithm>
#include <csignal>
#include <functional>
#include <memory>
#include <mutex>

#include "alerts/AlertSettings.h"
#include "alerts/JsonLinesAlert.h"
#include "alerts/PhonePush.h"
#include "alerts/PushAlert.h"
#include "alerts/PushTokenStore.h"
#include "alerts/QuietHours.h"
#include "cli/LeaveWhenSearchesEnd.h"
#include "cli/PushTokenFile.h"
#include "cli/StopSignals.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/StatusTexts.h"
#include "watch/TicketSearch.h"
#include "watch/WatchEntries.h"
#include "watch/WatchList.h"
#include "watch/WatchService.h"

namespace {

constexpr int kCannotWrite = 1;
constexpr int kBadUsage = 2;
constexpr int kWatchedElsewhere = 3;

// Test hook, not for users: PELMO_TEST_INTERVAL_MS puts the rounds that many
// milliseconds apart, so that a test sees refreshes without waiting minutes.
std::chrono::milliseconds roundInterval(std::chrono::milliseconds given) {
    const int testMs = qEnvironmentVariableIntValue("PELMO_TEST_INTERVAL_MS");
    if (testMs > 0) return std::chrono::milliseconds(testMs);
    return given;
}

int say(std::FILE* err, const QString& text, int exitCode) {
    std::fprintf(err, "PelmoSearch: %s\n", text.toUtf8().constData());
    std::fflush(err);
    return exitCode;
}

// Prints a watch's failed searches to err, after its text: until one has got
// its page, as a search's failure; then as the refresh's, with its retry.
void reportFailures(TTicketSearch* watch, QObject* context, std::FILE* err) {
    auto searched = std::make_shared<bool>(false);
    QObject::connect(watch, &TTicketSearch::Ended, context, [watch, searched, err] {
        if (!watch->LastSearchFailed()) {
            *searched = true;
            return;
        }
        const QString said = *searched ? watch->Status() : SearchDoneText(watch->LastResult());
        std::fprintf(err, "%s: %s\n", watch->Text().toUtf8().constData(),
                     said.toUtf8().constData());
        std::fflush(err);
    });
}

}  // namespace

int RunWatchCommand(const TWatchCommand& Command, TPelmoConfig& Config, const QString& StorePath,
                    std::FILE* out, std::FILE* err) {
    // The token first: a file others may read is refused before anything runs.
    std::optional<QString> fileToken;
    if (!Command.TokenFile.isEmpty()) {
        QString why;
        fileToken = ReadPushTokenFile(Command.TokenFile, &why);
        if (!fileToken) return say(err, why, kBadUsage);
    }

    QEventLoop loop;
    const TStopSignals stop;
    std::function<void()> reread;  // SIGHUP: the remembered watches read again
    QObject::connect(&stop, &TStopSignals::Received, &loop, [&loop, &reread](int signal) {
        if (signal != TStopSignals::RereadSignal)
            loop.exit(0);
        else if (reread)
            reread();
    });
    // The store outlives the service: it finishes the service's last writes.
    TOfferStore store(StorePath);
    auto service =
        std::make_unique<TWatchService>(Command.SiteRoot, std::make_shared<std::mutex>());
    service->Remember(Config, &store, false);
    // What the store has to say (set aside, kept in memory) goes with the failures.
    QObject::connect(service.get(), &TWatchService::StatusText, &loop,
                     [err](const QString& text) { say(err, text, 0); });
    if (!service->TakeWatching())
        return say(err,
                   QStringLiteral("another process (PID %1) watches the store %2")
                       .arg(service->OtherWatcherPid())
                       .arg(StorePath),
                   kWatchedElsewhere);

    TWatchList* watches = service->Watches();
    std::chrono::milliseconds every = Command.Interval.value_or(std::chrono::minutes(5));
    if (Command.Remembered) {
        if (service->RestoreWatches() == 0)
            return say(err,
                       QStringLiteral("no watch is remembered in %1; set one up in the window, "
                                      "or give --watch")
                           .arg(Config.FileName()),
                       kBadUsage);
        if (!Command.Interval) every = std::chrono::minutes(service->IntervalMinutes());
    } else {
        for (const QString& text : Command.Texts) service->AddWatch(text);
    }
    every = roundInterval(every);
    watches->SetInterval(every);
    if (every < TWatchList::MinRequestGap) watches->SetMinRequestGap(every);  // the test hook only

    // Who is told: the lines on out, and the phone.
    TJsonLinesAlert lines(*service, out);
    QObject::connect(&lines, &TJsonLinesAlert::WriteFailed, &loop, [&loop, err] {
        say(err, QStringLiteral("cannot write the offers"), kCannotWrite);
        loop.exit(kCannotWrite);
    });
    const TAlertSettings alertSettings(Config);
    // The lines are a record and go on; the pushes wait out the quiet hours.
    TQuietHours quiet(*service, alertSettings);
    TPhonePush push;
    TPushTokenStore tokens;
    TPushAlert pushAlert(
        quiet, alertSettings, &push, [&](std::function<void(const QString&)> done) {
            if (fileToken) return done(*fileToken);
            if (!alertSettings.NtfyTokenKept()) return done(QString());
            tokens.Read([done](const TPushTokenStore::TRead& kept) { done(kept.Token); });
        });
    QObject::connect(&pushAlert, &TPushAlert::Failed, &loop,
                     [err](const QString& text) { say(err, text, 0); });

    // Each searched at once (but those paused): what it finds is judged against the store.
    for (int i = 0; i < watches->Count(); ++i) {
        reportFailures(watches->At(i), &loop, err);
        if (!watches->At(i)->IsPaused()) watches->At(i)->Refresh();
    }
    watches->Replan();
    // Changed by --add-watch and the others meanwhile: the watches no longer
    // remembered (or switched off) go, the others take their settings, and
    // a new one is searched at once.
    if (Command.Remembered)
        reread = [&] {
            Config.Settings().sync();
            const std::vector<TWatchEntry> entries = ReadWatchEntries(Config);
            for (int i = watches->Count() - 1; i >= 0; --i) {
                TTicketSearch* watch = watches->At(i);
                if (std::none_of(entries.begin(), entries.end(), [watch](const TWatchEntry& e) {
                        return e.On && e.Text == watch->Text();
                    }))
                    service->Remove(watch);
            }
            for (const TWatchEntry& entry : entries) {
                if (!entry.On) continue;
                TTicketSearch* watch = watches->Find(entry.Text);
                const bool fresh = !watch;
                if (fresh) watch = service->AddWatch(entry.Text);
                if (!watch) continue;  // the list is full
                entry.ApplyTo(*watch);
                if (!fresh) continue;
                reportFailures(watch, &loop, err);
                if (!watch->IsPaused()) watch->Refresh();
            }
        };
    const int exitCode = loop.exec();
    // Destroying the watches aborts their fetches under way.
    service.reset();
    return LeaveWhenSearchesEnd(exitCode);
}
