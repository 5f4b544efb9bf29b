// The store of offers seen, through its real thread and a real SQLite file in
// a folder of the test's own: what a refresh records is there after a
// restart, a file that cannot be read is set aside, a place that cannot be
// written leaves the store working in memory, and re-posts are told apart.
#include <sqlite3.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>
#include <optional>

#include "watch/OfferNews.h"
#include "watch/OfferStore.h"
#include "watch/StatusTexts.h"

#ifndef Q_OS_WIN
#include <sys/resource.h>
#endif

using namespace std::chrono_literals;

Q_DECLARE_METATYPE(TOfferNews)

class TestOfferStore : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void newsOfAListing_data();
    void newsOfAListing();
    void newsOfAPage_data();
    void newsOfAPage();
    void pagesSurviveARestart();
    void listingsOffThePageAreGoneUntilTheyReturn();
    void anAddressTwiceOnAPageIsRecordedAsFirstListed();
    void unchangedPageIsSeenAgain();
    void brokenStoreIsSetAside_data();
    void brokenStoreIsSetAside();
    void newerStoreIsLeftUntouched();
    void unwritableStoreGoesOnInMemory_data();
    void unwritableStoreGoesOnInMemory();
    void pruningKeeps90DaysAnd10000PerWatch();
    void twoStoresShareOneFile();
    void fileHeldByAnotherProgramStillTellsTheNews();
    void answersComeLaterAndOnlyToLivingReceivers();
};

