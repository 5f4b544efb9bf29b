#pragma once

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QTime>
#include <QTimer>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "watch/WatchService.h"

class TAlertSettings;
class TTicketSearch;
struct TAlertNews;

// The one place where the quiet hours hold alerts back: every alert that
// could wake the user (the desktop's notification, the phone's push) hears of
// new offers from here, not from the watch service. Outside the quiet hours
// each refresh's new offers pass on at once. Within them they are kept, and
// when the quiet hours end one piece of news tells of them all. The watches
// go on meanwhile; only what they say waits.
class TQuietHours : public QObject {
    Q_OBJECT

public:
    // The local date and time; a test gives a clock of its own.
    using TClock = std::function<QDateTime()>;

    TQuietHours(TWatchService& Service, const TAlertSettings& Settings, QObject* parent = nullptr);

    void SetClock(TClock Clock) { FClock = std::move(Clock); }

    // Whether At lies in the quiet hours from From until Until (not
    // included); From after Until spans midnight, From equal to Until is none.
    static bool Within(const QTime& From, const QTime& Until, const QTime& At);
    // Whether the settings make now quiet.
    bool IsQuiet() const;
    // How many new offers wait for the quiet hours to end.
    int HeldCount() const;
    // How long until what is held is looked at again: the end of the quiet
    // hours, a minute at most (the settings or the clock may change
    // meanwhile); none when nothing is held.
    std::optional<std::chrono::milliseconds> TimeToCheck() const;
    // Tells what was held back if the quiet hours are over. Its timer calls
    // it, and so does every refresh.
    void CheckEnd();

signals:
    // What the alerts tell now: a refresh's new offers, or what the quiet hours held.
    void Tell(const TAlertNews& News);

private:
    void Take(const TNewOffers& Found);
    void PlanCheck();

    const TAlertSettings& FSettings;
    TClock FClock = [] { return QDateTime::currentDateTime(); };
    // Held back, each with its watch, which may go before the quiet hours end.
    std::vector<std::pair<QPointer<TTicketSearch>, TNewOffers>> FHeld;
    QTimer FCheck;
};
