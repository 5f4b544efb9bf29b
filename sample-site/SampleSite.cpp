/*
 * Runs an HTTP server that plays a ticket resale site and can misbehave on request. Handle sees
 * each GET first: it records the request, answers the control paths (/stats, /release, /add,
 * /remove) itself and passes the rest to Serve. Serve reads the path segment by segment, where a
 * leading segment names a fault or page shape and the remainder is served by calling itself again.
 * FMutex guards the records, the change count and time, the kept pages and the wait flags, while
 * the offers have a lock of their own inside FListings. Stop has to wake the waiting threads
 * before it ends the server.
 */
#include "sample-site/SampleSite.h"

#include <httplib.h>

#include <QCryptographicHash>
#include <QFile>
#include <algorithm>
#include <chrono>

#include "platform/Cp936.h"
#include "platform/HttpDate.h"

namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";

// Splits "first/rest" into its first segment and the rest.
std::pair<std::string, std::string> firstSegment(const std::string& path) {
    // "many/500/search.php" gives "many" and "500/search.php"; a path without a slash is all first
    // segment, with an empty rest.
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return {path, std::string()};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string errorPage(int status) {
    const std::string code = std::to_string(status);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + code +
           "</title></head><body><h1>HTTP " + code + "</h1></body></html>\n";
}

// Now, to the second: HTTP dates have no finer grain.
QDateTime wholeSecondNow() {
    return QDateTime::fromSecsSinceEpoch(QDateTime::currentSecsSinceEpoch(), Qt::UTC);
}

// The tag depends on the page's bytes alone, so offers that change and change back give the old
// tag again. The quotes are part of an ETag, and stillValid compares with them in place.
std::string fingerprint(const std::string& page) {
    const QByteArray digest = QCryptographicHash::hash(
        QByteArrayView(page.data(), static_cast<qsizetype>(page.size())), QCryptographicHash::Sha1);
    return '"' + digest.toHex().left(20).toStdString() + '"';
}

// Whether the client's validators still hold for a page of this ETag, last
// changed then: If-None-Match decides when it is there (any of its tags, weak
// or strong, or "*"), else If-Modified-Since.
bool stillValid(const httplib::Request& request, const std::string& etag,
                const QDateTime& changed) {
    if (request.has_header("If-None-Match")) {
        const QList<QByteArray> tags =
            QByteArray::fromStdString(request.get_header_value("If-None-Match")).split(',');
        return std::any_of(tags.begin(), tags.end(), [&](const QByteArray& tag) {
            QByteArray named = tag.trimmed();
            // The weak mark is dropped before comparing, so W/"ab" matches "ab".
            if (named.startsWith("W/")) named.remove(0, 2);
            return named == "*" || named == QByteArrayView(etag);
        });
    }
    if (!request.has_header("If-Modified-Since")) return false;
    const QDateTime since =
        ParseHttpDate(QByteArray::fromStdString(request.get_header_value("If-Modified-Since")));
    // A date that cannot be read counts as no validator, and the full page is sent. The comparison
    // works to the second because FChanged holds whole seconds only.
    return since.isValid() && changed <= since;
}

// A refusal that says when to ask again.
void refuse(httplib::Response& response, int status, const std::string& retryAfter) {
    response.status = status;
    // Callers pass either a number of seconds or an HTTP date, the two forms this header may take.
    response.set_header("Retry-After", retryAfter);
    response.set_content(errorPage(status), kHtml);
}

// The bundled ad list, GB2312 bytes as stored, with its links pointing at siteRoot.
std::string adList(const std::string& siteRoot) {
    QFile file(QStringLiteral(":/sample-site/adlist.xml"));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    // The replacement works on raw bytes: both bytes of a GB2312 character are above 0x7F, so the
    // ASCII mark cannot match inside one.
    return file.readAll().replace("{root}", QByteArray::fromStdString(siteRoot)).toStdString();
}

}  // namespace

TSampleSite::TSampleSite() : FChanged(wholeSecondNow()) {}

