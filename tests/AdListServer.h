#pragma once

// A loopback server for ad list tests: every request, whatever its path and
// method, gets the body, content type and status the test last set, and is
// recorded before it is answered.
#include <httplib.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sample-site/ServerThread.h"

class TAdListServer {
public:
    struct TSeen {
        std::string Method;
        std::string Path;
    };

    TAdListServer() {
        const auto handler = [this](const httplib::Request& q, httplib::Response& r) {
            Answer(q, r);
        };
        FServer.Get(".*", handler);
        FServer.Post(".*", handler);
        FServer.Put(".*", handler);
        FServer.Delete(".*", handler);
        FServer.Options(".*", handler);
        FServer.Patch(".*", handler);
        FPort = FServing.Start(FServer);
        if (FPort < 0) qFatal("ad list server did not start");
    }
    TAdListServer(const TAdListServer&) = delete;
    TAdListServer& operator=(const TAdListServer&) = delete;

    void Serve(std::string body, std::string contentType = "text/xml", int status = 200) {
        std::lock_guard lock(FMutex);
        FBody = std::move(body);
        FContentType = std::move(contentType);
        FStatus = status;
    }

    // "http://127.0.0.1:PORT/path"
    std::string Url(const std::string& path = "adlist.xml") const {
        return "http://127.0.0.1:" + std::to_string(FPort) + "/" + path;
    }

    std::vector<TSeen> Requests() const {
        std::lock_guard lock(FMutex);
        return FSeen;
    }

private:
    void Answer(const httplib::Request& q, httplib::Response& r) {
        std::lock_guard lock(FMutex);
        FSeen.push_back({q.method, q.path});
        r.status = FStatus;
        r.set_content(FBody, FContentType);
    }

    httplib::Server FServer;
    int FPort = -1;
    mutable std::mutex FMutex;
    std::vector<TSeen> FSeen;
    std::string FBody;
    std::string FContentType = "text/xml";
    int FStatus = 200;
    TServerThread FServing;  // last: stops serving before what answers goes
};
