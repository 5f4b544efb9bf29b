// The program's window as it runs for a user, remembering in the XDG folders
// the test gives it, driven through one of two runs:
//   remembering_window setup ROOT    searches T25 and K51, watches both, gives
//                                    K51 filter words and a date sort, sizes
//                                    the window, and closes it
//   remembering_window restore ROOT  prints what came back before any answer
//                                    of the site, then refreshes each watch
//                                    and prints what was new
// Lines of "key=value" on standard output.
#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QTest>
#include <QTreeView>
#include <cstdio>

#include "app/PelmoMain.h"
#include "app/TicketFilterBar.h"
#include "search/SearchWorkers.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/TicketSortModel.h"
#include "watch/WatchList.h"

namespace {

void say(const QString& key, const QString& value) {
    std::printf("%s=%s\n", key.toUtf8().constData(), value.toUtf8().constData());
}

bool searchAndWatch(TForm_Tickets& form, const QString& text) {
    form.Edit_Cc->setText(text);
    form.Btn_RefreshClick();
    if (!QTest::qWaitFor([&] { return !form.HandSearch()->IsRunning(); }, 30000)) return false;
    form.Chk_AutoRefresh->click();
    return form.Watches()->Find(text) != nullptr;
}

}  // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("PelmoSearch"));
    if (argc != 3) return 2;
    const QString phase = QString::fromLatin1(argv[1]);
    const std::string root = argv[2];
    int code = 0;
    {
        TOfferStore store;
        TPelmoConfig config;
        TForm_Tickets form(nullptr, root, root + "adlist.xml");
        form.Remember(config, &store);
        form.show();
        if (phase == QStringLiteral("setup")) {
            if (!searchAndWatch(form, QStringLiteral("T25")) ||
                !searchAndWatch(form, QStringLiteral("K51")))
                return 1;
            form.Panel_Filter->Open();
            form.Panel_Filter->Edit_Filter->setText(QStringLiteral("硬卧"));
            form.ListView1->header()->setSortIndicatorShown(true);
            form.ListView1->header()->setSortIndicator(3, Qt::DescendingOrder);
            form.resize(900, 520);
            QTest::qWait(0);
        } else {
            TWatchList& watches = *form.Watches();
            // The rows as last seen, from the store, before the site answers anything.
            const bool loaded = QTest::qWaitFor(
                [&] {
                    for (int i = 0; i < watches.Count(); ++i)
                        if (watches.At(i)->Rows()->rowCount() == 0) return false;
                    return watches.Count() > 0;
                },
                30000);
            say(QStringLiteral("loaded"), loaded ? QStringLiteral("yes") : QStringLiteral("no"));
            say(QStringLiteral("size"),
                QStringLiteral("%1x%2").arg(form.width()).arg(form.height()));
            for (int i = 0; i < watches.Count(); ++i) {
                const TTicketSearch* watch = watches.At(i);
                const QString prefix = QStringLiteral("watch%1.").arg(i);
                say(prefix + QStringLiteral("text"), watch->Text());
                say(prefix + QStringLiteral("filter"), watch->FilterText());
                say(prefix + QStringLiteral("sort"), QStringLiteral("%1/%2")
                                                         .arg(watch->SortedRows()->sortColumn())
                                                         .arg(watch->SortedRows()->sortOrder()));
                say(prefix + QStringLiteral("rows"), QString::number(watch->Rows()->rowCount()));
            }
            std::fflush(stdout);
            for (int i = 0; i < watches.Count(); ++i) {
                TTicketSearch* watch = watches.At(i);
                watch->Refresh();
                if (!QTest::qWaitFor([&] { return !watch->IsRunning(); }, 30000)) code = 1;
                QStringList fresh;
                for (int row = 0; row < watch->Rows()->rowCount(); ++row)
                    if (watch->Rows()->IsNew(row))
                        fresh << QString::fromStdString(watch->Rows()->Listing(row).Data.Url);
                say(QStringLiteral("watch%1.new").arg(i), fresh.join(QLatin1Char(' ')));
            }
        }
    }
    SearchWorkers::WaitForAll(QDeadlineTimer(30000));
    return code;
}
