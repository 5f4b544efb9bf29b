// When a watch's offers come and how long they stay, from recorded histories
// on a clock of the test's own, in the time zone each row names.
#include <QTest>
#include <ctime>

#include "watch/WatchStats.h"

namespace {

// "title|train|url|first seen|last seen|gone since (empty: still listed)",
// local times "yyyy-MM-dd HH:mm" in the row's zone.
std::vector<TStoredOffer> Recorded(const QStringList& Rows) {
    // An empty text gives an invalid QDateTime, which is how an offer that is still listed is
    // marked. Other texts are read as local time, so the zone must be set before this runs.
    const auto at = [](const QString& text) {
        return text.isEmpty() ? QDateTime()
                              : QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    };
    std::vector<TStoredOffer> history;
    for (const QString& row : Rows) {
        // Empty parts are kept, so a row ending in "|" still has a sixth field, an empty one, for
        // f[5] to read.
        const QStringList f = row.split(QLatin1Char('|'));
        TStoredOffer offer;
        // The last three cells are the same in every row, so among the cells only title and train
        // tell offers apart. A re-post is written as the same title and train with another url.
        offer.Listing.Cells = {f[0], f[1], QStringLiteral("硬卧"), QStringLiteral("2026-12-20"),
                               QStringLiteral("12-01 08:00")};
        offer.Listing.Data.Url = f[2].toStdString();
        offer.FirstSeen = at(f[3]);
        offer.LastSeen = at(f[4]);
        offer.GoneSince = at(f[5]);
        history.push_back(offer);
    }
    return history;
}

// "hour:count ..." (or weekday, Monday 1) as the counts of every slot.
template <size_t N>
std::array<int, N> Counts(const QString& Text, int First) {
    // Zeroed first, so the hours or weekdays a text leaves out are expected to be 0, not ignored.
    std::array<int, N> counts{};
    // Skipping empty parts matters for the empty text: it would otherwise give one empty pair,
    // read as 0, and with First 1 that is a slot before the array. With First 1, "2:1" sets slot
    // 1, Tuesday.
    for (const QString& pair : Text.split(QLatin1Char(' '), Qt::SkipEmptyParts))
        counts[size_t(pair.section(QLatin1Char(':'), 0, 0).toInt() - First)] =
            pair.section(QLatin1Char(':'), 1).toInt();
    return counts;
}

// Sets the zone for the whole process and leaves it set, so each row of the counting test calls
// this before it reads any time.
void UseZone(const QByteArray& Zone) {
#ifdef Q_OS_WIN
    // Windows' C library reads TZ in its own form only, with no zone names;
    // China has no summer time.
    qputenv("TZ", Zone == "Asia/Shanghai" ? QByteArray("CST-8") : Zone);
    // Makes the C library read TZ again; changing the variable alone need not reach its
    // conversions. In "CST-8" the sign is reversed: it means eight hours ahead of UTC.
    _tzset();
#else
    qputenv("TZ", Zone);
    tzset();
#endif
}

}  // namespace

// Checks the statistics in three steps: the figures computed from a history, the busy hours picked
// from the hourly counts, and the sentence made of the figures. The later two get their counts
// directly, so a mistake in the first does not spread to them. Qt runs a test once for each row
// its _data function adds.
class TestWatchStats : public QObject {
    Q_OBJECT

private slots:
    void countsWhenOffersComeAndHowLongTheyStay_data();
    void countsWhenOffersComeAndHowLongTheyStay();
    void busyHours_data();
    void busyHours();
    void sentenceTellsTheFiguresAndHowExactTheyAre();
};

