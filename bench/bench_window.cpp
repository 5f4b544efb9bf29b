// The real window, offscreen, measured from the inside:
//   bench_window startup
//       prints "paint=<monotonic s> rss_idle_kb=<kB>": the time of the window's
//       first paint (the caller took the time it started the process) and the
//       resident memory once the window has been idle for a second.
//   bench_window remembering-startup
//       the same for the window as the program runs it, remembering in the
//       XDG folders it is given (see fill-store): the first paint, then the
//       moment every watch shows its rows from the store.
//   bench_window fill-store
//       writes, into the XDG folders it is given, settings with 20 watches
//       and a store holding 1,000 listings for each.
//   bench_window search ROOT N
//       takes ROOT + "many/N/"'s search page for "T" once, serves it from
//       memory on loopback (in one write, so the site's own cost is not
//       measured), points the window at it, types "T", presses Enter and prints
//       "enter_to_last_row_ms=.. request_ms=.. read_ms=.. decoded_ms=..
//       extracted_ms=.. first_row_in_ms=.. first_row_ms=.. all_rows_in_ms=..
//       max_stall_ms=.. rows=.. list_paint_ms=.. page_bytes=..
//       rss_idle_kb=.. rss_rows_kb=.. anon_growth_kb=.. heap_growth_kb=..
//       rows_heap_kb=..": from Enter to the end of the first paint of the list
//       holding all N rows, and to each phase on the way (the worker sending
//       the request, having read, decoded and extracted the page; the first row
//       in the list and painted, all rows in); the longest gap a 1 ms timer saw
//       meanwhile; list_paint_ms, one full repaint of the filled list (the
//       floor's last step); memory once the rows are in against
//       the idle window (anonymous resident memory, the allocator's heap in
//       use) and the rows' own heap, counted from the rows.
//   bench_window floor ROOT N
//       the floor of the same page served the same way, in a process of its
//       own: "floor_read_ms=.. floor_decode_ms=.. floor_extract_ms=..
//       curl_read_ms=.. page_bytes=..": read as curl reads it (one buffer
//       sized from the length, kept from run to run, reads as large as what
//       is left), decoded and extracted (the cells made) by the program's own
//       routines, each the median of warm runs; and curl's own time for the
//       read, to check the first.
//   bench_window search-real-sized ROOT N, bench_window floor-real-sized ROOT N
//       the same on the page as a real site writes it, about 500 bytes a
//       listing (the sample site's with markup between the listings).
//   bench_window filter ROOT N
//       the same search, then Ctrl+F and a run of keystrokes in the filter
//       box (words typed letter by letter, Chinese as an input method commits
//       it, then erased): prints "first_key_ms=.. median_key_ms=.. worst_key_ms=..
//       sorted_median_key_ms=.. sorted_worst_key_ms=.. search_box_median_key_ms=..
//       search_box_worst_key_ms=.. keys=.. rows=..": each keystroke from its
//       event to the end of the window's repaint, in the site's order and again
//       sorted by departure date; the first keystroke of the run (which folds
//       every row once) on its own; and, as the baseline, the same keystrokes
//       in the search box, which filter nothing.
//   bench_window narrowed ROOT N
//       the same search and filter bar; in one run, keystrokes of words alone
//       ("t25 硬卧 12-2") and of words with one to leave out ("t25 -硬座 12-2")
//       with two train types and a departure-date window set, turn about three
//       times, after a pass that folds every row: prints "words_median_key_ms=..
//       words_worst_key_ms=.. narrowed_median_key_ms=.. narrowed_worst_key_ms=..
//       keys=.. rows=..".
//   bench_window watches ROOT N
//       twenty searches of N listings each made watches, then one round of
//       the watch list (its clock moved on slot by slot): prints
//       "watches=.. rows=.. rss_watches_kb=.. anon_watches_kb=.. round_ms=..
//       round_max_stall_ms=.. round_new_connections=..": resident and anonymous
//       memory the twenty lists added to the idle window, the round's time, the
//       longest gap a 1 ms timer saw during it, and the TCP connections the
//       site took during it (as its /stats counts them).
#include <malloc.h>

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTest>
#include <QTimer>
#include <QTreeView>
#include <algorithm>
#include <atomic>
#include <memory>
#include <unordered_set>
#include <vector>

