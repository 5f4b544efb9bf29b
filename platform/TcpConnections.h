#pragma once

#include <QHostAddress>
#include <QList>
#include <cstdint>
#include <vector>

// The TCP connections this process holds, each known by the kernel's
// identity of its socket. Linux only: elsewhere there are never any.
class TTcpConnections {
public:
    // The connections to one of `addresses` on `port` open now, each with
    // the count of bytes it has sent so far.
    struct TSent {
        std::uint64_t Socket;
        std::uint64_t Bytes;
    };
    static std::vector<TSent> SentTo(const QList<QHostAddress>& addresses, quint16 port);
    // The connections this process accepted on `port`, still open.
    static TTcpConnections AcceptedOn(quint16 port);
    // These sockets, as connections; those of both.
    static TTcpConnections Of(std::vector<std::uint64_t> sockets);
    static TTcpConnections Of(const TTcpConnections& one, const TTcpConnections& other);

    int Count() const { return static_cast<int>(FSockets.size()); }

    // Dissolves each of these connections that is still open, as connect(2)
    // with AF_UNSPEC does: the kernel drops what it had queued, resets the
    // connection, and the thread that reads it gets an error at once.
    // Returns how many.
    int Cut() const;

private:
    std::vector<std::uint64_t> FSockets;  // sorted
};
