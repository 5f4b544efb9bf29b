#pragma once

// An HTTP server serving on a thread of its own: the start and stop that the
// sample site and every loopback server of the tests share.
#include <atomic>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

class TServerThread {
public:
    TServerThread() = default;
    ~TServerThread() { Stop(); }
    TServerThread(const TServerThread&) = delete;
    TServerThread& operator=(const TServerThread&) = delete;

    // Binds server to host:port (0 picks a free port) and serves it on a new
    // thread; returns the port, or -1 when it could not bind. It returns once
    // the server's loop runs, so that Stop() reaches it. The server must
    // outlive Stop().
    int Start(httplib::Server& server, const std::string& host = "127.0.0.1", int port = 0);
    // Stops the server and waits for its thread; does nothing when not started.
    // Connections a client keeps alive are closed, not waited out.
    void Stop();
    // Blocks until the server's loop ends (a program that serves until it is killed).
    void Wait();

private:
    httplib::Server* FServer = nullptr;
    int FPort = -1;
    std::thread FThread;
    std::atomic<bool> FLoopEnded{false};
};
