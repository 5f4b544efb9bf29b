// The least a window of our window's shape costs, the yardstick of its start:
// Qt alone, none of the program. A main window of the same size and title
// with a search row (a label, a line edit, a button), a five-column tree view
// with the list's headers and a status bar, offscreen:
//   bench_bare_window
//       prints "paint=<monotonic s> rss_idle_kb=<kB>" as `bench_window startup`
//       does: the time of the window's first paint (the caller took the time
//       it started the process) and the resident memory once the window has
//       been idle for a second.
#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QStandardItemModel>
#include <QStatusBar>
#include <QTest>
#include <QTreeView>
#include <QVBoxLayout>
#include <cstdio>

#include "BenchFiles.h"

namespace {

// Takes the time of the watched widget's first paint.
class TFirstPaint : public QObject {
public:
    explicit TFirstPaint(QWidget* widget) { widget->installEventFilter(this); }
    double At = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && At == 0) At = MonotonicSeconds();
        return false;
    }
};

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("火车票转让信息查询"));
    window.resize(657, 337);

    auto* back = new QWidget(&window);
    auto* backLayout = new QVBoxLayout(back);
    auto* row = new QWidget(back);
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->addWidget(new QLabel(QStringLiteral("输入车次或站名"), row));
    rowLayout->addWidget(new QLineEdit(row));
    rowLayout->addWidget(new QPushButton(QStringLiteral("查询(&Q)"), row));
    rowLayout->addStretch();
    backLayout->addWidget(row);

    auto* list = new QTreeView(back);
    auto* rows = new QStandardItemModel(0, 5, list);
    rows->setHorizontalHeaderLabels({QStringLiteral("标题"), QStringLiteral("车次"),
                                     QStringLiteral("车厢类型"), QStringLiteral("发车日期"),
                                     QStringLiteral("更新时间")});
    list->setModel(rows);
    list->setRootIsDecorated(false);
    backLayout->addWidget(list);
    window.setCentralWidget(back);
    window.statusBar()->addWidget(new QLabel(QStringLiteral("官方网站"), window.statusBar()));

    TFirstPaint paint(&window);
    window.show();
    if (!QTest::qWaitFor([&] { return paint.At != 0; }, 10000)) return 1;
    QTest::qWait(1000);
    std::printf("paint=%.6f rss_idle_kb=%ld\n", paint.At, StatusKb("VmRSS:"));
    return 0;
}
