// The fetch on its own, against the sample site, measured from the inside:
//   bench_fetch refresh URL RUNS
//       refreshes a search page that has not changed RUNS times each way and
//       prints "plain_bytes=.. plain_ms=.. plain_rows=.. conditional_bytes=..
//       conditional_ms=.. conditional_status=..": the median bytes read from
//       the connection and time per refresh, unconditional (fetch, decode and
//       extract the rows, as a refresh does without validators) and
//       conditional (the page's ETag sent back; a 304 is all there is to do).
//   bench_fetch peak URL
//       fetches URL (a page far over the cap) as a search does, on a worker
//       thread of its own with the search's options, and prints
//       "rss_before_kb=.. peak_kb=.. failure=..": the resident memory before
//       and the process's peak.
//   bench_fetch adlist URL
//       asks the ad list provider for URL on the main thread, as the window
//       does, and prints "max_stall_ms=.. rss_before_kb=.. peak_kb=.. doc=..":
//       the longest gap a 1 ms timer saw on that thread until the answer came.
#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "BenchFiles.h"
#include "Common/CommUnits/ZarnAdProvider.h"
#include "platform/HttpGet.h"
#include "search/SearchRequest.h"
#include "search/TicketPage.h"
#include "search/Utf8Page.h"

namespace {

// Bytes this process has read through read(2) and its kin, sockets included.
long long bytesRead() {
    std::ifstream io("/proc/self/io");
    std::string key;
    long long value = 0;
    while (io >> key >> value)
        if (key == "rchar:") return value;
    return -1;
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

struct TRefresh {
    long long Bytes = 0;
    double Ms = 0;
    int Status = 0;
    int Rows = 0;
};

TRefresh refresh(const QUrl& url, const THttpGetOptions& options) {
    TRefresh done;
    // Reading /proc/self/io counts too: what the first reading read is taken off.
    const long long before = bytesRead();
    const long long ownReading = bytesRead() - before;
    const long long start = bytesRead();
    const double began = MonotonicSeconds();
    THttpGetResult result = HttpGet(url, options);
    if (result.Ok() && !result.NotModified) {
        const std::string text = DecodeUtf8Page(
            std::string_view(result.Body.constData(), static_cast<size_t>(result.Body.size())));
        ExtractTicketRows(text, [&](TTicketRow&&) {
            ++done.Rows;
            return true;
        });
    }
    done.Ms = (MonotonicSeconds() - began) * 1000;
    done.Bytes = bytesRead() - start - ownReading;
    done.Status = result.HttpStatus;
    return done;
}

int refreshes(const QUrl& url, int runs) {
    const THttpGetOptions plain = SearchHttpOptions();
    const THttpGetResult first = HttpGet(url, plain);
    if (!first.Ok() || first.ETag.isEmpty()) return 1;
    THttpGetOptions conditional = plain;
    conditional.IfNoneMatch = first.ETag;
    std::vector<long long> plainBytes, conditionalBytes;
    std::vector<double> plainMs, conditionalMs;
    TRefresh p, c;
    for (int i = 0; i < runs; ++i) {
        p = refresh(url, plain);
        c = refresh(url, conditional);
        plainBytes.push_back(p.Bytes);
        plainMs.push_back(p.Ms);
        conditionalBytes.push_back(c.Bytes);
        conditionalMs.push_back(c.Ms);
    }
    std::printf(
        "plain_bytes=%lld plain_ms=%.3f plain_rows=%d conditional_bytes=%lld conditional_ms=%.3f "
        "conditional_status=%d\n",
        median(plainBytes), median(plainMs), p.Rows, median(conditionalBytes),
        median(conditionalMs), c.Status);
    return 0;
}

int peak(const QUrl& url) {
    const long before = StatusKb("VmRSS:");
    THttpGetResult result;
    std::thread worker([&] { result = HttpGet(url, SearchHttpOptions()); });
    worker.join();
    std::printf("rss_before_kb=%ld peak_kb=%ld failure=%d\n", before, StatusKb("VmHWM:"),
                int(result.Failure));
    return 0;
}

int adList(QCoreApplication& app, const std::string& url) {
    const long before = StatusKb("VmRSS:");
    TZarnAdProvider provider{std::string()};
    double lastTick = MonotonicSeconds(), maxStall = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &app, [&] {
        const double now = MonotonicSeconds();
        maxStall = std::max(maxStall, now - lastTick);
        lastTick = now;
    });
    bool doc = false;
    provider.OnResponse = [&](QObject*, const std::string&, const TXmlDocument* document) {
        doc = document != nullptr;
        // The answer's own turn of the loop counts too.
        QTimer::singleShot(10, &app, &QCoreApplication::quit);
    };
    probe.start(1);
    lastTick = MonotonicSeconds();
    provider.Request(url, "get");
    QTimer::singleShot(120000, &app, &QCoreApplication::quit);
    app.exec();
    std::printf("max_stall_ms=%.2f rss_before_kb=%ld peak_kb=%ld doc=%d\n", maxStall * 1000, before,
                StatusKb("VmHWM:"), int(doc));
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const std::string mode = argc > 2 ? argv[1] : "";
    const QUrl url(QString::fromLocal8Bit(argc > 2 ? argv[2] : ""));
    if (mode == "refresh" && argc > 3) return refreshes(url, std::atoi(argv[3]));
    if (mode == "peak") return peak(url);
    if (mode == "adlist") return adList(app, argv[2]);
    std::fprintf(stderr, "usage: bench_fetch refresh URL RUNS | peak URL | adlist URL\n");
    return 2;
}