namespace {

const QString kT25 = QStringLiteral("T25");
const QString kWeifang = QStringLiteral("潍坊");
constexpr int kWaitMs = 60000;

TTicketListing Offer(const std::string& url, const QString& title, const QString& train = kT25,
                     const QString& carriage = QStringLiteral("硬卧"),
                     const QString& departure = QStringLiteral("2026-12-08"),
                     const QString& updated = QStringLiteral("12-01 10:00")) {
    TTicketListing listing;
    listing.Cells = {title, train, carriage, departure, updated};
    listing.Data.Url = url;
    return listing;
}

// A page of count listings whose addresses and titles start with prefix.
std::vector<TTicketListing> Page(const std::string& prefix, int count) {
    std::vector<TTicketListing> page;
    for (int i = 0; i < count; ++i) {
        const std::string id = prefix + std::to_string(i);
        page.push_back(Offer("http://site/" + id, QString::fromStdString(id)));
    }
    return page;
}

// One line per offer: the address's bytes (percent-encoded), the cells, and
// "gone" for a gone one.
QStringList Lines(const TStoredWatch& watch) {
    QStringList lines;
    for (const TStoredOffer& offer : watch.Offers) {
        QStringList parts{QString::fromLatin1(
            QByteArray::fromStdString(offer.Listing.Data.Url).toPercentEncoding())};
        for (const QString& cell : offer.Listing.Cells) parts << cell;
        if (offer.IsGone()) parts << QStringLiteral("gone");
        lines << parts.join(QLatin1Char('|'));
    }
    return lines;
}

QStringList Lines(const std::vector<TTicketListing>& page) {
    TStoredWatch watch;
    for (const TTicketListing& listing : page) watch.Offers.push_back({listing, {}, {}, {}});
    return Lines(watch);
}

const TStoredOffer* Find(const TStoredWatch& watch, const std::string& url) {
    for (const TStoredOffer& offer : watch.Offers)
        if (offer.Listing.Data.Url == url) return &offer;
    return nullptr;
}

// The store's answer to what ask asks, waited for; nothing if none came, and
// the caller's check fails.
template <typename TAnswer, typename TAsk>
std::optional<TAnswer> Answer(const TAsk& ask) {
    std::optional<TAnswer> answer;
    ask([&](const TAnswer& given) { answer = given; });
    (void)QTest::qWaitFor([&] { return answer.has_value(); }, kWaitMs);
    return answer;
}

std::optional<TStoredWatch> Load(TOfferStore& store, const QString& text, bool history = false) {
    return Answer<TStoredWatch>([&](const auto& done) {
        if (history) {
            store.LoadHistory(text, nullptr, done);
        } else {
            store.LoadWatch(text, nullptr, done);
        }
    });
}

std::optional<TRecordedRefresh> Record(TOfferStore& store, const QString& text,
                                       const std::vector<TTicketListing>& page,
                                       const QDateTime& at) {
    return Answer<TRecordedRefresh>(
        [&](const auto& done) { store.RecordRefresh(text, page, at, nullptr, done); });
}

// A connection to the SQLite file at path, as another program would have.
class TOtherProgram {
public:
    explicit TOtherProgram(const QString& path) {
        if (sqlite3_open_v2(path.toUtf8().constData(), &FDb,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK) {
            sqlite3_close(FDb);
            FDb = nullptr;
        }
    }
    ~TOtherProgram() { sqlite3_close(FDb); }
    bool Run(const char* sql) {
        return FDb && sqlite3_exec(FDb, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }

private:
    sqlite3* FDb = nullptr;
};

// Runs sql on the SQLite file at path, as another program would.
bool RunSql(const QString& path, const char* sql) {
    return TOtherProgram(path).Run(sql);
}

#ifndef Q_OS_WIN
// Writes to files grow no further than limit bytes while it lives, as on a
// full disk; the process does not die of it.
class TFileSizeLimit {
public:
    explicit TFileSizeLimit(rlim_t limit) {
        getrlimit(RLIMIT_FSIZE, &FBefore);
        rlimit lowered = FBefore;
        lowered.rlim_cur = limit;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~TFileSizeLimit() { setrlimit(RLIMIT_FSIZE, &FBefore); }

private:
    rlimit FBefore{};
};
#endif

// The folder, and the file in it if one is named, read-only while it lives.
class TReadOnly {
public:
    TReadOnly(const QString& folder, const QString& file) : FFolder(folder), FFile(file) {
        if (!FFile.isEmpty()) QFile::setPermissions(FFile, QFile::ReadOwner);
        QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::ExeOwner);
    }
    ~TReadOnly() {
        QFile::setPermissions(FFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        if (!FFile.isEmpty()) QFile::setPermissions(FFile, QFile::ReadOwner | QFile::WriteOwner);
    }
    // Whether this user is held back by it (root is not).
    bool Binds() const {
        QFile probe(FFolder + QStringLiteral("/probe"));
        if (!probe.open(QIODevice::WriteOnly)) return true;
        probe.remove();
        return false;
    }

private:
    const QString FFolder, FFile;
};

const QRegularExpression kAsideName(QStringLiteral("^offers\\.sqlite\\.broken-\\d{8}-\\d{6}$"));

}  // namespace

void TestOfferStore::initTestCase() {
#ifndef Q_OS_WIN
    // A write past the file size limit fails with EFBIG instead of a signal.
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

void TestOfferStore::newsOfAListing_data() {
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<TOfferNews>("news");
    const QStringList a{QStringLiteral("北京-上海 T25 卧铺一张"), kT25, QStringLiteral("硬卧"),
                        QStringLiteral("2026-12-08"), QStringLiteral("12-01 10:00")};
    const QStringList fresh{QStringLiteral("K1234 硬座转让"), QStringLiteral("K1234"),
                            QStringLiteral("硬座"), QStringLiteral("2026/12/10"),
                            QStringLiteral("12-01 11:00")};
    const auto with = [](QStringList cells, int cell, const QString& text) {
        cells[cell] = text;
        return cells;
    };
    // Known: a (an hour ago), b (47:59 h ago), c (48 h ago), d (48 h and a
    // second ago), e (gone, two hours ago); see newsOfAListing.
    QTest::newRow("known address, same cells")
        << QByteArray("http://s/a") << a << TOfferNews::Known;
    QTest::newRow("known address, only the update time changed")
        << QByteArray("http://s/a") << with(a, 4, QStringLiteral("12-02 09:00"))
        << TOfferNews::Known;
    QTest::newRow("known address, every cell changed")
        << QByteArray("http://s/a") << fresh << TOfferNews::Known;
    QTest::newRow("known address, gone") << QByteArray("http://s/e") << fresh << TOfferNews::Known;
    QTest::newRow("new address, the cells of an offer seen an hour ago")
        << QByteArray("http://s/a2") << a << TOfferNews::Reposted;
    QTest::newRow("new address, the same offer with a new update time")
        << QByteArray("http://s/a2") << with(a, 4, QStringLiteral("12-02 09:00"))
        << TOfferNews::Reposted;
    QTest::newRow("new address, another title")
        << QByteArray("http://s/a2") << with(a, 0, QStringLiteral("T25 卧铺")) << TOfferNews::New;
    QTest::newRow("new address, another train")
        << QByteArray("http://s/a2") << with(a, 1, QStringLiteral("T26")) << TOfferNews::New;
    QTest::newRow("new address, another carriage")
        << QByteArray("http://s/a2") << with(a, 2, QStringLiteral("软卧")) << TOfferNews::New;
    QTest::newRow("new address, another departure")
        << QByteArray("http://s/a2") << with(a, 3, QStringLiteral("2026-12-09")) << TOfferNews::New;
    QTest::newRow("new address, seen 47:59 h ago")
        << QByteArray("http://s/b2") << with(a, 1, QStringLiteral("B")) << TOfferNews::Reposted;
    QTest::newRow("new address, seen 48 h ago")
        << QByteArray("http://s/c2") << with(a, 1, QStringLiteral("C")) << TOfferNews::Reposted;
    QTest::newRow("new address, seen 48 h and a second ago")
        << QByteArray("http://s/d2") << with(a, 1, QStringLiteral("D")) << TOfferNews::New;
    QTest::newRow("new address, the cells of a listing gone two hours ago")
        << QByteArray("http://s/e2") << with(a, 1, QStringLiteral("E")) << TOfferNews::Reposted;
    QTest::newRow("new address, nothing like it")
        << QByteArray("http://s/f") << fresh << TOfferNews::New;
}

void TestOfferStore::newsOfAListing() {
    QFETCH(QByteArray, url);
    QFETCH(QStringList, cells);
    QFETCH(TOfferNews, news);
    const QDateTime now =
        QDateTime::fromString(QStringLiteral("2026-12-01T12:00:00Z"), Qt::ISODate);
    // The known offers of the table: a's cells with the train number naming
    // which one it is (a keeps T25).
    const auto known = [&](const std::string& id, const QString& train, std::chrono::seconds ago,
                           bool gone = false) {
        TStoredOffer offer;
        offer.Listing = Offer("http://s/" + id, QStringLiteral("北京-上海 T25 卧铺一张"), train);
        offer.LastSeen = now.addSecs(-ago.count());
        offer.FirstSeen = offer.LastSeen.addDays(-1);
        if (gone) offer.GoneSince = offer.LastSeen.addSecs(600);
        return offer;
    };
    const std::vector<TStoredOffer> held{
        known("a", kT25, 1h), known("b", QStringLiteral("B"), 48h - 1min),
        known("c", QStringLiteral("C"), 48h), known("d", QStringLiteral("D"), 48h + 1s),
        known("e", QStringLiteral("E"), 2h, true)};
    TTicketListing listing =
        Offer(url.toStdString(), cells[0], cells[1], cells[2], cells[3], cells[4]);
    QCOMPARE(ClassifyOffers(held, {listing}, now), std::vector<TOfferNews>{news});
}

void TestOfferStore::newsOfAPage_data() {
    // Listings as "address=title", all of T25's other cells; a known one was
    // last seen an hour ago, or as many hours ago as "@hours" says.
    QTest::addColumn<QStringList>("known");
    QTest::addColumn<QStringList>("page");
    QTest::addColumn<QString>("news");  // a letter per listing: Known, Reposted, New
    const auto row = [](const char* name, const char* known, const char* page, const char* news) {
        const auto list = [](const char* spaced) {
            return QString::fromLatin1(spaced).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        };
        QTest::newRow(name) << list(known) << list(page) << QString::fromLatin1(news);
    };
    row("nothing known, nothing listed", "", "", "");
    row("repeats on one page", "a=a", "x=x x=x twin=x a=a a2=a a=a", "NKNKNK");
    row("a second seller beside the first", "a=a", "a=a b=a", "KN");
    row("a second seller listed before the first", "a=a", "b=a a=a", "NK");
    row("the first left: a re-post", "a=a", "b=a", "R");
    row("one of two left: one re-post", "a=a b=a", "a=a c=a", "KR");
    row("two left, three come: two re-posts", "a=a b=a", "c=a d=a e=a", "RRN");
    row("back, with a second seller", "a=a@2", "a=a b=a", "KN");
    row("left longer ago than the window", "a=a@49", "b=a", "N");
    row("another offer left", "a=a", "b=b", "N");
}

void TestOfferStore::newsOfAPage() {
    QFETCH(QStringList, known);
    QFETCH(QStringList, page);
    QFETCH(QString, news);
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const auto listing = [](const QString& entry) {
        const QString title = entry.section(u'=', 1).section(u'@', 0, 0);
        return Offer("http://s/" + entry.section(u'=', 0, 0).toStdString(), title);
    };
    std::vector<TStoredOffer> held;
    for (const QString& entry : known) {
        const int hoursAgo = entry.contains(u'@') ? entry.section(u'@', 1).toInt() : 1;
        const QDateTime seen = now.addSecs(-3600 * hoursAgo);
        held.push_back({listing(entry), seen.addDays(-1), seen, {}});
    }
    std::vector<TTicketListing> listings;
    for (const QString& entry : page) listings.push_back(listing(entry));
    const auto letters = [](const std::vector<TOfferNews>& told) {
        QString text;
        for (const TOfferNews each : told)
            text += each == TOfferNews::Known ? u'K' : each == TOfferNews::Reposted ? u'R' : u'N';
        return text;
    };
    QCOMPARE(letters(ClassifyOffers(held, listings, now)), news);

    // The store tells the same, the known offers recorded as it saw them,
    // the one seen longest ago first (the later refreshes mark it gone).
    std::sort(held.begin(), held.end(),
              [](const TStoredOffer& a, const TStoredOffer& b) { return a.LastSeen < b.LastSeen; });
    QTemporaryDir dir;
    TOfferStore store(dir.filePath(QStringLiteral("offers.sqlite")));
    for (const TStoredOffer& offer : held)
        QVERIFY(Record(store, kT25, {offer.Listing}, offer.LastSeen));
    const auto recorded = Record(store, kT25, listings, now);
    QVERIFY(recorded && recorded->Saved);
    QCOMPARE(letters(recorded->News), news);
}

void TestOfferStore::pagesSurviveARestart() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/offers.sqlite"));
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QDateTime t2 = t1.addSecs(300);
    // Addresses are code page 936 bytes, kept exactly: 北京 in GBK, bytes that
    // are no GBK at all, and a NUL.
    const std::string beijing = "http://s/\xb1\xb1\xbe\xa9?q=T25";
    const std::string odd = std::string("http://s/\x80\xff\x00z", 13);
    const std::vector<TTicketListing> first{Offer(beijing, QStringLiteral("北京-上海 T25")),
                                            Offer(odd, QStringLiteral("odd")),
                                            Offer("http://s/c", QStringLiteral("c"))};
    const std::vector<TTicketListing> second{
        Offer("http://s/d", QStringLiteral("d")),
        Offer(beijing, QStringLiteral("北京-上海 T25 降价"), kT25, QStringLiteral("软卧"),
              QStringLiteral("2026-12-09"), QStringLiteral("12-01 11:00")),
        Offer("http://s/c", QStringLiteral("c"))};
    {
        TOfferStore store(path);
        store.RecordRefresh(kT25, first, t1);
        store.RecordRefresh(kWeifang,
                            {Offer("http://s/w", QStringLiteral("w"), QStringLiteral("K1"))}, t1);
        store.RecordRefresh(kT25, second, t2);
        // Closed at once: what was asked is still done.
    }
    TOfferStore store(path);
    QSignalSpy status(&store, &TOfferStore::StatusText);
    const auto t25 = Load(store, kT25);
    QVERIFY(t25);
    QCOMPARE(Lines(*t25), Lines(second));
    QCOMPARE(t25->LastRefreshed, t2);
    QCOMPARE(Find(*t25, "http://s/d")->FirstSeen, t2);
    QCOMPARE(Find(*t25, beijing)->FirstSeen, t1);
    QCOMPARE(Find(*t25, beijing)->LastSeen, t2);
    const auto weifang = Load(store, kWeifang);
    QVERIFY(weifang);
    QCOMPARE(Lines(*weifang).size(), 1);
    QCOMPARE(weifang->LastRefreshed, t1);
    const auto history = Load(store, kT25, true);
    QVERIFY(history);
    QCOMPARE(Lines(*history),
             Lines(second) << Lines(std::vector{first[1]}).first() + QStringLiteral("|gone"));
    const auto unknown = Load(store, QStringLiteral("G101"));
    QVERIFY(unknown);
    QVERIFY(unknown->Offers.empty());
    QVERIFY(!unknown->LastRefreshed.isValid());
    QCOMPARE(status.count(), 0);
}

void TestOfferStore::listingsOffThePageAreGoneUntilTheyReturn() {
    QTemporaryDir dir;
    TOfferStore store(dir.filePath(QStringLiteral("offers.sqlite")));
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addSecs(-3600);
    const QDateTime t2 = t1.addSecs(600);
    const QDateTime t3 = t2.addSecs(600);
    const TTicketListing a = Offer("http://s/a", QStringLiteral("a"));
    const TTicketListing b = Offer("http://s/b", QStringLiteral("b"), QStringLiteral("K1"));
    const TTicketListing w = Offer("http://s/w", QStringLiteral("w"), QStringLiteral("Z9"));
    const TTicketListing x = Offer("http://s/x", QStringLiteral("x"), QStringLiteral("D1"));
    QVERIFY(Record(store, kWeifang, {w}, t1));
    QVERIFY(Record(store, kT25, {a, b, x}, t1));

    // b and x leave the page: gone since then, out of the watch, still in its history.
    const auto left = Record(store, kT25, {a}, t2);
    QVERIFY(left && left->Saved);
    QCOMPARE(left->News, std::vector{TOfferNews::Known});
    QCOMPARE(Lines(*Load(store, kT25)), Lines(std::vector{a}));
    auto history = Load(store, kT25, true);
    QCOMPARE(Find(*history, "http://s/b")->GoneSince, t2);
    QCOMPARE(Find(*history, "http://s/b")->LastSeen, t1);
    QVERIFY(!Find(*history, "http://s/a")->IsGone());

    // b comes back, a leaves, a re-post of a and a copy of the other watch's
    // offer come: the news is told against this watch's listings only.
    TTicketListing repost = a;
    repost.Data.Url = "http://s/a-again";
    TTicketListing copy = w;
    copy.Data.Url = "http://s/w-copy";
    const auto back = Record(store, kT25, {b, repost, copy}, t3);
    QVERIFY(back && back->Saved);
    using N = TOfferNews;
    QCOMPARE(back->News, (std::vector<N>{N::Known, N::Reposted, N::New}));
    QCOMPARE(Lines(*Load(store, kT25)), Lines(std::vector{b, repost, copy}));
    history = Load(store, kT25, true);
    QVERIFY(!Find(*history, "http://s/b")->IsGone());
    QCOMPARE(Find(*history, "http://s/b")->FirstSeen, t1);
    QCOMPARE(Find(*history, "http://s/a")->GoneSince, t3);
    // The page in its order, then the gone ones, lately gone first.
    QCOMPARE(Lines(*history), Lines(std::vector{b, repost, copy})
                                  << Lines(std::vector{a}).first() + QStringLiteral("|gone")
                                  << Lines(std::vector{x}).first() + QStringLiteral("|gone"));

    // Removing a watch takes its listings and leaves the others.
    store.RemoveWatch(kT25);
    QVERIFY(Load(store, kT25, true)->Offers.empty());
    QVERIFY(!Load(store, kT25)->LastRefreshed.isValid());
    QCOMPARE(Lines(*Load(store, kWeifang)), Lines(std::vector{w}));
    const auto again = Record(store, kT25, {a}, t3.addSecs(60));
    QCOMPARE(again->News, std::vector{TOfferNews::New});
}

void TestOfferStore::anAddressTwiceOnAPageIsRecordedAsFirstListed() {
    QTemporaryDir dir;
    TOfferStore store(dir.filePath(QStringLiteral("offers.sqlite")));
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addSecs(-600);
    const TTicketListing a = Offer("http://s/a", QStringLiteral("a"));
    TTicketListing aCheaper = a;
    aCheaper.Cells[0] = QStringLiteral("a 降价");
    const TTicketListing n = Offer("http://s/n", QStringLiteral("n"));
    TTicketListing nAgain = n;
    nAgain.Cells[0] = QStringLiteral("n again");
    QVERIFY(Record(store, kT25, {a}, t1));
    // A known address changed, then as it was; a new one, then changed.
    const auto twice = Record(store, kT25, {aCheaper, a, n, nAgain}, t1.addSecs(60));
    QVERIFY(twice && twice->Saved);
    QCOMPARE(Lines(*Load(store, kT25, true)), Lines(std::vector{aCheaper, n}));
    // Each listing of a known address is known, the second as the first.
    using enum TOfferNews;
    QCOMPARE(twice->News, (std::vector{Known, Known, New, Known}));
}

void TestOfferStore::unchangedPageIsSeenAgain() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offers.sqlite"));
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addDays(-3);
    const QDateTime t2 = t1.addSecs(47 * 3600);
    const TTicketListing a = Offer("http://s/a", QStringLiteral("a"));
    const TTicketListing b = Offer("http://s/b", QStringLiteral("b"), QStringLiteral("K1"));
    const TTicketListing w = Offer("http://s/w", QStringLiteral("w"), QStringLiteral("Z9"));
    {
        TOfferStore store(path);
        QVERIFY(Record(store, kT25, {a, b}, t1));
        QVERIFY(Record(store, kT25, {a}, t1.addSecs(60)));
        QVERIFY(Record(store, kWeifang, {w}, t1));
        // The site answers "unchanged" for 47 hours; the store is closed at once.
        store.RecordUnchanged(kT25, t2);
        store.RecordUnchanged(QStringLiteral("G101"), t2);
    }
    TOfferStore store(path);
    const auto t25 = Load(store, kT25, true);
    QVERIFY(t25);
    QCOMPARE(t25->LastRefreshed, t2);
    QCOMPARE(Find(*t25, "http://s/a")->LastSeen, t2);
    QCOMPARE(Find(*t25, "http://s/a")->FirstSeen, t1);
    // What had left the page, and the other watches, stay as they were.
    QCOMPARE(Find(*t25, "http://s/b")->LastSeen, t1);
    QCOMPARE(Find(*t25, "http://s/b")->GoneSince, t1.addSecs(60));
    const auto weifang = Load(store, kWeifang);
    QCOMPARE(weifang->LastRefreshed, t1);
    QCOMPARE(weifang->Offers.front().LastSeen, t1);
    QVERIFY(Load(store, QStringLiteral("G101"))->Offers.empty());
    // Two days after the first sight, a's re-post is told as one.
    TTicketListing repost = a;
    repost.Data.Url = "http://s/a-again";
    const auto later = Record(store, kT25, {repost}, t1.addSecs(49 * 3600));
    QVERIFY(later);
    QCOMPARE(later->News, std::vector{TOfferNews::Reposted});
}

void TestOfferStore::brokenStoreIsSetAside_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("garbage") << QStringLiteral("garbage");
    QTest::newRow("zero bytes") << QStringLiteral("zero bytes");
    QTest::newRow("a folder in its place") << QStringLiteral("folder");
    QTest::newRow("another program's database") << QStringLiteral("foreign");
    QTest::newRow("failed integrity check") << QStringLiteral("integrity");
}

void TestOfferStore::brokenStoreIsSetAside() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offers.sqlite"));
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addSecs(-60);
    QFile file(path);
    if (kind == QStringLiteral("garbage")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(8192, '\x5a').prepend("not a database at all\n"));
        file.close();
    } else if (kind == QStringLiteral("zero bytes")) {
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
    } else if (kind == QStringLiteral("folder")) {
        QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("offers.sqlite/inside")));
    } else if (kind == QStringLiteral("foreign")) {
        QVERIFY(RunSql(path, "CREATE TABLE notes (line TEXT)"));
    } else {
        {
            TOfferStore store(path);
            QVERIFY(Record(store, kT25, Page("zzqq", 50), t1));
        }
        // One address's index entry altered in place: every page still
        // reads, but the index no longer matches its table.
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray bytes = file.readAll();
        const qsizetype at = bytes.lastIndexOf("http://site/zzqq17");
        QVERIFY(at > 0);
        bytes[at + 17] = '8';
        file.seek(0);
        file.write(bytes);
        file.close();
    }
    const QByteArray before =
        QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    file.close();

    {
        TOfferStore store(path);
        QSignalSpy status(&store, &TOfferStore::StatusText);
        const auto recorded = Record(store, kT25, Page("fresh", 3), t1);
        QVERIFY(recorded && recorded->Saved);
        const QStringList aside = QDir(dir.path())
                                      .entryList({QStringLiteral("offers.sqlite.broken-*")},
                                                 QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        QVERIFY2(kAsideName.match(aside[0]).hasMatch(), qPrintable(aside[0]));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status[0][0].toString(), StoreSetAsideText(aside[0]));
        const QString keptPath = dir.filePath(aside[0]);
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QFileInfo(keptPath + QStringLiteral("/inside")).isDir());
        } else {
            QFile kept(keptPath);
            QVERIFY(kept.open(QIODevice::ReadOnly));
            QCOMPARE(kept.readAll(), before);
        }
    }
    // The new store is whole: what it recorded is there after a restart, and
    // nothing is said again.
    TOfferStore store(path);
    QSignalSpy status(&store, &TOfferStore::StatusText);
    const auto t25 = Load(store, kT25);
    QVERIFY(t25);
    QCOMPARE(Lines(*t25), Lines(Page("fresh", 3)));
    QCOMPARE(status.count(), 0);
}

