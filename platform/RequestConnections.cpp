#include "platform/RequestConnections.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace {

// What was known of one server's connections when its last request was placed.
struct TServerSeen {
    std::map<std::uint64_t, std::uint64_t> Sent;  // bytes sent, by socket
    std::vector<std::uint64_t> LastPlaced;        // the connections the last request was given
};

std::mutex seenMutex;
std::map<std::pair<QString, quint16>, TServerSeen> seenByServer;

// The connections of `now` that sent something since `seen` was taken.
std::vector<std::uint64_t> grownSince(const TServerSeen& seen,
                                      const std::vector<TTcpConnections::TSent>& now) {
    std::vector<std::uint64_t> grown;
    for (const TTcpConnections::TSent& connection : now) {
        const auto before = seen.Sent.find(connection.Socket);
        if (connection.Bytes > (before == seen.Sent.end() ? 0 : before->second))
            grown.push_back(connection.Socket);
    }
    return grown;
}

}  // namespace

namespace RequestConnections {

TTcpConnections Place(const QList<QHostAddress>& addresses, quint16 port) {
    if (addresses.isEmpty()) return {};
    const std::vector<TTcpConnections::TSent> now = TTcpConnections::SentTo(addresses, port);
    std::lock_guard lock(seenMutex);
    TServerSeen& seen = seenByServer[{addresses.front().toString(), port}];
    std::vector<std::uint64_t> grown = grownSince(seen, now);
    // Connections closed since are forgotten with the rest of the old counts.
    seen.Sent.clear();
    for (const TTcpConnections::TSent& connection : now)
        seen.Sent.emplace(connection.Socket, connection.Bytes);
    if (!grown.empty()) {
        seen.LastPlaced = grown;
        return TTcpConnections::Of(std::move(grown));
    }
    std::vector<std::uint64_t> stillOpen;
    for (std::uint64_t socket : seen.LastPlaced)
        if (seen.Sent.count(socket)) stillOpen.push_back(socket);
    return TTcpConnections::Of(std::move(stillOpen));
}

TTcpConnections Unplaced(const QList<QHostAddress>& addresses, quint16 port) {
    if (addresses.isEmpty()) return {};
    const std::vector<TTcpConnections::TSent> now = TTcpConnections::SentTo(addresses, port);
    std::lock_guard lock(seenMutex);
    return TTcpConnections::Of(grownSince(seenByServer[{addresses.front().toString(), port}], now));
}

}  // namespace RequestConnections