// The server's threads and the adder use this object, so they must end before its members go;
// destroying a thread still joinable would also terminate the program.
TSampleSite::~TSampleSite() {
    Stop();
}

int TSampleSite::Start(const std::string& host, int port) {
    FServer = std::make_unique<httplib::Server>();
    // One handler takes every path, because the faults are spelled in the path and sorted out by
    // Serve.
    FServer->Get(".*", [this](const httplib::Request& q, httplib::Response& r) { Handle(q, r); });
    FServer->set_error_handler([](const httplib::Request&, httplib::Response& r) {
        // Only an empty body is filled, so error pages set by Serve are kept, while the bare 404
        // of /remove gets a page here.
        if (r.body.empty()) r.set_content(errorPage(r.status), kHtml);
    });
    // The library's default on Linux is SO_REUSEPORT alone, with which a second
    // site binds a port the first one holds and the two share its connections.
    // SO_REUSEADDR alone still allows a quick restart and refuses a held port.
    FServer->set_socket_options([](socket_t sock) {
        const int yes = 1;
#ifdef _WIN32
        // Windows lets SO_REUSEADDR take a port another socket holds; this refuses it.
        setsockopt(sock, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&yes),
                   sizeof(yes));
#else
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
#endif
    });
    // Connections are kept for as many requests as a real site keeps them for.
    FServer->set_keep_alive_max_count(1000);
    // The root is made from the port actually bound, not the one asked for. When binding fails,
    // FRoot is left as it was.
    const int bound = FServing.Start(*FServer, host, port);
    if (bound < 0) return -1;
    FRoot = "http://" + host + ":" + std::to_string(bound) + "/";
    return bound;
}

void TSampleSite::Stop() {
    {
        // The flag is set and the waiters are woken first, since a request in /hold/ could
        // otherwise wait for a release that never comes. The block ends before the threads are
        // waited for, because they need FMutex to leave Pause.
        std::lock_guard lock(FMutex);
        FStopping = true;
        FWake.notify_all();
    }
    FServing.Stop();
    // The adder leaves its loop once Pause returns false, so this join ends after at most the
    // AddListing under way.
    if (FAdder.joinable()) FAdder.join();
}

TSampleListing TSampleSite::AddListing(TSampleListing listing) {
    {
        std::lock_guard lock(FMutex);
        // The serial moves on even when the caller has filled in every field, so made ids do not
        // repeat.
        const TSampleListing made =
            TSampleListings::NewListing(FAdded++, QDateTime::currentDateTime());
        const auto orMade = [](std::string& field, const std::string& madeField) {
            if (field.empty()) field = madeField;
        };
        orMade(listing.Id, made.Id);
        orMade(listing.Train, made.Train);
        orMade(listing.From, made.From);
        orMade(listing.To, made.To);
        orMade(listing.Carriage, made.Carriage);
        orMade(listing.Depart, made.Depart);
        orMade(listing.Updated, made.Updated);
        // The title comes last and is built from the merged fields rather than taken from the made
        // offer, whose title would name its own train and stations. It names no berth and one
        // ticket.
        orMade(listing.Title, TSampleListings::TitleOf(listing, std::string(), 1));
    }
    // FMutex must be free by now: ListingsChanged locks it again, and a std::mutex cannot be
    // locked twice by one thread.
    FListings.Add(listing);
    ListingsChanged();
    return listing;
}

bool TSampleSite::RemoveListing(const std::string& id) {
    const bool removed = FListings.Remove(id);
    // An unknown id changes nothing, so the kept pages and Last-Modified stay as they are.
    if (removed) ListingsChanged();
    return removed;
}

// Called once the offers have changed, never before: a page being built
// from the offers as they were is then sure to see a count other than the
// one it started from, and is not kept (see ServeSearchPage).
void TSampleSite::ListingsChanged() {
    // Count, kept pages and time change under one lock, so ServeSearchPage reads a count and time
    // that belong together. If FChanged is 12:00:05, two changes within that second make it
    // 12:00:06 and then 12:00:07, ahead of the clock; a change at 12:00:20 puts it back on the
    // clock.
    std::lock_guard lock(FMutex);
    ++FChanges;
    FManyPages.clear();
    // Each change a second later at least, so that no two states of the
    // offers ever carry the same Last-Modified.
    FChanged = std::max(wholeSecondNow(), FChanged.addSecs(1));
}