void TestOfferStore::newerStoreIsLeftUntouched() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offers.sqlite"));
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addSecs(-600);
    {
        TOfferStore store(path);
        QVERIFY(Record(store, kT25, Page("old", 3), t1));
    }
    // A newer version of the program has been at it.
    QVERIFY(RunSql(path, "PRAGMA user_version = 2"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();

    for (int run = 0; run < 2; ++run) {
        TOfferStore store(path);
        QSignalSpy status(&store, &TOfferStore::StatusText);
        // Nothing is read from it: what this run sees is known, in memory.
        const auto recorded = Record(store, kT25, Page("new", 2), t1.addSecs(60));
        QVERIFY(recorded && recorded->Saved);
        QCOMPARE(recorded->News, std::vector<TOfferNews>(2, TOfferNews::New));
        QCOMPARE(Lines(*Load(store, kT25, true)), Lines(Page("new", 2)));
        store.RecordUnchanged(kT25, t1.addSecs(120));
        store.RemoveWatch(kWeifang);
        QCOMPARE(Load(store, kT25)->LastRefreshed, t1.addSecs(120));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status[0][0].toString(), StoreNewerText());
    }
    // Neither moved nor written, nothing beside it: back with the newer
    // version (here: told it is ours again) every offer is there.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
             QStringList{QStringLiteral("offers.sqlite")});
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    file.close();
    QVERIFY(RunSql(path, "PRAGMA user_version = 1"));
    TOfferStore store(path);
    QCOMPARE(Lines(*Load(store, kT25, true)), Lines(Page("old", 3)));
}