#include "BenchFiles.h"
#include "Common/CommUnits/ZarnHint.h"
#include "MemoryPageServer.h"
#include "app/PelmoMain.h"
#include "app/TicketFilterBar.h"
#include "search/SearchThread.h"
#include "search/TicketPage.h"
#include "search/Utf8Page.h"
#include "tests/PaintWatch.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/WatchList.h"
#include "watch/WatchNarrowing.h"

namespace {

long residentKb(const std::string& field = "VmRSS:") {
    return StatusKb(field);
}

// What the program's allocations hold, as against what the process keeps.
long heapInUseKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

void settle(int ms) {
    QTest::qWait(ms);
}

// A window pointed at ROOT + "many/N/", shown and left to settle; its ads
// from adList, ROOT's own by default.
std::unique_ptr<TForm_Tickets> windowOnManyListings(const std::string& root, int count,
                                                    std::string adList = {}) {
    if (adList.empty()) adList = root + "adlist.xml";
    auto form = std::make_unique<TForm_Tickets>(
        nullptr, root + "many/" + std::to_string(count) + "/", adList);
    form->show();
    settle(1000);
    return form;
}

int startup() {
    double firstPaint = 0;
    auto form = std::make_unique<TForm_Tickets>();
    TPaintWatch watch(form.get(), [&] {
        if (firstPaint == 0) firstPaint = MonotonicSeconds();
    });
    form->show();
    if (!QTest::qWaitFor([&] { return firstPaint != 0; }, 10000)) return 1;
    settle(1000);
    std::printf("paint=%.6f rss_idle_kb=%ld\n", firstPaint, residentKb());
    return 0;
}

// The window as the program runs it, remembering in the XDG folders given.
int rememberingStartup() {
    QCoreApplication::setApplicationName(QStringLiteral("PelmoSearch"));
    double firstPaint = 0;
    TOfferStore store;
    TPelmoConfig config;
    auto form = std::make_unique<TForm_Tickets>(nullptr, "http://127.0.0.1:1/",
                                                "http://127.0.0.1:1/adlist.xml");
    form->Remember(config, &store);
    TPaintWatch watch(form.get(), [&] {
        if (firstPaint == 0) firstPaint = MonotonicSeconds();
    });
    form->show();
    if (!QTest::qWaitFor([&] { return firstPaint != 0; }, 10000)) return 1;
    // The watches' rows come from the store once it answers.
    const bool loaded = QTest::qWaitFor(
        [&] {
            for (int i = 0; i < form->Watches()->Count(); ++i)
                if (form->Watches()->At(i)->Rows()->rowCount() == 0) return false;
            return true;
        },
        30000);
    std::printf("paint=%.6f loaded=%.6f watches=%d\n", firstPaint,
                loaded ? MonotonicSeconds() : 0.0, form->Watches()->Count());
    return 0;
}

int fillStore() {
    QCoreApplication::setApplicationName(QStringLiteral("PelmoSearch"));
    TOfferStore store;
    TPelmoConfig config;
    QSettings& settings = config.Settings();
    settings.beginWriteArray(QStringLiteral("Watches"), 20);
    for (int w = 0; w < 20; ++w) {
        const QString text = QStringLiteral("T%1").arg(w + 1);
        settings.setArrayIndex(w);
        settings.setValue(QStringLiteral("Text"), text);
        std::vector<TTicketListing> page;
        for (int i = 0; i < 1000; ++i) {
            TTicketListing listing;
            listing.Cells = {
                QStringLiteral("转让12月%1日%2次北京至上海硬卧%3张")
                    .arg(i % 28 + 1)
                    .arg(text)
                    .arg(i % 3 + 1),
                text, QStringLiteral("硬卧"),
                QStringLiteral("2026-12-%1").arg(i % 28 + 1, 2, 10, QLatin1Char('0')),
                QStringLiteral("2026-12-10 12:%1").arg(i % 60, 2, 10, QLatin1Char('0'))};
            listing.Data.Url =
                "http://127.0.0.1:1/ticket/" + std::to_string(w * 1000 + i) + ".html";
            page.push_back(std::move(listing));
        }
        store.RecordRefresh(text, std::move(page), QDateTime::currentDateTimeUtc());
    }
    settings.endArray();
    settings.sync();
    return 0;  // the store finishes its writes as it goes
}

// When the worker passed each phase of the search under way, on the monotonic clock.
std::atomic<double> phaseAt[4];

void notePhase(TSearchPhase phase) {
    phaseAt[static_cast<int>(phase)] = MonotonicSeconds();
}

// A heap block of n bytes as glibc's malloc hands it out: 8 bytes of header,
// 16-byte steps, 32 bytes at least.
size_t mallocBlock(size_t n) {
    return std::max<size_t>(32, (n + 8 + 15) & ~size_t{15});
}

// What the rows of the list hold on the heap, counted from the rows
// themselves: the row array, every text block of the cells once (rows share
// the texts that repeat), and each address too long to stand inside its string.
long rowsHeapKb(const TTicketListModel& rows) {
    std::unordered_set<const void*> texts;
    size_t bytes = mallocBlock(static_cast<size_t>(rows.rowCount()) *
                               (sizeof(TTicketListing) + sizeof(void*)));
    for (int row = 0; row < rows.rowCount(); ++row) {
        const TTicketListing& listing = rows.Listing(row);
        for (const QString& cell : listing.Cells)
            if (cell.capacity() > 0 && texts.insert(cell.constData()).second)
                bytes += mallocBlock(16 + static_cast<size_t>(cell.capacity() + 1) * 2);
        if (listing.Data.Url.capacity() > 15) bytes += mallocBlock(listing.Data.Url.capacity() + 1);
    }
    return static_cast<long>(bytes / 1024);
}

// The least the machine needs for what a search does with the page: read by
// a reader that does what curl does, decoded and extracted (the cells made)
// by the program's own routines, each as the median of warm runs, in
// milliseconds; and curl's own time for the same read, to check the first.
struct TFloor {
    double Read = 0, Decode = 0, Extract = 0, Curl = 0;
};

// curl's total time to fetch url, the median of runs; 0 without curl.
double curlMs(const std::string& url, int runs) {
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        QProcess curl;
        curl.start(
            QStringLiteral("curl"),
            {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
             QStringLiteral("-w"), QStringLiteral("%{time_total}"), QString::fromStdString(url)});
        if (!curl.waitForFinished(30000) || curl.exitCode() != 0) return 0;
        times.push_back(curl.readAllStandardOutput().toDouble() * 1000);
    }
    return median(times);
}

