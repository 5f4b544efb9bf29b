// What the program remembers across restarts: two runs of the real window in
// processes of their own, on XDG folders of the test's; and stores that cannot
// be read, met by a window that goes on.
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QLockFile>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include "app/PelmoMain.h"
#include "sample-site/SampleSite.h"
#include "search/SearchWorkers.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/StatusTexts.h"
#include "watch/TicketListModel.h"
#include "watch/TicketSearch.h"
#include "watch/WatchList.h"

// One test runs the window twice in separate processes; the others build TForm_Tickets here and
// hand it prepared settings, with or without a store, through Remember(). Each test has its own
// temporary folder, so nothing remembered leaks from one to another.
class TestRemembering : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void aSecondRunShowsWhatTheFirstSetUp();
    void brokenStoreIsSetAsideAndTheWindowGoesOn_data();
    void brokenStoreIsSetAsideAndTheWindowGoesOn();
    void noMoreWatchesAreReadThanTheListHolds_data();
    void noMoreWatchesAreReadThanTheListHolds();
    void rememberedWatchWithoutHistoryKeepsTheStoreUpToDate();
    void comesBackOnTheWatchShownAtQuit_data();
    void comesBackOnTheWatchShownAtQuit();
};

namespace {

// Runs the helper program for one phase and returns the key=value lines it printed. Two calls with
// the same home share their configuration and data folders, which is how the second run finds what
// the first left. On failure the map is empty; on success it also holds "exit", so callers can
// tell a failed run from a silent one.
QMap<QString, QString> run(const QTemporaryDir& home, const QString& phase,
                           const std::string& root) {
    QProcess program;
    // The rest of the environment is inherited, so the program still finds its libraries; the
    // offscreen platform lets it open windows without a display.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(REMEMBERING_WINDOW), {phase, QString::fromStdString(root)});
    QMap<QString, QString> said;
    // waitForFinished() also returns false when the program could not start, so a missing helper
    // ends here as well as a timeout or a nonzero exit code.
    if (!program.waitForFinished(120000) || program.exitCode() != 0) {
        qWarning("%s", program.readAllStandardError().constData());
        return said;
    }
    for (const QString& line :
         QString::fromUtf8(program.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
        said.insert(line.section(u'=', 0, 0), line.section(u'=', 1));
    said.insert(QStringLiteral("exit"), QStringLiteral("0"));
    return said;
}

}  // namespace

// Runs after every test function and data row, giving search workers up to 30 seconds to finish
// before the next one begins.
void TestRemembering::cleanup() {
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestRemembering::aSecondRunShowsWhatTheFirstSetUp() {
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    QTemporaryDir home;
    QVERIFY(run(home, QStringLiteral("setup"), site.Root()).contains(QStringLiteral("exit")));
    // Marks where the second run's requests begin, so that the first run's searches are left out
    // of the count at the end.
    const size_t searchesBefore = site.Requests().size();

    // Between the runs the site lists one more T25 offer.
    TSampleListing added;
    added.Train = "T25";
    added.From = "北京";
    added.To = "上海";
    // The listing is replaced by the one the site returns, because its URL is built from it below.
    added = site.AddListing(added);

    const QMap<QString, QString> said = run(home, QStringLiteral("restore"), site.Root());
    QCOMPARE(said.value(QStringLiteral("exit")), QStringLiteral("0"));
    QCOMPARE(said.value(QStringLiteral("loaded")), QStringLiteral("yes"));
    QCOMPARE(said.value(QStringLiteral("size")), QStringLiteral("900x520"));
    QCOMPARE(said.value(QStringLiteral("watch0.text")), QStringLiteral("T25"));
    QCOMPARE(said.value(QStringLiteral("watch1.text")), QStringLiteral("K51"));
    QCOMPARE(said.value(QStringLiteral("watch0.filter")), QString());
    QCOMPARE(said.value(QStringLiteral("watch1.filter")), QStringLiteral("硬卧"));
    QCOMPARE(said.value(QStringLiteral("watch1.sort")), QStringLiteral("3/1"));
    // The rows come from the store, which was filled before the extra offer existed: if the site
    // now matches 8 T25 offers, 7 are expected. K51 gained none, so its count is compared without
    // the correction.
    QCOMPARE(said.value(QStringLiteral("watch0.rows")).toInt(),
             int(site.Listings().Matching("T25").size()) - 1);
    QCOMPARE(said.value(QStringLiteral("watch1.rows")).toInt(),
             int(site.Listings().Matching("K51").size()));
    // Only the offer added in between is new; nothing seen before is told again.
    QCOMPARE(said.value(QStringLiteral("watch0.new")),
             QString::fromStdString(TSampleListings::ListingUrl(site.Root(), added)));
    QCOMPARE(said.value(QStringLiteral("watch1.new")), QString());
    // The rows came before the site was asked: two refreshes, nothing else.
    size_t searches = 0;
    // Only requests for search.php count, so a fetch of the ad list doesn't disturb the result:
    // one refresh for each of the two watches.
    for (size_t i = searchesBefore; i < site.Requests().size(); ++i)
        if (site.Requests()[i].Target.find("search.php") != std::string::npos) ++searches;
    QCOMPARE(searches, size_t(2));
}

void TestRemembering::brokenStoreIsSetAsideAndTheWindowGoesOn_data() {
    QTest::addColumn<QByteArray>("content");  // "<folder>" for a folder in the file's place
    QTest::newRow("garbage") << QByteArray("this is not a database, not at all");
    // SQLite itself accepts a zero-byte file as a new database, yet here it must be set aside like
    // the garbage.
    QTest::newRow("zero bytes") << QByteArray();
    QTest::newRow("a folder in its place") << QByteArray("<folder>");
}

void TestRemembering::brokenStoreIsSetAsideAndTheWindowGoesOn() {
    QFETCH(QByteArray, content);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("offers.sqlite"));
    if (content == "<folder>") {
        QVERIFY(QDir(home.path()).mkdir(QStringLiteral("offers.sqlite")));
    } else {
        // The file object closes at the end of this block, so the content is on disk before the
        // store opens the path. For the empty row, opening for writing is what creates the file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    TOfferStore store(path);
    TPelmoConfig settings(home.filePath(QStringLiteral("PelmoSearch.ini")));
    TForm_Tickets form(nullptr, site.Root(), site.Root() + "adlist.xml");
    QStringList statuses;
    // Connected before Remember(), so that no message for panel 0 is missed, however early it
    // comes.
    connect(&form, &TForm_Tickets::StatusTextChanged, this, [&](int panel, const QString& text) {
        if (panel == 0) statuses << text;
    });
    form.Remember(settings, &store);
    form.show();
    QVERIFY(QTest::qWaitFor([&] { return !statuses.isEmpty(); }, 30000));
    // entryList() without a type filter returns folders as well as files, so this also finds the
    // folder that stood in the store's place.
    const QStringList aside =
        QDir(home.path()).entryList({QStringLiteral("offers.sqlite.broken-*")});
    // This check must come before front() is used below: QCOMPARE leaves the function on failure,
    // and front() on an empty list is undefined.
    QCOMPARE(aside.size(), 1);
    QCOMPARE(statuses, QStringList{StoreSetAsideText(aside.front())});
    // The window searches and watches as ever.
    form.Edit_Cc->setText(QStringLiteral("T25"));
    form.Btn_RefreshClick();
    // The count includes the set-aside message, so the search has to add at least two more besides
    // enabling the button again.
    QVERIFY(QTest::qWaitFor([&] { return form.Btn_Refresh->isEnabled() && statuses.size() >= 3; },
                            30000));
    QVERIFY(form.TicketRows()->rowCount() > 0);
}

void TestRemembering::noMoreWatchesAreReadThanTheListHolds_data() {
    QTest::addColumn<QByteArray>("watches");  // the [Watches] group of the settings file
    QTest::addColumn<QStringList>("restored");
    QStringList twenty;
    // Written in the array format of QSettings, whose entries count from 1: i = 3 appends
    // "3\Text=W3". The file gets all 25 entries, while the expected list stops at MaxWatches.
    QByteArray twentyFive = "size=25\n";
    for (int i = 1; i <= 25; ++i) {
        twentyFive += QByteArray::number(i) + "\\Text=W" + QByteArray::number(i) + '\n';
        if (i <= TWatchList::MaxWatches) twenty << QStringLiteral("W%1").arg(i);
    }
    QTest::newRow("more watches than the list holds") << twentyFive << twenty;
    // Entries past the twentieth are not looked at, whatever the size says.
    QTest::newRow("an entry past the twentieth")
        << QByteArray("size=21\n1\\Text=T25\n21\\Text=K51\n") << QStringList{QStringLiteral("T25")};
    // 2147483647 is the largest signed 32-bit value, so a loop that believed it would try over two
    // billion entries. Entries 2 to 20 don't exist and must give no blank watches.
    QTest::newRow("a size of billions")
        << QByteArray("size=2147483647\n1\\Text=T25\n21\\Text=K51\n")
        << QStringList{QStringLiteral("T25")};
}

void TestRemembering::noMoreWatchesAreReadThanTheListHolds() {
    QFETCH(QByteArray, watches);
    QFETCH(QStringList, restored);
    QTemporaryDir home;
    const QString path = home.filePath(QStringLiteral("PelmoSearch.ini"));
    {
        // The inner block closes the file, which flushes it, before TPelmoConfig reads the same
        // path.
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("[Watches]\n" + watches);
    }
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    TPelmoConfig settings(path);
    TForm_Tickets form(nullptr, site.Root(), site.Root() + "adlist.xml");
    // With a null store the watches must come from the settings alone. They are read right after
    // the call without running the event loop, so Remember() has to restore them before it
    // returns.
    form.Remember(settings, nullptr);
    QStringList texts;
    for (int i = 0; i < form.Watches()->Count(); ++i) texts << form.Watches()->At(i)->Text();
    QCOMPARE(texts, restored);
}

void TestRemembering::rememberedWatchWithoutHistoryKeepsTheStoreUpToDate() {
    QTemporaryDir home;
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    TPelmoConfig settings(home.filePath(QStringLiteral("PelmoSearch.ini")));
    // setArrayIndex() counts from 0 while the file counts from 1, so index 0 here is the entry
    // "1\Text" in the file.
    settings.Settings().beginWriteArray(QStringLiteral("Watches"), 1);
    settings.Settings().setArrayIndex(0);
    settings.Settings().setValue(QStringLiteral("Text"), QStringLiteral("T25"));
    settings.Settings().endArray();
    // A store that knows nothing of the watch (a new one, say).
    TOfferStore store(home.filePath(QStringLiteral("offers.sqlite")));
    TForm_Tickets form(nullptr, site.Root(), site.Root() + "adlist.xml");
    form.Remember(settings, &store);
    TTicketSearch* watch = form.Watches()->Find(QStringLiteral("T25"));
    QVERIFY(watch);
    QSignalSpy told(watch, &TTicketSearch::NewOffers);
    QSignalSpy unchanged(watch, &TTicketSearch::PageUnchanged);
    // Its first page is what is known, whether the store answers before or after it.
    watch->Refresh();
    // Waiting for rows as well as for the search to end keeps a watch that is merely idle from
    // passing.
    QVERIFY(QTest::qWaitFor([&] { return !watch->IsRunning() && watch->Rows()->rowCount() > 0; },
                            30000));
    QCOMPARE(watch->Rows()->rowCount(), int(site.Listings().Matching("T25").size()));
    // With no history to compare against, the whole first page could look new; it must be taken in
    // without announcing any offer.
    QCOMPARE(told.count(), 0);
    // The site says the page is as it was: the store has it seen then.
    watch->Refresh();
    QVERIFY(QTest::qWaitFor([&] { return !watch->IsRunning(); }, 30000));
    QCOMPARE(unchanged.count(), 1);
    // The signal's first argument is the time of the unchanged refresh, against which the stored
    // times are checked.
    const QDateTime seenAt = unchanged[0][0].toDateTime();
    std::optional<TStoredWatch> stored;
    // The answer comes through the callback, so the optional stays empty until then and tells "not
    // answered yet" from an answer without offers.
    store.LoadHistory(QStringLiteral("T25"), nullptr,
                      [&](const TStoredWatch& answer) { stored = answer; });
    QVERIFY(QTest::qWaitFor([&] { return stored.has_value(); }, 30000));
    // An unchanged page must still move the times forward, for the watch and for every offer in
    // it. Otherwise the store would keep the time of the first refresh.
    QCOMPARE(stored->LastRefreshed, seenAt);
    QCOMPARE(int(stored->Offers.size()), watch->Rows()->rowCount());
    for (const TStoredOffer& offer : stored->Offers) QCOMPARE(offer.LastSeen, seenAt);
}

void TestRemembering::comesBackOnTheWatchShownAtQuit_data() {
    QTest::addColumn<bool>("watchedElsewhere");  // another process watches the store
    QTest::newRow("alone") << false;
    QTest::newRow("while another process watches") << true;
}

void TestRemembering::comesBackOnTheWatchShownAtQuit() {
    QFETCH(bool, watchedElsewhere);
    QTemporaryDir home;
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    const QString storePath = home.filePath(QStringLiteral("offers.sqlite"));
    {
        // A first run watched T25 and K1234, and showed K1234 at quit; its store holds T25's page.
        TOfferStore store(storePath);
        // T25 is both the first watch and the only one with a recorded refresh, so a window that
        // chose by position or by history would show T25 and fail.
        store.RecordRefresh(QStringLiteral("T25"), {}, QDateTime::currentDateTimeUtc());
        // Store and settings are destroyed at the end of this block. QSettings writes pending
        // values on destruction at the latest, so the second run below reads a finished file.
        TPelmoConfig settings(home.filePath(QStringLiteral("PelmoSearch.ini")));
        settings.Settings().beginWriteArray(QStringLiteral("Watches"), 2);
        settings.Settings().setArrayIndex(0);
        settings.Settings().setValue(QStringLiteral("Text"), QStringLiteral("T25"));
        settings.Settings().setArrayIndex(1);
        settings.Settings().setValue(QStringLiteral("Text"), QStringLiteral("K1234"));
        settings.Settings().endArray();
        settings.Set(PelmoKeys::ShownWatch, QStringLiteral("K1234"));
    }
    // Held in an optional so that the lock can be given up in the middle of the test, while the
    // form is still alive.
    std::optional<QLockFile> other;
    if (watchedElsewhere) {
        // Stands in for the other process by taking the lock file beside the store,
        // "offers.sqlite.watching". tryLock(0) doesn't wait, so a lock that is already held fails
        // the test at once.
        other.emplace(storePath + QStringLiteral(".watching"));
        QVERIFY(other->tryLock(0));
    }
    TOfferStore store(storePath);
    TPelmoConfig settings(home.filePath(QStringLiteral("PelmoSearch.ini")));
    TForm_Tickets form(nullptr, site.Root(), site.Root() + "adlist.xml");
    form.Remember(settings, &store);
    QVERIFY(form.ShownSearch());
    QCOMPARE(form.ShownSearch()->Text(), QStringLiteral("K1234"));
    QCOMPARE(form.Edit_Cc->text(), QStringLiteral("K1234"));
    QVERIFY(form.Chk_AutoRefresh->isChecked());
    QCOMPARE(form.Watches()->IsHeldElsewhere(), watchedElsewhere);
    if (!watchedElsewhere) return;
    // QLockFile records the process that holds it, and here that is the test itself, so the
    // message must name the test's own process id.
    QCOMPARE(form.StatusText(0), WatchedElsewhereText(QCoreApplication::applicationPid()));
    // The search by hand goes as usual meanwhile; none of the watches is refreshed.
    const int before = int(site.Requests().size());
    form.Edit_Cc->setText(QStringLiteral("Z9"));
    form.Btn_RefreshClick();
    // A higher request count shows that the search reached the site, and the enabled button that
    // it is over.
    QVERIFY(QTest::qWaitFor(
        [&] { return form.Btn_Refresh->isEnabled() && int(site.Requests().size()) > before; },
        30000));
    QVERIFY(!form.Watches()->TimeToRefresh());
    // The other process ends: the window takes the watching over.
    other.reset();
    // Destroying the QLockFile releases it. Nothing else prompts the form, so it has to notice by
    // itself while the event loop runs, within 30 seconds.
    QVERIFY(QTest::qWaitFor([&] { return !form.Watches()->IsHeldElsewhere(); }, 30000));
    QVERIFY(form.Watches()->TimeToRefresh());
    // The notice about the other process must be gone from the status bar once the watching is
    // taken over.
    QVERIFY(form.StatusText(0) != WatchedElsewhereText(QCoreApplication::applicationPid()));
}

QTEST_MAIN(TestRemembering)
#include "tst_remembering.moc"