// The rows keep their times as text, because they are made before any row's zone is set; the test
// turns them into times afterwards.
void TestWatchStats::countsWhenOffersComeAndHowLongTheyStay_data() {
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QStringList>("history");
    QTest::addColumn<QString>("now");
    QTest::addColumn<QString>("byHour");
    QTest::addColumn<QString>("byWeekday");
    QTest::addColumn<int>("offers");
    QTest::addColumn<int>("days");
    QTest::addColumn<double>("median");  // -1: none went

    // 2026-12-01 is a Tuesday.
    QTest::newRow("offers at fixed hours; the first refresh's were there before")
        << QByteArray("Asia/Shanghai")
        << QStringList{QStringLiteral(
                           "早|T25|a|2026-12-01 06:00|2026-12-01 09:00|2026-12-01 09:05"),
                       QStringLiteral("早|T26|b|2026-12-01 06:00|2026-12-02 06:00|"),
                       QStringLiteral(
                           "一|T25|c|2026-12-01 07:10|2026-12-01 07:20|2026-12-01 07:25"),
                       QStringLiteral(
                           "二|T25|d|2026-12-02 07:40|2026-12-02 08:10|2026-12-02 08:15"),
                       QStringLiteral(
                           "三|T25|e|2026-12-03 08:20|2026-12-03 09:10|2026-12-03 09:15"),
                       QStringLiteral(
                           "四|T25|f|2026-12-05 19:30|2026-12-05 21:25|2026-12-05 21:30")}
        << QStringLiteral("2026-12-10 12:00") << QStringLiteral("7:2 8:1 19:1")
        << QStringLiteral("2:1 3:1 4:1 6:1") << 4 << 10 << 45.0;
    // Only b has both ends: 10:00 to 11:00, 60 minutes. Counting the first refresh's a with its 5
    // minutes would make the median 32.5.
    QTest::newRow("offers still listed count for when they came, not how long")
        << QByteArray("Asia/Shanghai")
        << QStringList{QStringLiteral(
                           "早|T25|a|2026-12-01 06:00|2026-12-01 06:00|2026-12-01 06:05"),
                       QStringLiteral(
                           "一|T25|b|2026-12-01 10:00|2026-12-01 10:55|2026-12-01 11:00"),
                       QStringLiteral("二|T25|c|2026-12-01 11:00|2026-12-02 11:00|")}
        << QStringLiteral("2026-12-02 11:00") << QStringLiteral("10:1 11:1")
        << QStringLiteral("2:2") << 2 << 2 << 60.0;
    // b and b2 make one stay from 08:00 to 11:00, 180 minutes, and b3 stays 10, so the median is
    // 95. Days are calendar dates from the first record to now, both included: 12-01 to 12-05 is
    // 5, though less than four times 24 hours have passed.
    QTest::newRow("a re-post counts once, from its first sighting to its last going")
        << QByteArray("Asia/Shanghai")
        << QStringList{QStringLiteral("早|T25|a|2026-12-01 06:00|2026-12-01 06:00|"),
                       QStringLiteral(
                           "一|T25|b|2026-12-01 08:00|2026-12-01 08:55|2026-12-01 09:00"),
                       QStringLiteral(
                           "一|T25|b2|2026-12-01 10:00|2026-12-01 10:55|2026-12-01 11:00"),
                       // Three days on it is another offer of the same kind.
                       QStringLiteral(
                           "一|T25|b3|2026-12-04 10:00|2026-12-04 10:05|2026-12-04 10:10")}
        << QStringLiteral("2026-12-05 00:00") << QStringLiteral("8:1 10:1")
        << QStringLiteral("2:1 5:1") << 2 << 5 << 95.0;
    // b is no offer of the first refresh, so only its age, 51 days, leaves it out. The history
    // spans 71 dates, but Days stops at 30.
    QTest::newRow("only the last 30 days count")
        << QByteArray("Asia/Shanghai")
        << QStringList{QStringLiteral(
                           "早|T25|a|2026-10-01 06:00|2026-10-01 06:00|2026-10-01 06:05"),
                       QStringLiteral(
                           "旧|T25|b|2026-10-20 09:00|2026-10-20 09:10|2026-10-20 09:15"),
                       QStringLiteral(
                           "新|T25|c|2026-12-01 09:00|2026-12-01 09:25|2026-12-01 09:30")}
        << QStringLiteral("2026-12-10 12:00") << QStringLiteral("9:1") << QStringLiteral("2:1") << 1
        << 30 << 30.0;
    // 23:50 to 00:20 is 30 minutes, counted at hour 23 on Tuesday; the part after midnight adds
    // nothing to Wednesday.
    QTest::newRow("an offer over midnight belongs to the hour and day it came")
        << QByteArray("Asia/Shanghai")
        << QStringList{QStringLiteral("早|T25|a|2026-12-01 06:00|2026-12-01 06:00|"),
                       QStringLiteral(
                           "夜|T25|b|2026-12-01 23:50|2026-12-02 00:15|2026-12-02 00:20")}
        << QStringLiteral("2026-12-02 06:00") << QStringLiteral("23:1") << QStringLiteral("2:1")
        << 1 << 2 << 30.0;
    // Clocks went from 02:00 to 03:00 that night: 01:30 to 03:30 is one hour.
    QTest::newRow("over a change to summer time")
        << QByteArray("Europe/Berlin")
        << QStringList{QStringLiteral("早|T25|a|2026-03-28 06:00|2026-03-28 06:00|"),
                       QStringLiteral(
                           "夜|T25|b|2026-03-29 01:30|2026-03-29 03:25|2026-03-29 03:30"),
                       QStringLiteral(
                           "晨|T25|c|2026-03-29 03:15|2026-03-29 03:25|2026-03-29 03:30")}
        << QStringLiteral("2026-03-30 06:00") << QStringLiteral("1:1 3:1") << QStringLiteral("7:2")
        << 2 << 3 << 37.5;
    // Without a first refresh to start from, Days is 0 and the median has no value, which the -1
    // stands for.
    QTest::newRow("nothing recorded")
        << QByteArray("Asia/Shanghai") << QStringList() << QStringLiteral("2026-12-10 12:00")
        << QString() << QString() << 0 << 0 << -1.0;
}

