#include "platform/TcpConnections.h"

#include <algorithm>

#ifdef Q_OS_LINUX
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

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
        if (end == entry->d_name || *end != '\0' || fd == own) continue;
        struct stat info {};
        if (fstat(static_cast<int>(fd), &info) == 0 && S_ISSOCK(info.st_mode))
            f(static_cast<int>(fd), static_cast<std::uint64_t>(info.st_ino));
    }
    closedir(folder);
}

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
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return QHostAddress();
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in&>(peer).sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6&>(peer).sin6_port);
    else
        return QHostAddress();
    return QHostAddress(reinterpret_cast<const sockaddr*>(&peer));
}

}  // namespace

TTcpConnections TTcpConnections::Open() {
    TTcpConnections open;
    forEachSocket([&](int, std::uint64_t socket) { open.FSockets.push_back(socket); });
    std::sort(open.FSockets.begin(), open.FSockets.end());
    return open;
}

TTcpConnections TTcpConnections::OpenedBetween(const TTcpConnections& before,
                                               const TTcpConnections& after,
                                               const QList<QHostAddress>& addresses, quint16 port) {
    TTcpConnections opened;
    forEachSocket([&](int fd, std::uint64_t socket) {
        if (std::binary_search(before.FSockets.begin(), before.FSockets.end(), socket) ||
            !std::binary_search(after.FSockets.begin(), after.FSockets.end(), socket) || !isTcp(fd))
            return;
        quint16 peerPort = 0;
        const QHostAddress peer = peerOf(fd, peerPort);
        if (peer.isNull() || peerPort != port ||
            std::none_of(addresses.begin(), addresses.end(), [&](const QHostAddress& address) {
                return peer.isEqual(address, QHostAddress::TolerantConversion);
            }))
            return;
        opened.FSockets.push_back(socket);
    });
    std::sort(opened.FSockets.begin(), opened.FSockets.end());
    return opened;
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
        if (connect(fd, &unspecified, sizeof unspecified) == 0) ++cut;
    });
    return cut;
}

#else

TTcpConnections TTcpConnections::Open() {
    return {};
}

TTcpConnections TTcpConnections::OpenedBetween(const TTcpConnections&, const TTcpConnections&,
                                               const QList<QHostAddress>&, quint16) {
    return {};
}

int TTcpConnections::Cut() const {
    return 0;
}

#endif
