#include "SampleSite.h"

#include "Cp936.h"

#include <httplib.h>

#include <QFile>

#include <algorithm>
#include <chrono>

namespace {

constexpr char kHtml[] = "text/html; charset=utf-8";

// Splits "first/rest" into its first segment and the rest.
std::pair<std::string, std::string> firstSegment(const std::string& path) {
    const size_t slash = path.find('/');
    if (slash == std::string::npos) return {path, std::string()};
    return {path.substr(0, slash), path.substr(slash + 1)};
}

std::string errorPage(int status) {
    const std::string code = std::to_string(status);
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + code +
           "</title></head><body><h1>HTTP " + code + "</h1></body></html>\n";
}

// The bundled ad list, GB2312 bytes as stored, with its links pointing at siteRoot.
std::string adList(const std::string& siteRoot) {
    QFile file(QStringLiteral(":/sample-site/adlist.xml"));
    if (!file.open(QIODevice::ReadOnly)) return std::string();
    return file.readAll().replace("{root}", QByteArray::fromStdString(siteRoot)).toStdString();
}

}  // namespace

TSampleSite::TSampleSite() = default;

TSampleSite::~TSampleSite() { Stop(); }

int TSampleSite::Start(const std::string& host, int port) {
    FServer = std::make_unique<httplib::Server>();
    FServer->Get(".*", [this](const httplib::Request& q, httplib::Response& r) { Handle(q, r); });
    FServer->set_error_handler([](const httplib::Request&, httplib::Response& r) {
        if (r.body.empty()) r.set_content(errorPage(r.status), kHtml);
    });
    // The library's default on Linux is SO_REUSEPORT alone, with which a second
    // site binds a port the first one holds and the two share its connections.
    // SO_REUSEADDR alone still allows a quick restart and refuses a held port.
    FServer->set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof(yes));
    });
    const int bound = port == 0 ? FServer->bind_to_any_port(host) : (FServer->bind_to_port(host, port) ? port : -1);
    if (bound < 0) return -1;
    FRoot = "http://" + host + ":" + std::to_string(bound) + "/";
    FLoopEnded = false;
    FThread = std::thread([this] {
        FServer->listen_after_bind();
        FLoopEnded = true;
    });
    // Until the loop runs, stop() would not reach it: wait for it to start.
    while (!FServer->is_running() && !FLoopEnded) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return bound;
}

void TSampleSite::Stop() {
    {
        std::lock_guard lock(FMutex);
        FStopping = true;
        FWake.notify_all();
    }
    if (FServer) FServer->stop();
    if (FThread.joinable()) FThread.join();
    if (FAdder.joinable()) FAdder.join();
}

TSampleListing TSampleSite::AddListing(TSampleListing listing) {
    {
        std::lock_guard lock(FMutex);
        const TSampleListing made = TSampleListings::NewListing(FAdded++, QDateTime::currentDateTime());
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
        orMade(listing.Title, TSampleListings::TitleOf(listing, std::string(), 1));
        FManyPages.clear();  // built pages list the offers as they were
    }
    FListings.Add(listing);
    return listing;
}

bool TSampleSite::RemoveListing(const std::string& id) {
    const bool removed = FListings.Remove(id);
    std::lock_guard lock(FMutex);
    FManyPages.clear();
    return removed;
}

void TSampleSite::AddListingEvery(int seconds) {
    if (seconds <= 0 || FAdder.joinable()) return;
    FAdder = std::thread([this, seconds] {
        while (Pause(seconds * 1000, false)) AddListing();
    });
}

void TSampleSite::Wait() {
    if (FThread.joinable()) FThread.join();
}

std::string TSampleSite::Root() const { return FRoot; }

std::vector<TSampleSite::TRequestSeen> TSampleSite::Requests() const {
    std::lock_guard lock(FMutex);
    return FRequests;
}

void TSampleSite::Release() {
    std::lock_guard lock(FMutex);
    ++FReleases;
    FWake.notify_all();
}

bool TSampleSite::Pause(int ms, bool untilReleased) {
    std::unique_lock lock(FMutex);
    if (untilReleased) {
        const unsigned seen = FReleases;
        FWake.wait(lock, [&] { return FStopping || FReleases != seen; });
    } else {
        FWake.wait_for(lock, std::chrono::milliseconds(ms), [&] { return FStopping; });
    }
    return !FStopping;
}

void TSampleSite::Handle(const httplib::Request& request, httplib::Response& response) {
    const TRequestSeen seen{request.method, request.target, request.version,
                            request.get_header_value("Accept"), request.get_header_value("User-Agent")};
    {
        std::lock_guard lock(FMutex);
        FRequests.push_back(seen);
    }
    if (OnRequest) OnRequest(seen);
    if (request.path == "/release") {  // lets a test in another process end a /hold/
        Release();
        response.status = 204;
        return;
    }
    if (request.path == "/add") {
        TSampleListing listing;
        const std::pair<const char*, std::string*> fields[] = {
            {"id", &listing.Id},          {"train", &listing.Train},   {"from", &listing.From},
            {"to", &listing.To},          {"carriage", &listing.Carriage}, {"depart", &listing.Depart},
            {"updated", &listing.Updated}, {"title", &listing.Title}};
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
        prefix.swap(FFaultPrefix);  // one search only: redirects and later searches go clean
    }
    TPageShape shape;
    Serve(prefix + request.path.substr(1), request, response, shape);
}

void TSampleSite::SetFaultPrefix(const std::string& prefix) {
    std::lock_guard lock(FMutex);
    FFaultPrefix = prefix;
}

