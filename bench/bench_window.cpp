// The real window, offscreen, measured from the inside:
//   bench_window startup
//       prints "paint=<monotonic s> rss_idle_kb=<kB>": the time of the window's
//       first paint (the caller took the time it started the process) and the
//       resident memory once the window has been idle for a second.
//   bench_window search ROOT N
//       points the window at ROOT + "many/N/", types a query, presses Enter and
//       prints "enter_to_last_row_ms=.. first_row_ms=.. all_rows_in_ms=..
//       max_stall_ms=.. rows=.. list_paint_ms=.. rss_idle_kb=.. rss_rows_kb=..":
//       from Enter to the first paint of the list once it holds all N rows
//       (and, for finding where the time goes, to the first row and to the
//       last row being in the list),
//       the longest gap a 1 ms timer saw meanwhile, and memory before the search
//       and once its rows are in; list_paint_ms is what one full repaint of the
//       filled list costs.
#include "BenchFiles.h"
#include "PelmoMain.h"
#include "ZarnHint.h"

#include <QApplication>
#include <QEventLoop>
#include <QTest>
#include <QTimer>

#include <malloc.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The resident set, or the part of it of one kind ("VmRSS:" all of it,
// "RssAnon:" the heap, "RssFile:" mapped files such as fonts).
long residentKb(const std::string& field = "VmRSS:") {
    std::ifstream status("/proc/self/status");
    std::string key;
    while (status >> key) {
        if (key == field) {
            long kb = 0;
            status >> kb;
            return kb;
        }
    }
    return -1;
}

// What the program's allocations hold, as against what the process keeps.
long heapInUseKb() {
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
}

// Calls onPaint at each paint of the watched widget.
class TPaintWatch : public QObject {
public:
    TPaintWatch(QWidget* widget, std::function<void()> onPaint) : FOnPaint(std::move(onPaint)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) FOnPaint();
        return false;
    }

private:
    std::function<void()> FOnPaint;
};

void settle(int ms) { QTest::qWait(ms); }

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

int search(const std::string& root, int count) {
    auto form = std::make_unique<TForm_Tickets>(nullptr, root + "many/" + std::to_string(count) + "/",
                                                root + "adlist.xml");
    form->show();
    settle(1000);
    const long idleKb = residentKb();
    const long idleAnonKb = residentKb("RssAnon:");
    const long idleHeapKb = heapInUseKb();

    bool painting = false;
    double enter = 0, firstRow = 0, allRows = 0, lastRow = 0, lastTick = 0, maxStall = 0;
    // The rows are shown once the first paint of the full list has ended,
    // i.e. when the event loop next runs after it.
    TPaintWatch watch(form->ListView1->viewport(), [&] {
        if (painting || form->ListView1->model()->rowCount() < count) return;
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
        const int shown = form->ListView1->model()->rowCount();
        if (shown > 0 && firstRow == 0) firstRow = now;
        if (shown >= count && allRows == 0) allRows = now;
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
    if (!shown || !done) return 1;
    // What one full paint of the list costs, for finding where a stall comes from.
    std::vector<double> paints;
    for (int i = 0; i < 9; ++i) {
        const double start = MonotonicSeconds();
        form->ListView1->viewport()->repaint();
        paints.push_back(MonotonicSeconds() - start);
    }
    std::sort(paints.begin(), paints.end());
    std::printf("enter_to_last_row_ms=%.2f first_row_ms=%.2f all_rows_in_ms=%.2f max_stall_ms=%.2f rows=%d "
                "list_paint_ms=%.2f rss_idle_kb=%ld rss_rows_kb=%ld anon_growth_kb=%ld heap_growth_kb=%ld\n",
                (lastRow - enter) * 1000, (firstRow - enter) * 1000, (allRows - enter) * 1000, maxStall * 1000, form->ListView1->model()->rowCount(), paints[paints.size() / 2] * 1000, idleKb,
                residentKb(), residentKb("RssAnon:") - idleAnonKb, heapInUseKb() - idleHeapKb);
    return 0;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    THintWin::Install(app);
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "startup") return startup();
    if (mode == "search" && argc == 4) return search(argv[2], std::atoi(argv[3]));
    std::fprintf(stderr, "usage: bench_window startup | search ROOT N\n");
    return 2;
}
