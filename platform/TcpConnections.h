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

    // Of those open in `after` but not yet in `before`, the connections to
    // one of `addresses` on `port`.
    static TTcpConnections OpenedBetween(const TTcpConnections& before,
                                         const TTcpConnections& after,
                                         const QList<QHostAddress>& addresses, quint16 port);
    int Count() const { return static_cast<int>(FSockets.size()); }

    // Dissolves each of these connections that is still open, as connect(2)
    // with AF_UNSPEC does: the kernel drops what it had queued, resets the
    // connection, and the thread that reads it gets an error at once.
    // Returns how many.
    int Cut() const;

private:
    std::vector<std::uint64_t> FSockets;  // sorted
};
