#pragma once

// A loopback HTTP server that misbehaves as the sample site cannot: it
// answers a request with one endless or huge response (after a short one to
// the connection's first, if so asked), made as it is written (it never holds
// more than one block of it) and written as fast as the client takes it,
// until the client goes away.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QtGlobal>
#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

class TRawHttpServer {
public:
    enum class TAnswer {
        EndlessHeaders,  // a status line, then header lines without end
        Chunked,         // a body of BodyBytes in chunks, no length given
        CloseDelimited,  // a body of BodyBytes ended by closing the connection
        WithLength,      // a body of BodyBytes with its Content-Length
        // A short 200 to a connection's first request, the connection kept
        // alive; a later request on it gets endless headers.
        EndlessHeadersWhenKeptAlive,
        // Every request on a connection gets a short 200, the connection kept
        // alive, but by its path: one with "/endless" gets endless headers,
        // one with "/closing" that is not the connection's first finds it
        // closed, as by a server whose keep-alive time ran out just then, and
        // one with "/held" waits for Go() while answers are held.
        KeptAlive,
    };

    TRawHttpServer(TAnswer answer, qint64 bodyBytes = 0) : FAnswer(answer), FBodyBytes(bodyBytes) {
        FListener = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        if (FListener < 0 || bind(FListener, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
            listen(FListener, 8) != 0 ||
            getsockname(FListener, reinterpret_cast<sockaddr*>(&address), &size) != 0)
            qFatal("raw HTTP server did not start");
        FPort = ntohs(address.sin_port);
        FAccepter = std::thread([this] { Accept(); });
    }
    ~TRawHttpServer() {
        {
            std::lock_guard lock(FMutex);
            FStopping = true;
            FGo.notify_all();
        }
        shutdown(FListener, SHUT_RDWR);  // wakes accept()
        FAccepter.join();
        close(FListener);
        {
            std::lock_guard lock(FMutex);
            for (int client : FClients) shutdown(client, SHUT_RDWR);  // wakes a blocked send()
        }
        for (std::thread& writer : FWriters) writer.join();
    }
    TRawHttpServer(const TRawHttpServer&) = delete;
    TRawHttpServer& operator=(const TRawHttpServer&) = delete;

    QUrl Url(const QString& path = QStringLiteral("/page.html")) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(FPort).arg(path));
    }
    // Connections taken so far, and those still being written to.
    int Accepted() const { return FAccepted; }
    // Requests read so far, on all connections.
    int Requests() const { return FRequests; }
    // How many requests for `target` came, in KeptAlive.
    int RequestsFor(const std::string& target) const {
        std::lock_guard lock(FMutex);
        return static_cast<int>(std::count(FTargets.begin(), FTargets.end(), target));
    }
    // Bytes the client has taken so far.
    qint64 Sent() const { return FSent; }
    // From now on each answer waits, once its request is in, for Go().
    void HoldAnswers() { FHeld = true; }
    int RequestsHeld() const {
        std::lock_guard lock(FMutex);
        return FWaiting;
    }
    void Go() {
        std::lock_guard lock(FMutex);
        FHeld = false;
        FGo.notify_all();
    }
    int Open() const {
        std::lock_guard lock(FMutex);
        return static_cast<int>(FClients.size());
    }