std::uint64_t TSampleSite::Changes() const {
    std::lock_guard lock(FMutex);
    return FChanges;
}

void TSampleSite::AddListingEvery(int seconds) {
    // A second call while the adder exists is ignored, so the first interval stands. Assigning
    // over a joinable thread would terminate the program.
    if (seconds <= 0 || FAdder.joinable()) return;
    // The pause comes before the offer, so the first one appears a full interval after this call.
    FAdder = std::thread([this, seconds] {
        while (Pause(std::chrono::seconds(seconds), false)) AddListing();
    });
}

void TSampleSite::Wait() {
    FServing.Wait();
}

std::string TSampleSite::Root() const {
    return FRoot;
}

// Handle adds the entries and they stay after a connection closes, so this counts connections
// seen, not those open now. Ones that asked for nothing but /stats are not among them.
size_t TSampleSite::Connections() const {
    std::lock_guard lock(FMutex);
    return FConnections.size();
}

std::vector<TSampleSite::TRequestSeen> TSampleSite::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

void TSampleSite::Release() {
    std::lock_guard lock(FMutex);
    // A count rather than a flag: it frees the holds already waiting, while a hold that starts
    // later reads the new count and waits for the next release.
    ++FReleases;
    FWake.notify_all();
}

// Returns false once the site is stopping, and callers then give up their answer. The wait time is
// not used when waiting for a release. FMutex is free while the thread sleeps, so other requests
// go on.
bool TSampleSite::Pause(std::chrono::milliseconds wait, bool untilReleased) {
    std::unique_lock lock(FMutex);
    if (untilReleased) {
        const unsigned seen = FReleases;
        FWake.wait(lock, [&] { return FStopping || FReleases != seen; });
    } else {
        // Release wakes these waits too, but the condition looks only at FStopping, so they sleep
        // on for the rest of their time.
        FWake.wait_for(lock, wait, [&] { return FStopping; });
    }
    return !FStopping;
}

void TSampleSite::Handle(const httplib::Request& request, httplib::Response& response) {
    const TRequestSeen seen{request.method,
                            request.target,
                            request.version,
                            request.get_header_value("Accept"),
                            request.get_header_value("User-Agent"),
                            request.get_header_value("If-None-Match"),
                            request.get_header_value("If-Modified-Since")};
    // Answered before anything is recorded, so asking for the counts does not alter them.
    if (request.path == "/stats") {
        std::lock_guard lock(FMutex);
        response.set_content("connections=" + std::to_string(FConnections.size()) +
                                 " requests=" + std::to_string(FRequests.size()) + "\n",
                             "text/plain");
        return;
    }
    {
        std::lock_guard lock(FMutex);
        FRequests.push_back(seen);
        // A client's port names its connection while that is open, and the
        // system hands a port out again only long after.
        FConnections.emplace(request.remote_addr, request.remote_port);
    }
    // Called without the lock, so the callback may use Requests or AddListing. It runs before the
    // answer is made, so a held request is reported when it arrives and not when it is released.
    if (OnRequest) OnRequest(seen);
    if (request.path == "/release") {  // lets a test in another process end a /hold/
        Release();
        response.status = 204;
        return;
    }
    if (request.path == "/add") {
        TSampleListing listing;
        const std::pair<const char*, std::string*> fields[] = {{"id", &listing.Id},
                                                               {"train", &listing.Train},
                                                               {"from", &listing.From},
                                                               {"to", &listing.To},
                                                               {"carriage", &listing.Carriage},
                                                               {"depart", &listing.Depart},
                                                               {"updated", &listing.Updated},
                                                               {"title", &listing.Title}};
        // A parameter the request lacks comes back empty, and AddListing fills empty fields in.
        for (const auto& [name, field] : fields) *field = request.get_param_value(name);
        response.set_content(AddListing(listing).Id + "\n", "text/plain");
        return;
    }
    if (request.path == "/remove") {
        response.status = RemoveListing(request.get_param_value("id")) ? 204 : 404;
        return;
    }
    std::string prefix;
    if (request.path == "/search.php") {
        std::lock_guard lock(FMutex);
        // Swapping with an empty string takes the prefix and clears it in one step under the lock,
        // so two searches at once cannot both get it.
        prefix.swap(FFaultPrefix);  // one search only: redirects and later searches go clean
    }
    TPageShape shape;
    // The leading slash is dropped so that a prefix can go in front: "slow/500/" and "/search.php"
    // give "slow/500/search.php".
    Serve(prefix + request.path.substr(1), request, response, shape);
}