TFloor floorOf(int port, const std::string& target, int count) {
    constexpr int kWarmUps = 2, kRuns = 9;
    std::vector<double> reads, decodes, extracts;
    TSizedBody body;
    for (int run = 0; run < kWarmUps + kRuns; ++run) {
        const double start = MonotonicSeconds();
        SizedSocketGet(port, target, body);
        const double read = MonotonicSeconds();
        std::string text = DecodeUtf8Page(body.View());
        const double decoded = MonotonicSeconds();
        std::vector<TTicketListing> rows;
        ExtractTicketRows(text, [&](TTicketRow&& row) {
            rows.push_back(ListingOf(std::move(row)));
            return true;
        });
        const double extracted = MonotonicSeconds();
        if (static_cast<int>(rows.size()) != count) std::exit(1);
        if (run < kWarmUps) continue;
        reads.push_back((read - start) * 1000);
        decodes.push_back((decoded - read) * 1000);
        extracts.push_back((extracted - decoded) * 1000);
    }
    return {median(reads), median(decodes), median(extracts),
            curlMs("http://127.0.0.1:" + std::to_string(port) + target, kRuns)};
}

// The page as a real site writes its listings, about 500 bytes each: the
// sample site's, with the markup such a site puts between them.
std::string realSized(const std::string& page, int count) {
    const std::string end = "</ul>\n";
    const size_t target = 500 * static_cast<size_t>(count);
    const size_t pad =
        page.size() < target ? (target - page.size()) / static_cast<size_t>(count) : 0;
    const std::string between = "<div class=\"offer-meta\" data-source=\"resale\">" +
                                std::string(pad > 60 ? pad - 60 : 0, ' ') + "</div>\n";
    std::string out;
    out.reserve(page.size() + static_cast<size_t>(count) * between.size());
    size_t from = 0;
    for (size_t at = page.find(end); at != std::string::npos; at = page.find(end, from)) {
        out.append(page, from, at + end.size() - from);
        out += between;
        from = at + end.size();
    }
    out.append(page, from);
    return out;
}