void TestOfferStore::unwritableStoreGoesOnInMemory_data() {
    QTest::addColumn<QString>("kind");
    QTest::newRow("its folder cannot be made") << QStringLiteral("blocked");
    QTest::newRow("read-only folder") << QStringLiteral("read-only folder");
    QTest::newRow("read-only folder and store") << QStringLiteral("read-only store");
    QTest::newRow("disk full before the first store") << QStringLiteral("full at start");
    QTest::newRow("disk full during a refresh") << QStringLiteral("full later");
}

void TestOfferStore::unwritableStoreGoesOnInMemory() {
    QFETCH(QString, kind);
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("data"));
    QString path = folder + QStringLiteral("/offers.sqlite");
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addSecs(-600);
    const QDateTime t2 = t1.addSecs(300);
    const bool storeBefore =
        kind == QStringLiteral("read-only store") || kind == QStringLiteral("full later");
    QVERIFY(QDir().mkpath(folder));
    if (storeBefore) {
        TOfferStore store(path);
        QVERIFY(Record(store, kT25, Page("old", 3), t1));
    }
#ifdef Q_OS_WIN
    if (kind.startsWith(QStringLiteral("full")))
        QSKIP("Windows has no file size limit to play a full disk with");
#else
    std::unique_ptr<TFileSizeLimit> full;