void TestWatchStats::countsWhenOffersComeAndHowLongTheyStay() {
    QFETCH(QByteArray, zone);
    QFETCH(QStringList, history);
    QFETCH(QString, now);
    QFETCH(QString, byHour);
    QFETCH(QString, byWeekday);
    QFETCH(int, offers);
    QFETCH(int, days);
    QFETCH(double, median);
#ifdef Q_OS_WIN
    if (zone != "Asia/Shanghai")
        QSKIP("Windows' C library knows the United States' summer time rules only");
#endif
    UseZone(zone);

    // The clock is passed in, so the results don't depend on the day the test runs.
    const TWatchStats stats = ComputeWatchStats(
        Recorded(history), QDateTime::fromString(now, QStringLiteral("yyyy-MM-dd HH:mm")), 5);

    // Held counts every record, also those Offers leaves out: 6 against 4 in the first row.
    QCOMPARE(stats.Held, int(history.size()));
    QCOMPARE(stats.NewByHour, (Counts<24>(byHour, 0)));
    QCOMPARE(stats.NewByWeekday, (Counts<7>(byWeekday, 1)));
    QCOMPARE(stats.Offers, offers);
    QCOMPARE(stats.Days, days);
    QCOMPARE(stats.IntervalMinutes, 5);
    QCOMPARE(stats.ListedMinutesMedian.value_or(-1), median);
}

void TestWatchStats::busyHours_data() {
    QTest::addColumn<QString>("byHour");
    QTest::addColumn<QStringList>("busy");

    // The end of a range is the hour after its last one: counts at 7 and 8 read 7–9.
    QTest::newRow("mornings and evenings")
        << QStringLiteral("3:1 7:30 8:40 12:2 19:20 20:25 23:1")
        << QStringList{QStringLiteral("7–9点"), QStringLiteral("19–21点")};
    // The run at 2 has 10 offers, the others 60 and 24, so it is dropped. The result follows the
    // clock, not the counts.
    QTest::newRow("the two busiest runs, in the order of the clock")
        << QStringLiteral("2:10 9:30 10:30 15:12 16:12")
        << QStringList{QStringLiteral("9–11点"), QStringLiteral("15–17点")};
    // Hours 23, 0 and 1 are neighbours on the clock and must come out as one run, not be cut at
    // the array's end.
    QTest::newRow("over midnight")
        << QStringLiteral("0:9 1:9 6:1 23:9") << QStringList{QStringLiteral("23–2点")};
    QTest::newRow("every hour alike")
        << QStringLiteral(
               "0:2 1:2 2:2 3:2 4:2 5:2 6:2 7:2 8:2 9:2 10:2 11:2 12:2 13:2 14:2 15:2 "
               "16:2 17:2 18:2 19:2 20:2 21:2 22:2 23:2")
        << QStringList();
    QTest::newRow("one offer is no pattern") << QStringLiteral("7:1") << QStringList();
    QTest::newRow("none") << QString() << QStringList();
}

void TestWatchStats::busyHours() {
    QFETCH(QString, byHour);
    QFETCH(QStringList, busy);
    QCOMPARE(BusyHours(Counts<24>(byHour, 0)), busy);
}

void TestWatchStats::sentenceTellsTheFiguresAndHowExactTheyAre() {
    TWatchStats stats;
    stats.Days = 30;
    stats.Offers = 142;
    stats.IntervalMinutes = 5;
    // These add up to 118, not 142: the sentence must take its total from Offers.
    stats.NewByHour = Counts<24>(QStringLiteral("7:30 8:40 12:2 19:20 20:25 23:1"), 0);
    stats.ListedMinutesMedian = 14.2;
    QCOMPARE(WatchStatsSentence(stats),
             QStringLiteral("近30天新增142条, 多在7–9点和19–21点出现, 一半在14分钟内下架。"
                            "以刷新间隔5分钟计, 误差约±5分钟。"));
    // 210 minutes are told as 3.5 hours, where 14.2 minutes were rounded to 14.
    stats.ListedMinutesMedian = 210;
    // Two offers in neighbouring hours are still too few to name a busy time.
    stats.NewByHour = Counts<24>(QStringLiteral("7:1 8:1"), 0);
    stats.Offers = 2;
    QCOMPARE(WatchStatsSentence(stats),
             QStringLiteral("近30天新增2条, 出现时间没有明显集中, 一半在3.5小时内下架。"
                            "以刷新间隔5分钟计, 误差约±5分钟。"));
    stats.ListedMinutesMedian.reset();
    QVERIFY(WatchStatsSentence(stats).contains(QStringLiteral("还没有下架的")));
}

// Nothing here opens a window, so the test needs no display.
QTEST_GUILESS_MAIN(TestWatchStats)
#include "tst_watch_stats.moc"
