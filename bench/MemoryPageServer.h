#pragma once

// A page served from memory on loopback, and a plain-socket client for it:
// what the program fetches, with no site of its own cost in between.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

// Answers every request on its port with the same page, headers and body in
// one write, then closes the connection. One connection at a time, on a
// thread of its own.
class TMemoryPageServer {
public:
    explicit TMemoryPageServer(const std::string& body) {
        FResponse = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                    std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (bind(FListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(FListener, 8) != 0 ||
            getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            std::abort();
        FPort = ntohs(address.sin_port);
        FThread = std::thread([this] { serve(); });
    }
    ~TMemoryPageServer() {
        FStopping = true;
        shutdown(FListener, SHUT_RDWR);
        FThread.join();
        close(FListener);
    }

    int Port() const { return FPort; }
    std::string Root() const { return "http://127.0.0.1:" + std::to_string(FPort) + "/"; }

private:
    void serve() {
        while (!FStopping) {
            const int client = accept(FListener, nullptr, nullptr);
            if (client < 0) continue;
            // The request is read up to its blank line, whatever it asks for.
            std::string request;
            char chunk[4096];
            while (request.find("\r\n\r\n") == std::string::npos) {
                const ssize_t got = recv(client, chunk, sizeof chunk, 0);
                if (got <= 0) break;
                request.append(chunk, static_cast<size_t>(got));
            }
            for (size_t sent = 0; sent < FResponse.size();) {
                const ssize_t put =
                    send(client, FResponse.data() + sent, FResponse.size() - sent, MSG_NOSIGNAL);
                if (put <= 0) break;
                sent += static_cast<size_t>(put);
            }
            close(client);
        }
    }

    std::string FResponse;
    int FListener = -1;
    int FPort = 0;
    std::atomic<bool> FStopping = false;
    std::thread FThread;
};

// GET target from 127.0.0.1:port over a plain socket, read to the end of the
// connection: the whole response, headers and all; empty when none came.
inline std::string PlainSocketGet(int port, std::string_view target) {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return {};
    }
    const std::string request = "GET " + std::string(target) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    std::string response(1 << 20, '\0');
    size_t used = 0;
    for (;;) {
        if (used == response.size()) response.resize(response.size() * 2);
        const ssize_t got = recv(fd, response.data() + used, response.size() - used, 0);
        if (got <= 0) break;
        used += static_cast<size_t>(got);
    }
    close(fd);
    response.resize(used);
    return response;
}

// A body read as curl reads one: the headers first, then one buffer sized
// from their Content-Length, filled by reads as large as what is left. The
// buffer is kept for the next read, as curl keeps its own.
struct TSizedBody {
    std::unique_ptr<char[]> Bytes;
    size_t Capacity = 0;
    size_t Size = 0;
    std::string_view View() const { return {Bytes.get(), Size}; }
};

// GET target from 127.0.0.1:port into body; no body when the response has no
// Content-Length or ends short of it.
inline void SizedSocketGet(int port, std::string_view target, TSizedBody& body) {
    body.Size = 0;
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const std::string request = "GET " + std::string(target) +
                                " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                                "\r\nConnection: close\r\n\r\n";
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        send(fd, request.data(), request.size(), MSG_NOSIGNAL) !=
            static_cast<ssize_t>(request.size())) {
        close(fd);
        return;
    }
    // The headers, and whatever of the body came with them.
    char head[64 * 1024];
    size_t used = 0;
    std::string_view headers;
    while (headers.empty() && used < sizeof head) {
        const ssize_t got = recv(fd, head + used, sizeof head - used, 0);
        if (got <= 0) break;
        used += static_cast<size_t>(got);
        const size_t end = std::string_view(head, used).find("\r\n\r\n");
        if (end != std::string_view::npos) headers = std::string_view(head, end + 4);
    }
    const size_t length = headers.find("Content-Length: ");
    if (length != std::string_view::npos) {
        const size_t size = std::strtoull(headers.data() + length + 16, nullptr, 10);
        const size_t early = std::min(used - headers.size(), size);
        if (body.Capacity < size) {
            body.Bytes.reset(new char[size]);
            body.Capacity = size;
        }
        std::memcpy(body.Bytes.get(), head + headers.size(), early);
        size_t have = early;
        while (have < size) {
            const ssize_t got = recv(fd, body.Bytes.get() + have, size - have, MSG_WAITALL);
            if (got <= 0) break;
            have += static_cast<size_t>(got);
        }
        body.Size = have == size ? size : 0;
    }
    close(fd);
}

// The body of a response read whole.
inline std::string_view BodyOf(std::string_view response) {
    const size_t end = response.find("\r\n\r\n");
    return end == std::string_view::npos ? std::string_view() : response.substr(end + 4);
}