#endif
    std::unique_ptr<TReadOnly> readOnly;
    if (kind == QStringLiteral("blocked")) {
        // Where the folder should be there is a file, for root too.
        QFile blocker(folder + QStringLiteral("/blocker"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        path = blocker.fileName() + QStringLiteral("/more/offers.sqlite");
    } else if (kind.startsWith(QStringLiteral("read-only"))) {
        readOnly = std::make_unique<TReadOnly>(folder, storeBefore ? path : QString());
        if (!readOnly->Binds()) QSKIP("permissions do not hold this user back");
    }
#ifndef Q_OS_WIN
    if (kind == QStringLiteral("full at start")) full = std::make_unique<TFileSizeLimit>(0);
    if (kind == QStringLiteral("full later")) full = std::make_unique<TFileSizeLimit>(96 * 1024);
#endif

    {
        TOfferStore store(path);
        QSignalSpy status(&store, &TOfferStore::StatusText);
        // A page too big for the room left, where room is short.
        const auto recorded = Record(store, kT25, Page("new", 2000), t2);
        QVERIFY(recorded && recorded->Saved);
        QCOMPARE(recorded->News.size(), size_t(2000));
        const auto t25 = Load(store, kT25, true);
        QVERIFY(t25);
        QCOMPARE(t25->Offers.size(), size_t(storeBefore ? 2003 : 2000));
        QCOMPARE(t25->LastRefreshed, t2);
        store.RemoveWatch(kWeifang);
        QVERIFY(Load(store, kWeifang));
        QCOMPARE(status.count(), 1);
        QCOMPARE(status[0][0].toString(), StoreNotSavingText());
    }
#ifndef Q_OS_WIN
    full.reset();
#endif
    readOnly.reset();
    // Nothing half made or moved is left behind: a store made now starts from
    // what was there before.
    QCOMPARE(QDir(folder).entryList({QStringLiteral("offers.sqlite?*")}, QDir::Files),
             QStringList());
    if (kind != QStringLiteral("blocked")) {
        TOfferStore store(path);
        QSignalSpy status(&store, &TOfferStore::StatusText);
        const auto t25 = Load(store, kT25, true);
        QVERIFY(t25);
        QCOMPARE(Lines(*t25), storeBefore ? Lines(Page("old", 3)) : QStringList());
        QCOMPARE(status.count(), 0);
    }
}

void TestOfferStore::pruningKeeps90DaysAnd10000PerWatch() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offers.sqlite"));
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const std::vector<TTicketListing> many = Page("q", 10000);
    {
        TOfferStore store(path);
        // T25: one listing last seen 91 days ago, one 89 days ago.
        QVERIFY(Record(store, kT25, Page("old", 1), now.addDays(-91)));
        QVERIFY(Record(store, kT25, Page("recent", 1), now.addDays(-89)));
        // K1234: 5 listings gone an hour ago, then 10,000 on the page.
        QVERIFY(Record(store, QStringLiteral("K1234"), Page("p", 5), now.addSecs(-7200)));
        const auto big = Record(store, QStringLiteral("K1234"), many, now.addSecs(-3600));
        QVERIFY(big && big->Saved);
        // Z1: refreshed last 95 days ago.
        QVERIFY(Record(store, QStringLiteral("Z1"), Page("z", 2), now.addDays(-95)));
        QCOMPARE(Load(store, QStringLiteral("K1234"), true)->Offers.size(), size_t(10005));
    }
    TOfferStore store(path);
    QCOMPARE(Lines(*Load(store, kT25, true)), Lines(Page("recent", 1)));
    const auto k1234 = Load(store, QStringLiteral("K1234"), true);
    QCOMPARE(Lines(*k1234), Lines(many));
    const auto z1 = Load(store, QStringLiteral("Z1"), true);
    QVERIFY(z1->Offers.empty());
    QVERIFY(!z1->LastRefreshed.isValid());
}

