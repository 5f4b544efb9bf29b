/*
 * Finds this process's TCP connections by walking its open descriptors under /proc/self/fd and
 * asking the kernel about each socket. Connections are remembered by inode number rather than
 * descriptor, since a descriptor number is reused after a close. The set of sockets is kept
 * sorted, and Cut relies on that when it walks the descriptors again to find the ones to dissolve.
 * Where Q_OS_LINUX is not defined, the lookups find nothing and Cut returns 0.
 */
#include "platform/TcpConnections.h"

#include <algorithm>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdlib>

namespace {

// Calls f(descriptor, socket identity) for each socket this process holds.
template <typename F>
void forEachSocket(F f) {
    DIR* folder = opendir("/proc/self/fd");
    if (!folder) return;
    const int own = dirfd(folder);
    while (const dirent* entry = readdir(folder)) {
        char* end = nullptr;
        const long fd = std::strtol(entry->d_name, &end, 10);
        // Skips "." and "..", which are not numbers, and the descriptor opendir itself uses, which
        // closedir releases after the loop.
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        struct stat info {};
        // A descriptor closed by another thread since it was listed fails fstat and is passed
        // over. The inode number is the identity handed to f.
        if (fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            f(static_cast<int>(fd), static_cast<std::uint64_t>(info.st_ino));
    }
    closedir(folder);
}

// Filters out UDP, Unix-domain and other sockets, for which the later TCP questions make no sense.
bool isTcp(int fd) {
    int protocol = 0;
    socklen_t size = sizeof protocol;
    return getsockopt(fd, SOL_SOCKET, SO_PROTOCOL, &protocol, &size) == 0 &&
           protocol == IPPROTO_TCP;
}

// The far end of a connected socket; a null address when it has none.
QHostAddress peerOf(int fd, quint16& port) {
    sockaddr_storage peer{};
    socklen_t size = sizeof peer;
    // Fails for a socket that is not connected, such as a listening one; AcceptedOn uses that to
    // leave listeners out.
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return QHostAddress();
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    else
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
}

bool isTo(int fd, const QList<QHostAddress>& addresses, quint16 port) {
    quint16 peerPort = 0;
    const QHostAddress peer = peerOf(fd, peerPort);
    return !peer.isNull() && peerPort == port &&
           std::any_of(addresses.begin(), addresses.end(), [&](const QHostAddress& address) {
               return peer.isEqual(address, QHostAddress::TolerantConversion);
           });
}

// The kernel's count of the bytes the connection has sent (retransmissions
// included, which only makes it grow sooner); 0 when it keeps none.
std::uint64_t bytesSent(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    // The kernel sets size to what it really filled in. An older kernel with a shorter tcp_info
    // may stop before tcpi_bytes_sent, and the field would then hold only the zero from the
    // initialiser.
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0 ||
        size < offsetof(tcp_info, tcpi_bytes_sent) + sizeof info.tcpi_bytes_sent)
        return 0;
    return info.tcpi_bytes_sent;
}

}  // namespace

std::vector<TTcpConnections::TSent> TTcpConnections::SentTo(const QList<QHostAddress>& addresses,
                                                            quint16 port) {
    std::vector<TSent> sent;
    forEachSocket([&](int fd, std::uint64_t socket) {
        if (isTcp(fd) && isTo(fd, addresses, port)) sent.push_back({socket, bytesSent(fd)});
    });
    return sent;
}

// A connection accepted from a listener keeps the listener's local port, so a connected TCP socket
// whose own port is this one counts as accepted.
TTcpConnections TTcpConnections::AcceptedOn(quint16 port) {
    TTcpConnections accepted;
    forEachSocket([&](int fd, std::uint64_t socket) {
        sockaddr_storage own{};
        socklen_t size = sizeof own;
        quint16 peerPort = 0;
        if (!isTcp(fd) || getsockname(fd, reinterpret_cast<sockaddr*>(&own), &size) != 0 ||
            peerOf(fd, peerPort).isNull())
            return;
        const quint16 ownPort = own.ss_family == AF_INET
                                    ? ntohs(reinterpret_cast<const sockaddr_in&>(own).sin_port)
                                : own.ss_family == AF_INET6
                                    ? ntohs(reinterpret_cast<const sockaddr_in6&>(own).sin6_port)
                                    : 0;
        if (ownPort == port) accepted.FSockets.push_back(socket);
    });
    std::sort(accepted.FSockets.begin(), accepted.FSockets.end());
    return accepted;
}

int TTcpConnections::Cut() const {
    int cut = 0;
    forEachSocket([&](int fd, std::uint64_t socket) {
        if (!std::binary_search(FSockets.begin(), FSockets.end(), socket)) return;
        // The descriptor must still be that socket: its owner may have closed
        // it meanwhile and the number gone to something else.
        struct stat info {};
        if (fstat(fd, &info) != 0 || info.st_ino != socket) return;
        sockaddr unspecified{};
        unspecified.sa_family = AF_UNSPEC;
        // Success means the kernel has dissolved the association. The descriptor stays open and
        // still belongs to its owner, who has to close it.
        if (connect(fd, &unspecified, sizeof unspecified) == 0) ++cut;
    });
    return cut;
}

#else

std::vector<TTcpConnections::TSent> TTcpConnections::SentTo(const QList<QHostAddress>&, quint16) {
    return {};
}

TTcpConnections TTcpConnections::AcceptedOn(quint16) {
    return {};
}

int TTcpConnections::Cut() const {
    return 0;
}

#endif

// Sorts and removes duplicates, so {7, 3, 7} becomes {3, 7}: Cut's binary search needs the order,
// and Count then counts each socket once.
TTcpConnections TTcpConnections::Of(std::vector<std::uint64_t> sockets) {
    TTcpConnections connections;
    connections.FSockets = std::move(sockets);
    std::sort(connections.FSockets.begin(), connections.FSockets.end());
    connections.FSockets.erase(
        std::unique(connections.FSockets.begin(), connections.FSockets.end()),
        connections.FSockets.end());
    return connections;
}

TTcpConnections TTcpConnections::Of(const TTcpConnections& one, const TTcpConnections& other) {
    std::vector<std::uint64_t> both = one.FSockets;
    both.insert(both.end(), other.FSockets.begin(), other.FSockets.end());
    return Of(std::move(both));
}
