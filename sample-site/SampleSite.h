#pragma once

#include <QDateTime>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "sample-site/SampleListings.h"
#include "sample-site/ServerThread.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

// The bundled sample listing site: search pages, a page per listing, a home
// page, a news page and the text ad list /adlist.xml (GB2312, as ad servers
// send it). For tests, leading path segments ask for faults and can be
// combined, e.g. /slow/500/moved/search.php?...:
//   /moved/REST       302 to /REST (query kept)
//   /loop/REST        302 to itself, for ever
//   /status/CODE/REST answers CODE with a small page
//   /slow/MS/REST     waits MS milliseconds first
//   /hold/REST        waits until Release() (or Stop())
//   /release          calls Release() and answers 204
//   /cut/REST         sends half the body of REST, then closes the connection
//   /chunked/REST     REST in chunks, with no length given beforehand
//   /trickle/MS/REST  sends the body of REST one byte every MS milliseconds
//   /chain/N/REST     N redirects in a row, then REST
//   /empty/           200 with an empty body
//   /big/MB/REST      REST padded to MB megabytes
//   /badutf8/REST     REST with bytes that are not UTF-8 in it
//   /type/T/REST      REST with content type T ("_" for "/")
//   /many/N/REST      a search page of N listings (the matching ones, repeated)
//   /noupdate/REST    a search page whose listings lack their update-time item
//   /limit/S/REST     429 with "Retry-After: S" (seconds), REST not served
//   /limitdate/S/REST 429 with a Retry-After of the HTTP date S seconds from now
//   /unavailable/S/REST  503 with "Retry-After: S"
// Search pages carry an ETag (the page's fingerprint) and a Last-Modified
// (the last time an offer came or went, one second later at least than the
// one before) and are answered 304 with no body when the request's
// If-None-Match names that ETag or, without If-None-Match, when its
// If-Modified-Since is no earlier than that time.
//   /stats            "connections=N requests=M": the TCP connections that
//                     carried a request so far and the requests (itself not counted)
// And, so that a test in another process can watch offers come and go:
//   /add?train=T25&from=北京&to=上海&...   adds an offer in front of all others
//                     (fields not given are made up) and answers its id
//   /remove?id=ID     takes an offer away (204; 404 when there is none)
class TSampleSite {
public:
    struct TRequestSeen {
        std::string Method;
        std::string Target;  // as it came on the request line
        std::string Version;
        std::string Accept;
        std::string UserAgent;
        std::string IfNoneMatch;  // the conditional request's validators, empty when not sent
        std::string IfModifiedSince;
    };

    TSampleSite();
    ~TSampleSite();
    TSampleSite(const TSampleSite&) = delete;
    TSampleSite& operator=(const TSampleSite&) = delete;

    // Starts serving on host:port (port 0 picks a free one); returns the port, or -1.
    int Start(const std::string& host, int port);
    void Stop();

    // Blocks until the server has been stopped.
    void Wait();

    // "http://host:port/" of the running site.
    std::string Root() const;

    std::vector<TRequestSeen> Requests() const;
    // How many TCP connections have carried a request so far (/stats not counted).
    size_t Connections() const;
    // A fault path put in front of the next search page request's path only
    // (not in front of the redirects it leads to), so a test can break one
    // search of a window and see the next one work.
    void SetFaultPrefix(const std::string& prefix);

    // Lets every request held under /hold/ go on.
    void Release();

    const TSampleListings& Listings() const { return FListings; }

    // Adds an offer in front of all others, as the newest; a listing with an
    // empty id gets the next made-up one's fields. Returns what was added.
    TSampleListing AddListing(TSampleListing listing = TSampleListing());
    // Takes an offer away; false when there is none with this id.
    bool RemoveListing(const std::string& id);
    // From now on, adds one made-up offer every `seconds` until stopped.
    void AddListingEvery(int seconds);
    // How many offers have come and gone since the site started.
    std::uint64_t Changes() const;

    // Called on a server thread for every request as it arrives; set before Start().
    std::function<void(const TRequestSeen&)> OnRequest;

private:
    void Handle(const httplib::Request& request, httplib::Response& response);
    // How a search page is to be built, as the path's segments ask.
    struct TPageShape {
        size_t ListingCount = 0;  // 0: the matching listings as they are
        bool WithUpdateTime = true;
    };
    void Serve(std::string path, const httplib::Request& request, httplib::Response& response,
               TPageShape& shape);
    void ServeSearchPage(const httplib::Request& request, httplib::Response& response,
                         const TPageShape& shape);
    // Drops the pages built from the offers as they were and moves Last-Modified on.
    void ListingsChanged();
    // Waits up to `wait` (or until released); false once stopping.
    bool Pause(std::chrono::milliseconds wait, bool untilReleased);

    // A search page as served, with its ETag.
    struct TBuiltPage {
        std::string Body;
        std::string ETag;
    };

    TSampleListings FListings;
    std::unique_ptr<httplib::Server> FServer;
    TServerThread FServing;
    std::thread FAdder;  // of AddListingEvery
    std::string FRoot;
    mutable std::mutex FMutex;
    std::condition_variable FWake;
    std::vector<TRequestSeen> FRequests;
    std::set<std::pair<std::string, int>> FConnections;  // each client's address and port
    std::string FFaultPrefix;
    std::map<std::string, std::shared_ptr<const TBuiltPage>> FManyPages;  // built many/N/ pages
    std::uint64_t FChanges = 0;  // offers added and taken away: which offers a built page shows
    QDateTime FChanged;          // the search pages' Last-Modified, in whole seconds
    bool FStopping = false;
    unsigned FReleases = 0;
    int FAdded = 0;  // offers made up so far
};
