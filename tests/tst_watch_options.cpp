/*
 * Feeds argument lists to TPelmoCommandLine and checks what it keeps of the watched texts and the
 * refresh interval, or that it refuses them. Qt Test runs the data function first and then the
 * test body once per row. A row with an empty refusal must be accepted and its texts and minutes
 * match; in the others Parse must fail with an error that contains the given word.
 */
#include <QtTest>

#include "cli/PelmoCommandLine.h"
#include "watch/WatchList.h"

// --watch and --interval as the command line reads them, before any
// application object exists.
class TestWatchOptions : public QObject {
    Q_OBJECT

private slots:
    void readsWatchesAndInterval_data();
    void readsWatchesAndInterval();
};

void TestWatchOptions::readsWatchesAndInterval_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("texts");  // watched, in order
    QTest::addColumn<int>("minutes");
    QTest::addColumn<QString>("refusal");  // what the error names; empty: accepted
    const QString watch = QStringLiteral("--watch");
    const QString interval = QStringLiteral("--interval");
    const QString t25 = QStringLiteral("T25");
    const QString k1234 = QStringLiteral("K1234");
    const QString beijing = QStringLiteral("北京");
    // Fills the list exactly to MaxWatches with distinct texts, G1, G2 and so on, because a
    // repeated text is refused for a reason of its own.
    QStringList most;
    QStringList mostTexts;
    for (int i = 1; i <= TWatchList::MaxWatches; ++i) {
        mostTexts << QStringLiteral("G%1").arg(i);
        most << watch << mostTexts.constLast();
    }

    QTest::newRow("none") << QStringList() << QStringList() << 5 << QString();
    QTest::newRow("one, every 5 minutes by default")
        << QStringList{watch, t25} << QStringList{t25} << 5 << QString();
    QTest::newRow("three in order, a station among them")
        << QStringList{watch, t25, watch, beijing, watch, k1234} << QStringList{t25, beijing, k1234}
        << 5 << QString();
    QTest::newRow("every minute") << QStringList{watch, t25, interval, QStringLiteral("1")}
                                  << QStringList{t25} << 1 << QString();
    // 1440 is 24 times 60, the longest interval accepted; 1441 is refused below. The interval also
    // comes before the watch here, so the order of the two must not matter.
    QTest::newRow("once a day") << QStringList{interval, QStringLiteral("1440"), watch, t25}
                                << QStringList{t25} << 1440 << QString();
    QTest::newRow("as many as the list holds") << most << mostTexts << 5 << QString();

    // The empty texts and the 0 minutes are fillers: the test returns after checking the error and
    // never compares them.
    const auto refused = [&](const char* name, const QStringList& arguments, const QString& said) {
        QTest::newRow(name) << arguments << QStringList() << 0 << said;
    };
    // T25 is not among the G texts, so it is the count that refuses this row and not a repeat.
    refused("one more than the list holds", most + QStringList{watch, t25}, watch);
    refused("no text", QStringList{watch}, watch);
    refused("an empty text", QStringList{watch, QString()}, watch);
    // The repeat is not next to its first use, and the error has to name the text itself, not the
    // option.
    refused("the same text twice", QStringList{watch, t25, watch, k1234, watch, t25}, t25);
    refused("with --search", QStringList{watch, t25, QStringLiteral("--search"), t25}, watch);
    refused("with --format",
            QStringList{watch, t25, QStringLiteral("--format"), QStringLiteral("json")},
            QStringLiteral("--format"));
    refused("interval without a watch", QStringList{interval, QStringLiteral("5")}, interval);
    refused("interval 0", QStringList{watch, t25, interval, QStringLiteral("0")}, interval);
    refused("interval past a day", QStringList{watch, t25, interval, QStringLiteral("1441")},
            interval);
    refused("interval below 0", QStringList{watch, t25, interval, QStringLiteral("-5")}, interval);
    refused("interval with a unit", QStringList{watch, t25, interval, QStringLiteral("5m")},
            interval);
    refused("interval a fraction", QStringList{watch, t25, interval, QStringLiteral("2.5")},
            interval);
    refused("interval empty", QStringList{watch, t25, interval, QString()}, interval);
    // Both values are the same, so giving the option twice is refused even when nothing conflicts.
    refused("interval twice",
            QStringList{watch, t25, interval, QStringLiteral("5"), interval, QStringLiteral("5")},
            interval);
}

void TestWatchOptions::readsWatchesAndInterval() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, texts);
    QFETCH(int, minutes);
    QFETCH(QString, refusal);
    TPelmoCommandLine commandLine;
    // The list begins with a program name, as argv does, and the row's arguments follow it.
    const bool accepted = commandLine.Parse(QStringList{QStringLiteral("PelmoSearch")} + arguments);
    if (!refusal.isEmpty()) {
        QVERIFY(!accepted);
        QVERIFY2(commandLine.Error().contains(refusal), qPrintable(commandLine.Error()));
        return;
    }
    QVERIFY2(accepted, qPrintable(commandLine.Error()));
    QCOMPARE(commandLine.WatchTexts(), texts);
    QCOMPARE(commandLine.Interval(), std::chrono::minutes(minutes));
    QVERIFY(!commandLine.SearchText());
}

QTEST_GUILESS_MAIN(TestWatchOptions)
#include "tst_watch_options.moc"
