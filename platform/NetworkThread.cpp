#include "platform/NetworkThread.h"

#include <QtGlobal>
#include <mutex>
#include <utility>

#include "platform/NetworkClient.h"
#ifndef PELMO_NETWORK_LINKED
#include "platform/PluginLibrary.h"
#endif

namespace {

// The client's Fetch and Stop; both null when its library could not be
// loaded.
struct TClient {
    decltype(&PelmoNetworkFetch) Fetch = nullptr;
    decltype(&PelmoNetworkStop) Stop = nullptr;
};

// Where the client is a library of its own, it is loaded with the first
// fetch, so that a start loads neither it nor Qt Network and the libraries
// that brings (Kerberos, the proxy library) before the window shows.
TClient load() {
    TClient client;
#ifdef PELMO_NETWORK_LINKED
    client.Fetch = PelmoNetworkFetch;
    client.Stop = PelmoNetworkStop;
#else
    QString error;
    if (void* library = PluginLibrary::Open("libpelmo_network.so", error)) {
        client.Fetch = reinterpret_cast<decltype(&PelmoNetworkFetch)>(
            PluginLibrary::Find(library, "PelmoNetworkFetch", error));
        client.Stop = reinterpret_cast<decltype(&PelmoNetworkStop)>(
            PluginLibrary::Find(library, "PelmoNetworkStop", error));
    }
    if (!client.Fetch || !client.Stop) {
        qWarning("PelmoSearch: the network client cannot be loaded: %s", qUtf8Printable(error));
        client = {};
    }
#endif
    return client;
}

std::mutex clientMutex;
const TClient* loaded = nullptr;  // once the first fetch has loaded it
bool stoppedUnloaded = false;     // stopped before any fetch

}  // namespace

void NetworkThread::Fetch(const QUrl& Url, const THttpGetOptions& Options, THttpCancel* Cancel,
                          TDone Done) {
    const TClient* client = nullptr;
    {
        std::lock_guard lock(clientMutex);
        if (!stoppedUnloaded) {
            static const TClient once = load();
            client = loaded = &once;
        }
    }
    if (client && client->Fetch) return client->Fetch(Url, Options, Cancel, std::move(Done));
    THttpGetResult result;
    result.Failure = client ? THttpGetResult::TFailure::Other : THttpGetResult::TFailure::Cancelled;
    Done(std::move(result));
}

void NetworkThread::Stop() {
    const TClient* client = nullptr;
    {
        std::lock_guard lock(clientMutex);
        // Never loaded: nothing runs, and nothing will.
        if (!loaded) {
            stoppedUnloaded = true;
            return;
        }
        client = loaded;
    }
    if (client->Stop) client->Stop();
}
