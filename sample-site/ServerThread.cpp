#include "sample-site/ServerThread.h"

#include <httplib.h>

#include <chrono>

#include "platform/TcpConnections.h"

int TServerThread::Start(httplib::Server& server, const std::string& host, int port) {
    Stop();
    const int bound =
        port == 0 ? server.bind_to_any_port(host) : (server.bind_to_port(host, port) ? port : -1);
    if (bound < 0) return -1;
    FServer = &server;
    FPort = bound;
    FLoopEnded = false;
    FThread = std::thread([this] {
        FServer->listen_after_bind();
        FLoopEnded = true;
    });
    // Until the loop runs, stop() would not reach it: wait for it to start.
    while (!FServer->is_running() && !FLoopEnded)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void TServerThread::Wait() {
    if (FThread.joinable()) FThread.join();
}

void TServerThread::Stop() {
    if (FServer) {
        FServer->stop();
        // A connection kept alive holds its server thread until the client
        // sends again or the keep-alive time runs out; a client in this
        // process keeps its connections for the process's life.
        TTcpConnections::AcceptedOn(static_cast<quint16>(FPort)).Cut();
    }
    if (FThread.joinable()) FThread.join();
    FServer = nullptr;
}