void TSampleSite::Serve(std::string path, const httplib::Request& request, httplib::Response& response,
                        TPageShape& shape) {
    const auto [head, rest] = firstSegment(path);
    const auto query = [&] {
        const size_t mark = request.target.find('?');
        return mark == std::string::npos ? std::string() : request.target.substr(mark);
    };

    if (head == "moved") {
        response.set_redirect("/" + rest + query());
    } else if (head == "chain") {
        const auto [count, tail] = firstSegment(rest);
        const int left = std::atoi(count.c_str());
        if (left <= 0) Serve(tail, request, response, shape);
        else response.set_redirect("/" + (left > 1 ? "chain/" + std::to_string(left - 1) + "/" : std::string()) + tail + query());
    } else if (head == "empty") {
        response.set_content(std::string(), kHtml);
    } else if (head == "big") {
        const auto [megabytes, tail] = firstSegment(rest);
        Serve(tail, request, response, shape);
        const size_t size = static_cast<size_t>(std::atoi(megabytes.c_str())) << 20;
        std::string& body = response.body;
        if (body.size() < size) body += "<!--" + std::string(size - body.size() - 7, 'x') + "-->";
    } else if (head == "badutf8") {
        Serve(rest, request, response, shape);
        // Stray continuation bytes, bytes that never occur in UTF-8, and a cut-off sequence.
        std::string& body = response.body;
        for (size_t at = body.find("title=\""); at != std::string::npos; at = body.find("title=\"", at + 12))
            body.insert(at + 7, "\x80\xFF\xC0");
        body += "\xE6\xBD";
    } else if (head == "type") {
        const auto [type, tail] = firstSegment(rest);
        Serve(tail, request, response, shape);
        std::string mime = type;
        std::replace(mime.begin(), mime.end(), '_', '/');
        response.headers.erase("Content-Type");
        response.set_header("Content-Type", mime);
    } else if (head == "many") {
        const auto [count, tail] = firstSegment(rest);
        shape.ListingCount = static_cast<size_t>(std::atol(count.c_str()));
        Serve(tail, request, response, shape);
    } else if (head == "noupdate") {
        shape.WithUpdateTime = false;
        Serve(rest, request, response, shape);
    } else if (head == "loop") {
        response.set_redirect("/loop/" + rest + query());
    } else if (head == "status") {
        const auto [code, tail] = firstSegment(rest);
        response.status = std::atoi(code.c_str());
        response.set_content(errorPage(response.status), kHtml);
    } else if (head == "slow") {
        const auto [ms, tail] = firstSegment(rest);
        if (Pause(std::atoi(ms.c_str()), false)) Serve(tail, request, response, shape);
    } else if (head == "hold") {
        if (Pause(-1, true)) Serve(rest, request, response, shape);
    } else if (head == "cut") {
        Serve(rest, request, response, shape);
        auto body = std::make_shared<std::string>(std::move(response.body));
        response.body.clear();
        response.set_content_provider(body->size(), kHtml,
                                      [body](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (offset >= body->size() / 2) return false;  // drop the line
                                          sink.write(body->data(), body->size() / 2);
                                          return true;
                                      });
    } else if (head == "chunked") {
        Serve(rest, request, response, shape);
        auto body = std::make_shared<std::string>(std::move(response.body));
        response.body.clear();
        response.set_chunked_content_provider(kHtml, [body](size_t offset, httplib::DataSink& sink) {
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
        const int pause = std::atoi(ms.c_str());
        response.set_content_provider(body->size(), kHtml,
                                      [this, body, pause](size_t offset, size_t, httplib::DataSink& sink) {
                                          if (!Pause(pause, false)) return false;
                                          sink.write(body->data() + offset, 1);
                                          return true;
                                      });
    } else if (path == "search.php") {
        // The client sends the query as code page 936 bytes.
        const std::string query = Cp936::ToUnicode(request.get_param_value("q")).toStdString();
        const std::string root = "http://" + request.get_header_value("Host") + "/";
        std::vector<TSampleListing> hits = FListings.Matching(query);
        if (shape.ListingCount == 0) {
            response.set_content(TSampleListings::SearchPage(root, query, hits, shape.WithUpdateTime), kHtml);
            return;
        }
        // Pages of thousands of listings are built once and kept, so a
        // benchmark times the program, not the site building its page.
        const std::string key = root + '\n' + query + '\n' + std::to_string(shape.ListingCount) +
                                (shape.WithUpdateTime ? "" : "\nnoupdate");
        std::shared_ptr<const std::string> page;
        {
            std::lock_guard lock(FMutex);
            if (auto kept = FManyPages.find(key); kept != FManyPages.end()) page = kept->second;
        }
        if (!page) {
            std::vector<TSampleListing> repeated;
            repeated.reserve(shape.ListingCount);
            for (size_t i = 0; i < shape.ListingCount && !hits.empty(); ++i) repeated.push_back(hits[i % hits.size()]);
            page = std::make_shared<const std::string>(
                TSampleListings::SearchPage(root, query, hits.empty() ? hits : repeated, shape.WithUpdateTime));
            std::lock_guard lock(FMutex);
            FManyPages.emplace(key, page);
        }
        response.set_content(*page, kHtml);
    } else if (const auto listing = head == "ticket" && rest.size() > 5 && rest.ends_with(".html")
                                        ? FListings.Find(rest.substr(0, rest.size() - 5))
                                        : std::nullopt) {
        response.set_content(TSampleListings::ListingPage(*listing), kHtml);
    } else if (path.empty() || path == "index.html") {
        response.set_content(TSampleListings::HomePage(), kHtml);
    } else if (path == "news.html") {
        response.set_content(TSampleListings::NewsPage(), kHtml);
    } else if (path == "adlist.xml") {
        response.set_content(adList("http://" + request.get_header_value("Host") + "/"), "text/xml");
    } else {
        response.status = 404;
        response.set_content(errorPage(404), kHtml);
    }
}