private:
    void Accept() {
        while (!FStopping) {
            const int client = accept(FListener, nullptr, nullptr);
            if (client < 0) continue;
            ++FAccepted;
            std::lock_guard lock(FMutex);
            FClients.insert(client);
            FWriters.emplace_back([this, client] {
                Answer(client);
                std::lock_guard lock(FMutex);
                FClients.erase(client);
                close(client);
            });
        }
    }

    bool Send(int client, const char* bytes, size_t size) {
        const ssize_t sent = send(client, bytes, size, MSG_NOSIGNAL);
        if (sent > 0) FSent += sent;
        return sent == static_cast<ssize_t>(size);
    }
    bool Send(int client, const std::string& bytes) {
        return Send(client, bytes.data(), bytes.size());
    }

    // Takes one request off the front of `pending`, its body too, reading
    // the connection as far as it needs; false once the client went away.
    // The request's target goes to `target`, when given.
    bool ReadRequest(int client, std::string& pending, std::string* target = nullptr) {
        char buffer[4096];
        const auto more = [&] {
            const ssize_t got = recv(client, buffer, sizeof buffer, 0);
            if (got > 0) pending.append(buffer, static_cast<size_t>(got));
            return got > 0;
        };
        size_t end = 0;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos)
            if (pending.size() >= 65536 || !more()) return false;
        std::string head = pending.substr(0, end);
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        const std::string lengthField = "\r\ncontent-length:";
        const size_t length = head.find(lengthField);
        const size_t whole =
            end + 4 +
            (length == std::string::npos
                 ? 0
                 : std::strtoul(head.c_str() + length + lengthField.size(), nullptr, 10));
        while (pending.size() < whole)
            if (!more()) return false;
        if (target) {
            const size_t from = pending.find(' ');
            const size_t to = pending.find(' ', from + 1);
            *target =
                from < to && to < end ? pending.substr(from + 1, to - from - 1) : std::string();
        }
        pending.erase(0, whole);
        ++FRequests;
        return true;
    }

    // KeptAlive: answers request after request until the client goes.
    void AnswerKeptAlive(int client) {
        std::string pending;
        std::string target;
        for (bool first = true; ReadRequest(client, pending, &target); first = false) {
            {
                std::lock_guard lock(FMutex);
                FTargets.push_back(target);
            }
            if (target.find("/held") != std::string::npos) WaitForGo();
            if (target.find("/endless") != std::string::npos) {
                SendEndlessHeaders(client);
                return;
            }
            if (!first && target.find("/closing") != std::string::npos) return;
            if (!Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}")) return;
        }
    }

    void WaitForGo() {
        std::unique_lock lock(FMutex);
        ++FWaiting;
        FGo.wait(lock, [&] { return !FHeld || FStopping; });
        --FWaiting;
    }

    void SendEndlessHeaders(int client) {
        std::string lines;
        for (int i = 0; i < 1000; ++i) lines += "X-Filler: " + std::string(60, 'a') + "\r\n";
        if (!Send(client, "HTTP/1.1 200 OK\r\n")) return;
        while (Send(client, lines)) {
        }
    }

    void Answer(int client) {
        if (FAnswer == TAnswer::KeptAlive) return AnswerKeptAlive(client);
        std::string pending;
        if (!ReadRequest(client, pending)) return;
        WaitForGo();
        if (FAnswer == TAnswer::EndlessHeadersWhenKeptAlive &&
            (!Send(client, "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}") ||
             !ReadRequest(client, pending)))
            return;
        if (FAnswer == TAnswer::EndlessHeaders || FAnswer == TAnswer::EndlessHeadersWhenKeptAlive)
            return SendEndlessHeaders(client);
        std::string head = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
        if (FAnswer == TAnswer::Chunked) head += "Transfer-Encoding: chunked\r\n";
        if (FAnswer == TAnswer::CloseDelimited) head += "Connection: close\r\n";
        if (FAnswer == TAnswer::WithLength)
            head += "Content-Length: " + std::to_string(FBodyBytes) + "\r\n";
        if (!Send(client, head + "\r\n")) return;
        const std::string block(64 * 1024, 'x');
        for (qint64 sent = 0; sent < FBodyBytes;) {
            const size_t piece = static_cast<size_t>(
                std::min<qint64>(FBodyBytes - sent, static_cast<qint64>(block.size())));
            char size[32];
            const int sizeLength = std::snprintf(size, sizeof size, "%zx\r\n", piece);
            const bool chunked = FAnswer == TAnswer::Chunked;
            if ((chunked && !Send(client, size, static_cast<size_t>(sizeLength))) ||
                !Send(client, block.data(), piece) || (chunked && !Send(client, "\r\n", 2)))
                return;
            sent += static_cast<qint64>(piece);
        }
        if (FAnswer == TAnswer::Chunked) Send(client, "0\r\n\r\n");
    }

    const TAnswer FAnswer;
    const qint64 FBodyBytes;
    int FListener = -1;
    int FPort = 0;
    std::thread FAccepter;
    std::atomic<bool> FStopping{false};
    std::atomic<bool> FHeld{false};
    int FWaiting = 0;  // answers held
    std::condition_variable FGo;
    std::atomic<int> FAccepted{0};
    std::atomic<int> FRequests{0};
    std::atomic<qint64> FSent{0};
    mutable std::mutex FMutex;
    std::set<int> FClients;
    std::vector<std::string> FTargets;  // of the requests, in KeptAlive
    std::vector<std::thread> FWriters;
};

// Keeps the thread it lives on from its events while the server answers, as
// a window busy painting can be while a body comes: once a request is in,
// the server is let go and the thread looks away until the server has sent
// `bytes` or has been held up for 200 ms.
class TLookAwayWhileAnswering {
public:
    TLookAwayWhileAnswering(TRawHttpServer& server, qint64 bytes) {
        server.HoldAnswers();
        QObject::connect(&FPoll, &QTimer::timeout, &FPoll, [this, &server, bytes] {
            if (server.RequestsHeld() == 0) return;
            FPoll.stop();
            server.Go();
            qint64 seen = server.Sent();
            QElapsedTimer still;
            still.start();
            while (seen < bytes && still.elapsed() < 200) {
                if (server.Sent() != seen) {
                    seen = server.Sent();
                    still.restart();
                }
                std::this_thread::yield();
            }
        });
        FPoll.start(1);
    }

private:
    QTimer FPoll;
};