void TSampleSite::ServeSearchPage(const httplib::Request& request, httplib::Response& response,
                                  const TPageShape& shape) {
    std::uint64_t changes = 0;
    QDateTime changed;
    {
        // Read before the offers are. If an offer changes in between, the page is newer than its
        // Last-Modified and is merely sent again later; read afterwards, an old page could carry
        // the new time and be confirmed as current.
        std::lock_guard lock(FMutex);
        changes = FChanges;
        changed = FChanged;
    }
    // The client sends the query as code page 936 bytes.
    const std::string query = Cp936::ToUnicode(request.get_param_value("q")).toStdString();
    // Links use the host name the client sent, so they lead back by the same way it came.
    const std::string root = "http://" + request.get_header_value("Host") + "/";
    const auto build = [&] {
        std::vector<TSampleListing> hits = FListings.Matching(query);
        // Matches are repeated in turn up to the count asked for: 3 hits and a count of 5 give
        // offers 0, 1, 2, 0, 1. A query without hits still gives an empty list.
        if (shape.ListingCount > 0 && !hits.empty()) {
            std::vector<TSampleListing> repeated;
            repeated.reserve(shape.ListingCount);
            for (size_t i = 0; i < shape.ListingCount; ++i)
                repeated.push_back(hits[i % hits.size()]);
            hits = std::move(repeated);
        }
        auto page = std::make_shared<TBuiltPage>();
        page->Body = TSampleListings::SearchPage(root, query, hits, shape.WithUpdateTime);
        page->ETag = fingerprint(page->Body);
        // The finished page is shared as const, so several requests can send it at once, and
        // clearing the kept pages does not take it from a request still using it.
        return std::shared_ptr<const TBuiltPage>(std::move(page));
    };
    std::shared_ptr<const TBuiltPage> page;
    if (shape.ListingCount == 0) {
        page = build();
    } else {
        // Pages of thousands of listings are built once and kept, so a
        // benchmark times the program, not the site building its page.
        const std::string key = root + '\n' + query + '\n' + std::to_string(shape.ListingCount) +
                                (shape.WithUpdateTime ? "" : "\nnoupdate");
        {
            std::lock_guard lock(FMutex);
            if (auto kept = FManyPages.find(key); kept != FManyPages.end()) page = kept->second;
        }
        if (!page) {
            // Built without holding FMutex, so other requests are not held up. Two requests may
            // then build the same page; emplace keeps the one stored first.
            page = build();
            // Kept only if no offer came or went while it was built: it may
            // show them as they were, and the pages kept were dropped since.
            std::lock_guard lock(FMutex);
            if (FChanges == changes) FManyPages.emplace(key, page);
        }
    }
    // Both headers are set before the validators are checked, so a 304 carries them as well.
    response.set_header("ETag", page->ETag);
    response.set_header("Last-Modified", FormatHttpDate(changed).toStdString());
    if (stillValid(request, page->ETag, changed)) {
        response.status = 304;
        return;
    }
    response.set_content(page->Body, kHtml);
}

