#include <windows.h>

#include <QPointer>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

#include "cli/StopSignals.h"

namespace {

std::mutex gMutex;
std::condition_variable gEnded;
TStopSignals* gReceiver = nullptr;  // under gMutex

// Windows ends the process once the handler of a closed console window
// returns, and waits about five seconds for that: the handler holds on for
// the loop to end, so the watch can finish its writes.
constexpr auto kCloseWait = std::chrono::milliseconds(4500);

BOOL WINAPI onConsoleControl(DWORD event) {
    const int signal = event == CTRL_C_EVENT ? SIGINT : SIGTERM;
    std::unique_lock lock(gMutex);
    if (gReceiver == nullptr) return FALSE;  // the default: the process ends
    TStopSignals* receiver = gReceiver;
    QMetaObject::invokeMethod(
        receiver, [receiver, signal] { emit receiver->Received(signal); }, Qt::QueuedConnection);
    if (event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT)
        gEnded.wait_for(lock, kCloseWait, [] { return gReceiver == nullptr; });
    return TRUE;
}

}  // namespace

const int TStopSignals::RereadSignal = -1;

TStopSignals::TStopSignals(QObject* parent) : QObject(parent) {
    {
        const std::lock_guard lock(gMutex);
        gReceiver = this;
    }
    if (!SetConsoleCtrlHandler(onConsoleControl, TRUE))
        qWarning("PelmoSearch: cannot catch Ctrl+C and the console's closing");
}

TStopSignals::~TStopSignals() {
    SetConsoleCtrlHandler(onConsoleControl, FALSE);
    {
        const std::lock_guard lock(gMutex);
        gReceiver = nullptr;
    }
    gEnded.notify_all();
}
