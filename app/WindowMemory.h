#pragma once

#include <QObject>
#include <QTimer>

class QSettings;
class TForm_Tickets;
class TOfferStore;
class TTicketSearch;

// What the window remembers across restarts: its size and place, the
// columns and sort, the interval, the last search text and the watches (their
// texts, filter words and sorts) in the settings file, and each watch's offers
// in the store of offers seen. Restored once at start; written whenever
// something changes (soon after, gathered), so a crash or a logout keeps it.
// A value of the wrong type in the file has its default.
class TWindowMemory : public QObject {
    Q_OBJECT

public:
    TWindowMemory(TForm_Tickets& Form, QSettings& Settings, TOfferStore* Store);

    void Restore();
    // Writes the settings at once (the window is closing).
    void SaveNow();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void SaveSoon() { FSaveSoon.start(); }
    void WatchAdded(TTicketSearch* Watch);
    void RestoreList();
    void RestoreWatches();

    TForm_Tickets& FForm;
    QSettings& FSettings;
    TOfferStore* const FStore;
    QTimer FSaveSoon;
    bool FRestoring = false;
    bool FSaveFailedSaid = false;
};
