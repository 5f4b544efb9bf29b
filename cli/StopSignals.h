#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <memory>

// SIGINT, SIGTERM and SIGHUP as a Qt signal: while an object of this class
// lives, each is caught and Received is emitted on the thread's event loop
// instead of the process being killed, so a program without a window can end
// cleanly. The handler only writes to a socket pair (all a signal handler may
// safely do); a notifier on its other end wakes the loop. One at a time.
//
// On Windows: Ctrl+C (as SIGINT), Ctrl+Break and the console window closed
// (as SIGTERM), caught with the console's control handler, which Windows
// runs on a thread of its own; nothing there rereads.
class TStopSignals : public QObject {
    Q_OBJECT

public:
    // The one that asks for the settings to be read again rather than an end:
    // SIGHUP; -1 where there is none.
    static const int RereadSignal;

    explicit TStopSignals(QObject* parent = nullptr);
    ~TStopSignals() override;

signals:
    void Received(int Signal);

#ifndef Q_OS_WIN
private:
    void Drain();

    int FReadEnd = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
#endif
};