void TestOfferStore::twoStoresShareOneFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data/offers.sqlite"));
    const QDateTime t0 = QDateTime::currentDateTimeUtc().addSecs(-600);
    // Two programs start on one file at once, each records its refreshes.
    TOfferStore one(path);
    TOfferStore two(path);
    QSignalSpy saidOne(&one, &TOfferStore::StatusText);
    QSignalSpy saidTwo(&two, &TOfferStore::StatusText);
    int saved = 0;
    const auto count = [&](const TRecordedRefresh& r) { saved += r.Saved ? 1 : 0; };
    for (int round = 0; round < 10; ++round) {
        one.RecordRefresh(kT25, Page("one" + std::to_string(round) + "-", 200), t0.addSecs(round),
                          nullptr, count);
        two.RecordRefresh(kWeifang, Page("two" + std::to_string(round) + "-", 200),
                          t0.addSecs(round), nullptr, count);
    }
    QVERIFY(QTest::qWaitFor([&] { return saved == 20; }, kWaitMs));
    QCOMPARE(Lines(*Load(two, kT25)), Lines(Page("one9-", 200)));
    QCOMPARE(Lines(*Load(one, kWeifang)), Lines(Page("two9-", 200)));
    QCOMPARE(Load(one, kT25, true)->Offers.size(), size_t(2000));
    QCOMPARE(saidOne.count() + saidTwo.count(), 0);
}

