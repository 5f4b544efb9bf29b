#pragma once

#include <QHostAddress>
#include <QList>
#include <cstdint>
#include <vector>

// The TCP connections this process holds, each known by the kernel's
// identity of its socket. Linux only: elsewhere there are never any.
class TTcpConnections {
public:
    // Those open now.
    static TTcpConnections Open();

    // Dissolves each connection of this process to one of `addresses` on
    // `port` that was open in `after` but not yet in `before`, as connect(2)
    // with AF_UNSPEC does: the kernel drops what it had queued, resets the
    // connection, and the thread that reads it gets an error at once.
    // Returns how many. With onlyIfAlone, nothing is cut when more than one
    // such connection was opened: which of them is whose cannot be told.
    static int CutOpenedBetween(const TTcpConnections& before, const TTcpConnections& after,
                                const QList<QHostAddress>& addresses, quint16 port,
                                bool onlyIfAlone = false);

private:
    std::vector<std::uint64_t> FSockets;  // sorted
};
