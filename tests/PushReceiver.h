#pragma once

// A loopback receiver for phone pushes: records every POST as it arrives
// (method, path, headers, body), then answers with the status the test set,
// or holds the request until released, or redirects it when the test said so.
#include <httplib.h>

#include <QtGlobal>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "sample-site/ServerThread.h"

class TPushReceiver {
public:
    struct TSeen {
        std::string Method;
        std::string Path;
        std::string Body;
        httplib::Headers Headers;
        std::string Header(const std::string& name) const {
            const auto at = Headers.find(name);
            return at == Headers.end() ? std::string() : at->second;
        }
        bool HasHeader(const std::string& name) const { return Headers.count(name) > 0; }
    };

    TPushReceiver() {
        FServer.Post(".*",
                     [this](const httplib::Request& q, httplib::Response& r) { Answer(q, r); });
        FPort = FServing.Start(FServer);
        if (FPort < 0) qFatal("push receiver did not start");
    }
    ~TPushReceiver() {
        Release();
        FServing.Stop();
    }
    TPushReceiver(const TPushReceiver&) = delete;
    TPushReceiver& operator=(const TPushReceiver&) = delete;

    // The status every request gets from now on; 0 holds each until Release().
    void AnswerWith(int status) {
        std::lock_guard lock(FMutex);
        FStatus = status;
    }
    // Requests for `path` from now on get `status` with `location`.
    void RedirectFrom(const std::string& path, int status, const std::string& location) {
        std::lock_guard lock(FMutex);
        FRedirects[path] = {status, location};
    }
    void Release() {
        std::lock_guard lock(FMutex);
        FReleased = true;
        FWake.notify_all();
    }

    std::string Url(const std::string& path) const {
        return "http://127.0.0.1:" + std::to_string(FPort) + "/" + path;
    }

    std::vector<TSeen> Seen() const {
        std::lock_guard lock(FMutex);
        return FSeen;
    }
    // The requests the receiver holds right now.
    int Held() const { return FHeld; }

private:
    void Answer(const httplib::Request& q, httplib::Response& r) {
        std::unique_lock lock(FMutex);
        FSeen.push_back({q.method, q.path, q.body, q.headers});
        if (const auto redirect = FRedirects.find(q.path); redirect != FRedirects.end()) {
            r.set_redirect(redirect->second.second, redirect->second.first);
            return;
        }
        if (FStatus == 0) {
            ++FHeld;
            FWake.wait(lock, [this] { return FReleased; });
            --FHeld;
        }
        r.status = FStatus == 0 ? 200 : FStatus;
        r.set_content("{}", "application/json");
    }

    httplib::Server FServer;
    int FPort = -1;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<TSeen> FSeen;
    std::map<std::string, std::pair<int, std::string>> FRedirects;  // by path: status, location
    int FStatus = 200;
    bool FReleased = false;
    std::atomic<int> FHeld{0};
    TServerThread FServing;  // last: stops serving before what answers goes
};