// SITE_ROOT's page of N listings for "T", served from memory; a window that
// searches it, and the floor beside it.
// The search page of N listings for "T" at SITE_ROOT, as the sample site
// writes it or real-sized; empty when the site gave none.
std::string manyPage(const std::string& siteRoot, const std::string& target, int count,
                     bool realSizedPage) {
    const int sitePort = std::atoi(siteRoot.substr(siteRoot.rfind(':') + 1).c_str());
    std::string page(BodyOf(PlainSocketGet(sitePort, target)));
    return page.empty() || !realSizedPage ? page : realSized(page, count);
}

std::string manyTarget(int count) {
    return "/many/" + std::to_string(count) + "/search.php?T=Ticket&Cat=sale&q=T";
}

// The floor of that page, served from memory, in a process of its own whose
// allocator keeps what is freed, so warm runs reuse warm memory: a fresh
// page of memory costs the first write to it far more than the work.
int floor(const std::string& siteRoot, int count, bool realSizedPage) {
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TRIM_THRESHOLD, 1024 * 1024 * 1024);
    const std::string target = manyTarget(count);
    const std::string page = manyPage(siteRoot, target, count, realSizedPage);
    if (page.empty()) return 1;
    TMemoryPageServer server(page);
    const TFloor floor = floorOf(server.Port(), target, count);
    std::printf(
        "floor_read_ms=%.2f floor_decode_ms=%.2f floor_extract_ms=%.2f curl_read_ms=%.2f "
        "page_bytes=%zu\n",
        floor.Read, floor.Decode, floor.Extract, floor.Curl, page.size());
    return 0;
}