void TestOfferStore::fileHeldByAnotherProgramStillTellsTheNews() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("offers.sqlite"));
    const QDateTime t1 = QDateTime::currentDateTimeUtc().addSecs(-600);
    TOfferStore store(path);
    QSignalSpy status(&store, &TOfferStore::StatusText);
    QVERIFY(Record(store, kT25, Page("a", 3), t1));
    std::vector<TTicketListing> later = Page("a", 3);
    later.push_back(Offer("http://site/new", QStringLiteral("new")));
    {
        // Another program takes the file for writing and keeps it past the
        // busy time-out: the refresh is not saved, but what was seen before
        // is still known, and the file is still used.
        TOtherProgram other(path);
        QVERIFY(other.Run("BEGIN IMMEDIATE"));
        const auto held = Record(store, kT25, later, t1.addSecs(60));
        QVERIFY(held);
        QVERIFY(!held->Saved);
        using N = TOfferNews;
        QCOMPARE(held->News, (std::vector<N>{N::Known, N::Known, N::Known, N::New}));
        QVERIFY(other.Run("ROLLBACK"));
    }
    const auto freed = Record(store, kT25, later, t1.addSecs(120));
    QVERIFY(freed && freed->Saved);
    QCOMPARE(freed->News.back(), TOfferNews::New);
    QCOMPARE(status.count(), 0);
    TOfferStore again(path);
    QCOMPARE(Lines(*Load(again, kT25)), Lines(later));
}

void TestOfferStore::answersComeLaterAndOnlyToLivingReceivers() {
    QTemporaryDir dir;
    TOfferStore store(dir.filePath(QStringLiteral("offers.sqlite")));
    auto gone = std::make_unique<QObject>();
    QObject living;
    bool goneCalled = false;
    QThread* calledOn = nullptr;
    store.LoadWatch(kT25, gone.get(), [&](const TStoredWatch&) { goneCalled = true; });
    store.LoadWatch(kT25, &living,
                    [&](const TStoredWatch&) { calledOn = QThread::currentThread(); });
    QVERIFY(calledOn == nullptr);
    gone.reset();
    QVERIFY(QTest::qWaitFor([&] { return calledOn != nullptr; }, kWaitMs));
    QCOMPARE(calledOn, QThread::currentThread());
    QVERIFY(!goneCalled);
}

QTEST_GUILESS_MAIN(TestOfferStore)
#include "tst_offer_store.moc"