// The prefix must end in a slash: "cut" in front of "search.php" would make "cutsearch.php", which
// is no page.
void TSampleSite::SetFaultPrefix(const std::string& prefix) {
    std::lock_guard lock(FMutex);
    FFaultPrefix = prefix;
}

// Faults nest: the inner path is served first and the outer segment then alters the finished
// response. Shape goes the other way, set by outer segments and read when the search page is
// reached, as in "many/500/noupdate/search.php".
void TSampleSite::Serve(std::string path, const httplib::Request& request,
                        httplib::Response& response, TPageShape& shape) {
    const auto [head, rest] = firstSegment(path);
    const auto query = [&] {
        // Taken from the raw target, not from decoded parameters, so a redirect repeats the
        // client's percent-encoded bytes unchanged.
        const size_t mark = request.target.find('?');
        return mark == std::string::npos ? std::string() : request.target.substr(mark);
    };

    if (head == "moved") {
        response.set_redirect("/" + rest + query());
    } else if (head == "chain") {
        const auto [count, tail] = firstSegment(rest);
        // "chain/3/search.php" leads to chain/2, chain/1 and then the page, three redirects in
        // all. A count that is zero or no number serves the page at once.
        const int left = std::atoi(count.c_str());
        if (left <= 0)
            Serve(tail, request, response, shape);
        else
            response.set_redirect(
                "/" + (left > 1 ? "chain/" + std::to_string(left - 1) + "/" : std::string()) +
                tail + query());
    } else if (head == "empty") {
        response.set_content(std::string(), kHtml);
    } else if (head == "big") {
        const auto [megabytes, tail] = firstSegment(rest);
        Serve(tail, request, response, shape);
        // The shift turns megabytes into bytes, so 2 gives 2097152. The 7 below is the length of
        // the comment's opening and closing marks: a page of 5000 bytes gets 2092145 fill
        // characters. A page that is already as large is left alone.
        const size_t size = static_cast<size_t>(std::atoi(megabytes.c_str())) << 20;
        std::string& body = response.body;
        if (body.size() < size) body += "<!--" + std::string(size - body.size() - 7, 'x') + "-->";
    } else if (head == "badutf8") {
        Serve(rest, request, response, shape);
        // Stray continuation bytes, bytes that never occur in UTF-8, and a cut-off sequence.
        std::string& body = response.body;
        // The mark searched for is 7 characters long and 3 bytes go in behind it, so going on at
        // 12 passes the inserted bytes and does not find the same attribute again.
        for (size_t at = body.find("title=\""); at != std::string::npos;
             at = body.find("title=\"", at + 12))
            body.insert(at + 7, "\x80\xFF\xC0");
        // E6 opens a sequence of three bytes, and the body ends after the second.
        body += "\xE6\xBD";
    } else if (head == "type") {
        const auto [type, tail] = firstSegment(rest);
        Serve(tail, request, response, shape);
        std::string mime = type;
        // A slash would end the segment, so the path writes text/plain as "text_plain".
        std::replace(mime.begin(), mime.end(), '_', '/');
        // set_header adds to the headers instead of replacing, so the type set by the inner page
        // has to go first.
        response.headers.erase("Content-Type");
        response.set_header("Content-Type", mime);
    } else if (head == "many") {
        const auto [count, tail] = firstSegment(rest);
        // A count of 0 is the same as none: the matches are shown once each and the page is not
        // kept.
        shape.ListingCount = static_cast<size_t>(std::atol(count.c_str()));
        Serve(tail, request, response, shape);
    } else if (head == "noupdate") {
        shape.WithUpdateTime = false;
        Serve(rest, request, response, shape);
    } else if (head == "loop") {
        // Points back at its own address with the query unchanged, so a client that follows it
        // gets the same answer each time.
        response.set_redirect("/loop/" + rest + query());
    } else if (head == "status") {
        const auto [code, tail] = firstSegment(rest);
        // Whatever follows the code in the path is ignored; no inner page is served.
        response.status = std::atoi(code.c_str());
        response.set_content(errorPage(response.status), kHtml);
    } else if (head == "limit" || head == "unavailable") {
        // "limit/30" answers 429 and "unavailable/30" answers 503, each with a Retry-After of 30.
        // Going through a number turns text that is none into 0.
        refuse(response, head == "limit" ? 429 : 503,
               std::to_string(std::atoi(firstSegment(rest).first.c_str())));
    } else if (head == "limitdate") {
        // The same refusal as "limit", but with the time to come back written as a date.
        const QDateTime when =
            QDateTime::currentDateTimeUtc().addSecs(std::atoi(firstSegment(rest).first.c_str()));
        refuse(response, 429, FormatHttpDate(when).toStdString());
    } else if (head == "slow") {
        const auto [ms, tail] = firstSegment(rest);
        if (Pause(std::chrono::milliseconds(std::atoi(ms.c_str())), false))
            Serve(tail, request, response, shape);
    } else if (head == "hold") {
        if (Pause({}, true)) Serve(rest, request, response, shape);
    } else if (head == "cut") {
        Serve(rest, request, response, shape);
        // The provider runs after this function has returned, so the lambda must share ownership
        // of the text. The same holds for the chunked and trickled answers below.
        auto body = std::make_shared<std::string>(std::move(response.body));
        response.body.clear();
        response.set_content_provider(body->size(), kHtml,
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                          // The full length is announced but only half is written.
                                          // With 1000 bytes the first call sends 500, and the
                                          // second, at offset 500, returns false, which ends the
                                          // connection short.
                                          if (offset >= body->size() / 2)
                                              return false;  // drop the line
                                          sink.write(body->data(), body->size() / 2);
                                          return true;
                                      });
    } else if (head == "chunked") {
        Serve(rest, request, response, shape);
        auto body = std::make_shared<std::string>(std::move(response.body));
        response.body.clear();
        response.set_chunked_content_provider(
            kHtml, [body](size_t offset, httplib::DataSink& sink) {
                // No length is announced here. A body of 100000 bytes goes out as 65536 and then
                // 34464, after which done closes the stream; an empty body is done at the first
                // call.
                const size_t piece = std::min<size_t>(body->size() - offset, 64 * 1024);
                if (piece > 0) sink.write(body->data() + offset, piece);
                if (offset + piece >= body->size()) sink.done();
                return true;
            });
    } else if (head == "trickle") {
        const auto [ms, tail] = firstSegment(rest);
        Serve(tail, request, response, shape);
        auto body = std::make_shared<std::string>(std::move(response.body));
        response.body.clear();
        const std::chrono::milliseconds pause(std::atoi(ms.c_str()));
        response.set_content_provider(
            body->size(), kHtml,
            [this, body, pause](size_t offset, size_t, httplib::DataSink& sink) {
                // One byte follows each pause, so 1000 bytes at 10 ms take at least 10 seconds.
                // Stop cuts the pause short, and returning false then drops the connection.
                if (!Pause(pause, false)) return false;
                sink.write(body->data() + offset, 1);
                return true;
            });
    } else if (path == "search.php") {
        // Reached with the faults around it already taken off the path; the query is still read
        // from the request itself.
        ServeSearchPage(request, response, shape);
    } else if (const auto listing = head == "ticket" && rest.size() > 5 && rest.ends_with(".html")
                                        ? FListings.Find(rest.substr(0, rest.size() - 5))
                                        : std::nullopt) {
        // "ticket/2008.html" looks up offer 2008. The size check rules out an empty id, and an id
        // without an offer falls through to the 404 below.
        response.set_content(TSampleListings::ListingPage(*listing), kHtml);
    } else if (path.empty() || path == "index.html") {
        response.set_content(TSampleListings::HomePage(), kHtml);
    } else if (path == "news.html") {
        response.set_content(TSampleListings::NewsPage(), kHtml);
    } else if (path == "adlist.xml") {
        response.set_content(adList("http://" + request.get_header_value("Host") + "/"),
                             "text/xml");
    } else {
        response.status = 404;
        response.set_content(errorPage(404), kHtml);
    }
}