int search(const std::string& siteRoot, int count, bool realSizedPage) {
    const std::string target = manyTarget(count);
    const std::string page = manyPage(siteRoot, target, count, realSizedPage);
    if (page.empty()) return 1;
    TMemoryPageServer server(page);
    SetSearchPhaseProbe(notePhase);

    std::unique_ptr<TForm_Tickets> form =
        windowOnManyListings(server.Root(), count, siteRoot + "adlist.xml");
    const long idleKb = residentKb();
    const long idleAnonKb = residentKb("RssAnon:");
    const long idleHeapKb = heapInUseKb();

    bool painting = false;
    double enter = 0, firstRowIn = 0, firstRow = 0, allRows = 0, lastRow = 0, lastTick = 0,
           maxStall = 0;
    const auto rowsIn = [&] { return form->ListView1->model()->rowCount(); };
    QObject::connect(form->ListView1->model(), &QAbstractItemModel::rowsInserted, form.get(), [&] {
        const double now = MonotonicSeconds();
        if (firstRowIn == 0) firstRowIn = now;
        if (rowsIn() >= count && allRows == 0) allRows = now;
    });
    // Rows are shown once a paint of the list holding them has ended, i.e.
    // when the event loop next runs after it.
    TPaintWatch watch(form->ListView1->viewport(), [&] {
        if (rowsIn() > 0 && firstRow == 0) {
            firstRow = -1;
            QTimer::singleShot(0, form.get(), [&] { firstRow = MonotonicSeconds(); });
        }
        if (painting || rowsIn() < count) return;
        painting = true;
        QTimer::singleShot(0, form.get(), [&] { lastRow = MonotonicSeconds(); });
    });
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const double now = MonotonicSeconds();
        if (lastRow == 0) maxStall = std::max(maxStall, now - lastTick);
        lastTick = now;
    });

    // The wait runs the real event loop: QTest::qWaitFor sleeps between its
    // rounds of events, which would delay every row handed to the window.
    QEventLoop loop;
    QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
        if (lastRow != 0 && form->Btn_Refresh->isEnabled()) loop.quit();
    });
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);

    QTest::keyClicks(form->Edit_Cc, QStringLiteral("T"));
    lastTick = enter = MonotonicSeconds();
    probe.start();
    QTest::keyClick(form->Edit_Cc, Qt::Key_Return);
    loop.exec();
    probe.stop();
    const bool shown = lastRow != 0;
    const bool done = form->Btn_Refresh->isEnabled();
    settle(500);
    if (!shown || !done || rowsIn() != count) return 1;
    const long rowsKb = residentKb();
    const long anonGrowthKb = residentKb("RssAnon:") - idleAnonKb;
    const long heapGrowthKb = heapInUseKb() - idleHeapKb;
    // What one full paint of the list costs: the floor's last step.
    std::vector<double> paints;
    for (int i = 0; i < 9; ++i) {
        const double start = MonotonicSeconds();
        form->ListView1->viewport()->repaint();
        paints.push_back((MonotonicSeconds() - start) * 1000);
    }
    const double paint = median(paints);
    const auto since = [&](double at) { return (at - enter) * 1000; };
    std::printf(
        "enter_to_last_row_ms=%.2f request_ms=%.2f read_ms=%.2f decoded_ms=%.2f "
        "extracted_ms=%.2f first_row_in_ms=%.2f first_row_ms=%.2f all_rows_in_ms=%.2f "
        "max_stall_ms=%.2f rows=%d list_paint_ms=%.2f page_bytes=%zu rss_idle_kb=%ld "
        "rss_rows_kb=%ld "
        "anon_growth_kb=%ld heap_growth_kb=%ld rows_heap_kb=%ld\n",
        since(lastRow), since(phaseAt[0]), since(phaseAt[1]), since(phaseAt[2]), since(phaseAt[3]),
        since(firstRowIn), since(firstRow), since(allRows), maxStall * 1000, rowsIn(), paint,
        page.size(), idleKb, rowsKb, anonGrowthKb, heapGrowthKb,
        rowsHeapKb(*form->HandSearch()->Rows()));
    return 0;
}

// A window pointed at ROOT + "many/N/" with every row of its search for "T" in.
std::unique_ptr<TForm_Tickets> filledWindow(const std::string& root, int count) {
    auto form = std::make_unique<TForm_Tickets>(
        nullptr, root + "many/" + std::to_string(count) + "/", root + "adlist.xml");
    form->show();
    QTest::keyClicks(form->Edit_Cc, QStringLiteral("T"));
    QTest::keyClick(form->Edit_Cc, Qt::Key_Return);
    if (!QTest::qWaitFor(
            [&] {
                return form->ListView1->model()->rowCount() >= count &&
                       form->Btn_Refresh->isEnabled();
            },
            60000))
        return nullptr;
    return form;
}

// One keystroke in a text box of the window, from its event to the end of the
// whole window's repaint (the list, the box and the status bar); in milliseconds.
double timedKeystroke(TForm_Tickets& form, QLineEdit* box, const QString& key) {
    const double start = MonotonicSeconds();
    if (key == QStringLiteral("\b")) {
        QTest::keyClick(box, Qt::Key_Backspace);
    } else if (key.front().unicode() >= 0x80) {  // as an input method commits it
        QInputMethodEvent commit;
        commit.setCommitString(key);
        QApplication::sendEvent(box, &commit);
    } else {
        QTest::keyClick(box, key.front().toLatin1());
    }
    QApplication::sendPostedEvents();
    form.repaint();
    return (MonotonicSeconds() - start) * 1000;
}

