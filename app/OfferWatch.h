#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <optional>

// The watch for new offers. While it is on, the text of the last search
// started is searched again, as a refresh, once the interval has passed since
// the last search ended. A search started by hand becomes the watched one and
// starts the interval afresh. The watch does no searching itself: it asks for
// refreshes through OnRefresh and is told when searches start and end.
class TOfferWatch : public QObject {
    Q_OBJECT

public:
    explicit TOfferWatch(QObject* parent = nullptr);

    // Asked for a refresh of Text; the refresh is under way when it returns
    // and its end comes to SearchEnded().
    std::function<void(const QString& Text)> OnRefresh;

    void SetWatching(bool On);
    bool Watching() const { return FWatching; }
    void SetInterval(std::chrono::milliseconds Interval);
    std::chrono::milliseconds Interval() const { return FInterval; }
    // The text of the last search started; empty before the first.
    QString WatchedText() const { return FWatchedText; }

    // A search by hand has started for Text.
    void SearchStarted(const QString& Text);
    // The latest search or refresh has ended.
    void SearchEnded();
    // A refresh at once, or as soon as the search that runs has ended.
    void RefreshNow();

    // The time until the next refresh is asked for; nothing when none is due
    // (watch off, no search yet, or a search running).
    std::optional<std::chrono::milliseconds> TimeToRefresh() const;
    // What happens when the interval has passed: the refresh is asked for.
    void IntervalPassed();

private:
    void Schedule();

    QTimer FTimer;
    QElapsedTimer FSinceLastEnd;  // invalid until a search has ended
    std::chrono::milliseconds FInterval{std::chrono::minutes(5)};
    QString FWatchedText;
    bool FWatching = false;
    bool FSearchRunning = false;
    bool FRefreshWanted = false;  // asked for while a search ran
};
