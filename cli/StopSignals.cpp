/*
 * Carries Unix signals into Qt's event loop through a socket pair. The handler writes the signal's
 * number as one byte, the notifier sees the other end readable, and Drain emits Received for each
 * byte read. A handler gets no object pointer, so the write end and the previous actions are
 * globals.
 */
#include "cli/StopSignals.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iterator>

namespace {

// SIGHUP too, which asks a daemon to read its settings again: it is told
// apart by its number, and no longer ends the process.
constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

volatile std::sig_atomic_t gWriteEnd = -1;
struct sigaction gPrevious[std::size(kStopSignals)];

extern "C" void onStopSignal(int signal) {
    // write may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char number = static_cast<unsigned char>(signal);
    // Non-blocking: a full socket already holds a wake-up.
    [[maybe_unused]] const ssize_t written = ::write(gWriteEnd, &number, 1);
    errno = saved;
}

}  // namespace

const int TStopSignals::RereadSignal = SIGHUP;

TStopSignals::TStopSignals(QObject* parent) : QObject(parent) {
    int ends[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, ends) != 0) {
        qWarning("PelmoSearch: cannot catch SIGINT, SIGTERM and SIGHUP (no socket pair)");
        return;
    }
    FReadEnd = ends[0];
    gWriteEnd = ends[1];
    FNotifier = std::make_unique<QSocketNotifier>(FReadEnd, QSocketNotifier::Read);
    connect(FNotifier.get(), &QSocketNotifier::activated, this, &TStopSignals::Drain);

    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    // Interrupted system calls that can be restarted resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &action, &gPrevious[i]);
}

TStopSignals::~TStopSignals() {
    if (FReadEnd < 0) return;
    // The old actions return before the sockets close, so a late signal cannot make the handler
    // write to a closed descriptor.
    for (size_t i = 0; i < std::size(kStopSignals); ++i)
        ::sigaction(kStopSignals[i], &gPrevious[i], nullptr);
    FNotifier.reset();
    ::close(gWriteEnd);
    gWriteEnd = -1;
    ::close(FReadEnd);
}

void TStopSignals::Drain() {
    unsigned char numbers[16];
    ssize_t got;
    // Several signals may be waiting; the non-blocking read ends the loop once the socket is
    // empty.
    while ((got = ::read(FReadEnd, numbers, sizeof numbers)) > 0)
        for (ssize_t i = 0; i < got; ++i) emit Received(numbers[i]);
}