// Types the words into box and erases them again; the time of every keystroke.
std::vector<double> typeAndErase(TForm_Tickets& form, QLineEdit* box,
                                 const QString& words = QStringLiteral("t25 硬卧 12-2")) {
    QStringList keys;
    for (QChar ch : words) keys << QString(ch);
    const qsizetype typed = keys.size();
    for (qsizetype i = 0; i < typed; ++i) keys << QStringLiteral("\b");
    std::vector<double> times;
    for (const QString& key : keys) times.push_back(timedKeystroke(form, box, key));
    return times;
}

int filter(const std::string& root, int count) {
    std::unique_ptr<TForm_Tickets> form = filledWindow(root, count);
    if (!form || !QTest::qWaitForWindowActive(form.get())) return 1;
    settle(500);
    // The baseline: the same keystrokes in the search box, which filters nothing.
    form->Edit_Cc->clear();
    form->Edit_Cc->setFocus();
    std::vector<double> searchBox = typeAndErase(*form, form->Edit_Cc);
    searchBox.erase(searchBox.begin());

    QLineEdit* box = form->Panel_Filter->Edit_Filter;
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    if (!box->hasFocus()) return 1;
    settle(200);  // the bar is open and drawn: what follows is typing alone
    std::vector<double> unsorted = typeAndErase(*form, box);
    const double first = unsorted.front();
    unsorted.erase(unsorted.begin());
    if (form->ListView1->model()->rowCount() != count) return 1;  // erased: every row again
    form->ListView1->header()->setSortIndicatorShown(true);
    form->ListView1->header()->setSortIndicator(3, Qt::AscendingOrder);
    settle(200);
    const std::vector<double> sorted = typeAndErase(*form, box);
    const auto worst = [](const std::vector<double>& times) {
        return *std::max_element(times.begin(), times.end());
    };
    std::printf(
        "first_key_ms=%.2f median_key_ms=%.2f worst_key_ms=%.2f sorted_median_key_ms=%.2f "
        "sorted_worst_key_ms=%.2f search_box_median_key_ms=%.2f search_box_worst_key_ms=%.2f "
        "keys=%zu rows=%d\n",
        first, median(unsorted), worst(unsorted), median(sorted), worst(sorted), median(searchBox),
        worst(searchBox), sorted.size(), form->ListView1->model()->rowCount());
    return 0;
}

int narrowed(const std::string& root, int count) {
    std::unique_ptr<TForm_Tickets> form = filledWindow(root, count);
    if (!form || !QTest::qWaitForWindowActive(form.get())) return 1;
    settle(500);
    QLineEdit* box = form->Panel_Filter->Edit_Filter;
    QTest::keyClick(form.get(), Qt::Key_F, Qt::ControlModifier);
    if (!box->hasFocus()) return 1;
    settle(200);
    typeAndErase(*form, box);  // every row folded once, for both
    TTicketSearch* shown = form->ShownSearch();
    const QDate today = QDate::currentDate();
    std::vector<double> alone;
    std::vector<double> narrowedKeys;
    for (int turn = 0; turn < 3; ++turn) {
        shown->SetTrainTypes(TrainType::All);
        shown->SetDateWindow({});
        settle(100);
        const std::vector<double> words = typeAndErase(*form, box);
        alone.insert(alone.end(), words.begin(), words.end());
        shown->SetTrainTypes(TrainType::HighSpeed | TrainType::Regular);
        shown->SetDateWindow({today, today.addDays(30)});
        settle(100);
        const std::vector<double> more = typeAndErase(*form, box, QStringLiteral("t25 -硬座 12-2"));
        narrowedKeys.insert(narrowedKeys.end(), more.begin(), more.end());
    }
    const auto worst = [](const std::vector<double>& times) {
        return *std::max_element(times.begin(), times.end());
    };
    std::printf(
        "words_median_key_ms=%.2f words_worst_key_ms=%.2f narrowed_median_key_ms=%.2f "
        "narrowed_worst_key_ms=%.2f keys=%zu rows=%d\n",
        median(alone), worst(alone), median(narrowedKeys), worst(narrowedKeys), narrowedKeys.size(),
        count);
    return 0;
}

int watches(const std::string& root, int count) {
    std::unique_ptr<TForm_Tickets> form = windowOnManyListings(root, count);
    const long idleKb = residentKb();
    const long idleAnonKb = residentKb("RssAnon:");
    auto now = std::chrono::steady_clock::now();
    TWatchList& list = *form->Watches();
    list.SetClock([&] { return now; });
    const QStringList queries =
        QStringLiteral("T K G D Z 1 2 3 4 5 6 7 8 9 0 北京 上海 潍坊 济南 青岛").split(u' ');
    for (const QString& query : queries) {
        form->Edit_Cc->setText(query);
        form->Btn_RefreshClick();
        if (!QTest::qWaitFor([&] { return !form->HandSearch()->IsRunning(); }, 60000)) return 1;
        if (form->ListView1->model()->rowCount() != count) return 1;
        form->Chk_AutoRefresh->click();
    }
    if (list.Count() != queries.size()) return 1;
    settle(500);
    const long watchesKb = residentKb();
    const long watchesAnonKb = residentKb("RssAnon:");

    // The round under way began with the first watch alone: it is let end,
    // and the next one, of all twenty, is measured.
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(1);
    const auto refreshNext = [&] {
        now += *list.TimeToRefresh();
        list.RefreshDue();
        // The real event loop, as in search(): qWaitFor would sleep between rounds.
        QEventLoop loop;
        QObject::connect(&probe, &QTimer::timeout, &loop, [&] {
            bool running = false;
            for (int i = 0; i < list.Count(); ++i) running = running || list.At(i)->IsRunning();
            if (!running) loop.quit();
        });
        loop.exec();
    };
    double lastTick = MonotonicSeconds(), maxStall = 0;
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        const double at = MonotonicSeconds();
        maxStall = std::max(maxStall, at - lastTick);
        lastTick = at;
    });
    // The connections the site has taken, asked for on a connection of its
    // own, which the site does not count.
    const int sitePort = std::atoi(root.substr(root.rfind(':') + 1).c_str());
    const auto siteConnections = [&] {
        const std::string stats(BodyOf(PlainSocketGet(sitePort, "/stats")));
        const size_t at = stats.find("connections=");
        return at == std::string::npos ? -1 : std::atoi(stats.c_str() + at + 12);
    };
    probe.start();
    refreshNext();
    const int connectionsBefore = siteConnections();
    maxStall = 0;
    const double start = lastTick = MonotonicSeconds();
    for (int i = 0; i < list.Count(); ++i) refreshNext();
    probe.stop();
    const double round = MonotonicSeconds() - start;
    const int connectionsAfter = siteConnections();
    if (connectionsBefore < 0 || connectionsAfter < 0) return 1;
    std::printf(
        "watches=%d rows=%d rss_watches_kb=%ld anon_watches_kb=%ld round_ms=%.1f "
        "round_max_stall_ms=%.2f round_new_connections=%d\n",
        list.Count(), count, watchesKb - idleKb, watchesAnonKb - idleAnonKb, round * 1000,
        maxStall * 1000, connectionsAfter - connectionsBefore);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    THintWin::Install(app);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup") return startup();
    if (mode == "remembering-startup") return rememberingStartup();
    if (mode == "fill-store") return fillStore();
    if (mode == "search" && argc == 4) return search(argv[2], std::atoi(argv[3]), false);
    if (mode == "search-real-sized" && argc == 4) return search(argv[2], std::atoi(argv[3]), true);
    if (mode == "floor" && argc == 4) return floor(argv[2], std::atoi(argv[3]), false);
    if (mode == "floor-real-sized" && argc == 4) return floor(argv[2], std::atoi(argv[3]), true);
    if (mode == "filter" && argc == 4) return filter(argv[2], std::atoi(argv[3]));
    if (mode == "watches" && argc == 4) return watches(argv[2], std::atoi(argv[3]));
    if (mode == "narrowed" && argc == 4) return narrowed(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr,
                 "usage: bench_window startup | search ROOT N | filter ROOT N | watches ROOT N | "
                 "narrowed ROOT N\n");
    return 2;
}
