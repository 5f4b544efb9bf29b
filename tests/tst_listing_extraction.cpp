/*
 * Checks how ticket listings are pulled out of a page's text and handed over in batches. Small
 * builders write a page in Unicode and the rows expected from it; the page is turned into code
 * page 936 before it is parsed. The same rows must come out whether the text is read whole, as it
 * grows, or straight from UTF-8, and the pattern search must agree with a true regular expression
 * match for match. The last tests drive the parser through a recording report, whose Wanted number
 * decides which batches are taken, and run it on a worker thread while the UI thread stands still.
 */
#include <QtTest>

#include "RecordingReport.h"
#include "platform/Cp936.h"
#include "platform/TextPattern.h"
#include "search/TicketPage.h"

namespace {

// One listing as the site writes it, in code page 936 (as DecodeUtf8Page leaves it).
QString listing(const QString& train, const QString& title, const QString& updated,
                const QString& call = QStringLiteral("clickTicket")) {
    // The four-argument arg() fills all places in one pass, so a percent sign inside a title is
    // not taken for another place. A null update time drops the whole update item, while an empty
    // but non-null one would leave an item with no text.
    return QStringLiteral(
               "<ul><li><a onclick=\"%1('%2', '硬卧', '2026-12-20', 'http://s/t/%2.html');\" "
               "href=\"http://s/t/%2.html\" title=\"%3\" target=\"_blank\">%3</a></li>\n"
               "<li class=\"route\">北京</li>%4</ul>\n")
        .arg(call, train, title,
             updated.isNull() ? QString() : QStringLiteral("<li class=\"\">%1</li>").arg(updated));
}

// A row as "title|train|carriage|date|updated|url", each in Unicode.
QString rowText(const TTicketRow& r) {
    // The fields come as code page 936 bytes, so they are converted before they are compared with
    // literals. A record of six empty fields gives five bars.
    return QStringList{Cp936::ToUnicode(r.Title),        Cp936::ToUnicode(r.TrainNo),
                       Cp936::ToUnicode(r.CarriageType), Cp936::ToUnicode(r.DepartDate),
                       Cp936::ToUnicode(r.UpdateTime),   Cp936::ToUnicode(r.Url)}
        .join(QLatin1Char('|'));
}

QStringList extract(const QString& page) {
    QStringList rows;
    // Returning true asks for the next row; the row is turned into text at once, while the
    // callback holds it.
    ExtractTicketRows(Cp936::FromUnicode(page), [&](TTicketRow&& r) {
        rows << rowText(r);
        return true;
    });
    return rows;
}

// The same, the text given to a reader as it grows by Piece bytes at a time.
QStringList extractGrowing(const QString& page, size_t piece) {
    // Pieces are counted in bytes of the converted text, so a cut can fall between the two bytes
    // of a Chinese character.
    const std::string text = Cp936::FromUnicode(page);
    QStringList rows;
    const auto take = [&](TTicketRow&& r) {
        rows << rowText(r);
        return true;
    };
    TTicketRowReader reader;
    size_t end = 0;
    // The loop body runs once even for empty text, so the reader is still told that the text has
    // ended. Piece must be above zero, or end would never advance.
    do {
        end = std::min(end + piece, text.size());
        // Each call passes the text from its very start, not just the new piece: ten bytes in
        // pieces of seven are read as the first 7, then all 10 with the end flag set.
        reader.Read(std::string_view(text).substr(0, end), end == text.size(), take);
    } while (end < text.size());
    return rows;
}

// Carriage, date and address repeat the fixed values in listing(), so the two must be changed
// together. The title comes first here, though the page's call names the train first.
QString row(const QString& train, const QString& title, const QString& updated) {
    return QStringList{title,
                       train,
                       QStringLiteral("硬卧"),
                       QStringLiteral("2026-12-20"),
                       updated,
                       QStringLiteral("http://s/t/%1.html").arg(train)}
        .join(QLatin1Char('|'));
}

}  // namespace

class TestListingExtraction : public QObject {
    Q_OBJECT

private slots:
    void patternIsTheSitesOwn();
    void extractsListings_data();
    void extractsListings();
    void literalChainSearchAgreesWithTheRegexEngine_data();
    void literalChainSearchAgreesWithTheRegexEngine();
    void emptyArgumentsStillGiveARecord();
    void parseHandsOverInPageOrderUntilUnwanted();
    void workerHandsOverWithoutWaitingForTheUiThread();
};

void TestListingExtraction::patternIsTheSitesOwn() {
    // Length and both ends pin the pattern, so an accidental edit shows here and not just as
    // missing rows.
    QCOMPARE(std::strlen(TicketPattern), size_t(147));
    QVERIFY(std::string_view(TicketPattern).starts_with("clickTicket"));
    QVERIFY(std::string_view(TicketPattern).ends_with("\\<\\/li\\>"));
}

void TestListingExtraction::extractsListings_data() {
    QTest::addColumn<QString>("page");
    QTest::addColumn<QStringList>("rows");

    const QString t1 = QStringLiteral("转让T25次北京至上海硬卧");
    const QString t2 = QStringLiteral("转让K51次济南至潍坊硬座");
    const QString u1 = QStringLiteral("2026-12-14 18:30");
    const QString u2 = QStringLiteral("2026-12-15 09:05");

    QTest::newRow("one listing") << QStringLiteral("<html>") +
                                        listing(QStringLiteral("T25"), t1, u1)
                                 << QStringList{row(QStringLiteral("T25"), t1, u1)};
    QTest::newRow("several in page order")
        << listing(QStringLiteral("T25"), t1, u1) + listing(QStringLiteral("K51"), t2, u2)
        << QStringList{row(QStringLiteral("T25"), t1, u1), row(QStringLiteral("K51"), t2, u2)};
    // The first match runs on to the next update item it can find, which lies in the K51 listing.
    // That swallows K51's own call, so two listings give one row, T25 with u2. The route item is
    // passed over because its class is not empty.
    QTest::newRow("missing update item borrows the next one's")
        << listing(QStringLiteral("T25"), t1, QString()) + listing(QStringLiteral("K51"), t2, u2)
        << QStringList{row(QStringLiteral("T25"), t1, u2)};
    // With no later update item to borrow, the K51 match cannot be completed and gives no row.
    QTest::newRow("last listing without update item")
        << listing(QStringLiteral("T25"), t1, u1) + listing(QStringLiteral("K51"), t2, QString())
        << QStringList{row(QStringLiteral("T25"), t1, u1)};
    QTest::newRow("line breaks inside fields are kept")
        << listing(QStringLiteral("T\r\n25"), QStringLiteral("转让\n硬卧"),
                   QStringLiteral("12-14\r\n18:30"))
        << QStringList{row(QStringLiteral("T\r\n25"), QStringLiteral("转让\n硬卧"),
                           QStringLiteral("12-14\r\n18:30"))};
    QTest::newRow("call name in another letter case")
        << listing(QStringLiteral("T25"), t1, u1, QStringLiteral("ClickTicket")) << QStringList{};
    QTest::newRow("no listings") << QStringLiteral("<html><body>无</body></html>") << QStringList{};
    QTest::newRow("empty text") << QString() << QStringList{};
}

void TestListingExtraction::extractsListings() {
    QFETCH(QString, page);
    QFETCH(QStringList, rows);
    QCOMPARE(extract(page), rows);
    // Read while the text grows, cut anywhere: the same rows, none early.
    for (size_t piece : {1, 2, 3, 7, 50}) QCOMPARE(extractGrowing(page, piece), rows);
}

void TestListingExtraction::literalChainSearchAgreesWithTheRegexEngine_data() {
    QTest::addColumn<QString>("page");
    const QString t = QStringLiteral("转让T25次");
    QTest::newRow("listings") << listing(QStringLiteral("T25"), t, QStringLiteral("1")) +
                                     listing(QStringLiteral("K51"), t, QStringLiteral("2"));
    QTest::newRow("missing update items") << listing(QStringLiteral("T25"), t, QString()) +
                                                 listing(QStringLiteral("K51"), t, QString()) +
                                                 QStringLiteral("<li class=\"\">x</li>");
    // The first call lacks its fourth argument and a whole listing follows, so both engines must
    // settle on the same start for the match.
    QTest::newRow("call cut short") << QStringLiteral("clickTicket('a', 'b', 'c'") +
                                           listing(QStringLiteral("T25"), t, QStringLiteral("1"));
    QTest::newRow("nested call names")
        << QStringLiteral("clickTicket('clickTicket('a', 'b', 'c', 'd');\" href=\"") +
               listing(QStringLiteral("T25"), t, QStringLiteral("1"));
    QTest::newRow("no listing") << QStringLiteral("<li class=\"\"></li>");
}

void TestListingExtraction::literalChainSearchAgreesWithTheRegexEngine() {
    // The listing pattern is searched as a chain of literals; the same pattern
    // with "(" written as a class is not a chain and goes through RE2.
    QFETCH(QString, page);
    std::string viaRegex(TicketPattern);
    // Only the first escaped bracket is changed, which leaves the meaning and the group numbers as
    // they were. If the pattern had none, replace() would throw.
    viaRegex.replace(viaRegex.find("\\("), 2, "[(]");
    const std::string text = Cp936::FromUnicode(page);
    TTextPattern chain(TicketPattern);
    TTextPattern regex(viaRegex);
    QVERIFY(regex.IsValid());
    bool more = chain.Exec(text);
    QCOMPARE(regex.Exec(text), more);
    while (more) {
        // Group 0 is the whole match and 1 to 7 are the captured parts.
        for (int g = 0; g <= 7; ++g) QCOMPARE(chain.Match(g), regex.Match(g));
        more = chain.ExecNext();
        // Comparing the result of each step also catches an engine that finds a match more or
        // fewer than the other.
        QCOMPARE(regex.ExecNext(), more);
    }
}

void TestListingExtraction::emptyArgumentsStillGiveARecord() {
    const QString page = QStringLiteral(
        "<a onclick=\"clickTicket('', '', '', '');\" href=\"\" title=\"\" target=\"_blank\"></a>"
        "<li class=\"\"></li>");
    QCOMPARE(extract(page), QStringList{QStringLiteral("|||||")});

    TRecordingReport report;
    // The 0 is the search number the report compares with Wanted, so these rows are accepted.
    ParseTicketPage(*report.Channel, Cp936::FromUnicode(page), 0);
    QCOMPARE(report.Rows.size(), size_t(1));
    QVERIFY(report.Rows[0].Data.Url.empty());
}

void TestListingExtraction::parseHandsOverInPageOrderUntilUnwanted() {
    const QString t1 = QStringLiteral("转让T25次");
    const QString t2 = QStringLiteral("转让K51次");
    TRecordingReport report;
    ParseTicketPage(*report.Channel,
                    Cp936::FromUnicode(listing(QStringLiteral("T25"), t1, QStringLiteral("1"))), 0);
    ParseTicketPage(*report.Channel,
                    Cp936::FromUnicode(listing(QStringLiteral("K51"), t2, QStringLiteral("2"))), 0);
    QCOMPARE(report.Rows.size(), size_t(2));
    const TTicketListing& first = report.Rows[0];
    // Cells hold Unicode text in the order title, train, carriage, date, update time; the address
    // is kept apart in Data.Url.
    QCOMPARE(first.Cells[0], t1);
    QCOMPARE(first.Cells[1], QStringLiteral("T25"));
    QCOMPARE(first.Cells[2], QStringLiteral("硬卧"));
    QCOMPARE(first.Cells[3], QStringLiteral("2026-12-20"));
    QCOMPARE(first.Cells[4], QStringLiteral("1"));
    QCOMPARE(report.Rows[1].Data.Url, std::string("http://s/t/K51.html"));

    // Thousands of listings go over in a few large batches, and once the
    // report turns a batch away no further one comes.
    QString page;
    for (int i = 0; i < 5000; ++i)
        page += listing(QStringLiteral("T%1").arg(i), t1, QStringLiteral("1"));
    report.Effects.clear();
    ParseTicketPage(*report.Channel, Cp936::FromUnicode(page), 0);
    // The two earlier rows are still there: 2 + 5000.
    QCOMPARE(report.Rows.size(), size_t(5002));
    QVERIFY(report.Effects.size() <= 5);
    report.Effects.clear();
    // The batches below still carry number 0, so the report refuses them.
    report.Wanted = 1;
    ParseTicketPage(*report.Channel, Cp936::FromUnicode(page), 0);
    // The refused batch is recorded as one effect but adds no rows, hence still 5002.
    QCOMPARE(report.Effects.size(), 1);
    QCOMPARE(report.Rows.size(), size_t(5002));

    // The page as read, decoded a piece at a time: the same rows, the same
    // batches, and the same stop.
    const std::vector<TTicketListing> fromText(report.Rows.begin() + 2, report.Rows.end());
    // The copy above skips the first two rows, which came from the single listings, so it lines up
    // with the 5000 read from UTF-8.
    report.Rows.clear();
    report.Effects.clear();
    report.Wanted = 0;
    const QByteArray utf8 = page.toUtf8();
    ParseRawTicketPage(*report.Channel, std::string_view(utf8.constData(), utf8.size()), 0);
    QCOMPARE(report.Rows.size(), fromText.size());
    for (size_t i = 0; i < fromText.size(); ++i) {
        QCOMPARE(report.Rows[i].Cells, fromText[i].Cells);
        QCOMPARE(report.Rows[i].Data.Url, fromText[i].Data.Url);
    }
    QVERIFY(report.Effects.size() <= 5);
    report.Rows.clear();
    report.Effects.clear();
    report.Wanted = 1;
    ParseRawTicketPage(*report.Channel, std::string_view(utf8.constData(), utf8.size()), 0);
    QCOMPARE(report.Effects.size(), 1);
    QVERIFY(report.Rows.empty());
}

void TestListingExtraction::workerHandsOverWithoutWaitingForTheUiThread() {
    // The UI thread runs no events until the worker is done: every batch is
    // posted, none waited for, and all come in page order once events run.
    QString page;
    for (int i = 0; i < 3000; ++i)
        page += listing(QStringLiteral("T%1").arg(i), QStringLiteral("转让"), QStringLiteral("1"));
    const std::string text = Cp936::FromUnicode(page);
    TRecordingReport report;
    // Declared after the text and the report, which the thread uses by reference, so it is
    // destroyed before them.
    std::unique_ptr<QThread> worker(
        QThread::create([&] { ParseTicketPage(*report.Channel, text, 0); }));
    worker->start();
    const bool finished = worker->wait(QDeadlineTimer(30000));
    if (!finished) {
        report.Channel->Close();  // releases a worker stuck waiting
        // The thread must have ended before the check below can leave the function, since
        // destroying a running QThread aborts the program.
        worker->wait();
    }
    QVERIFY(finished);
    // No events have run since the start, so a row here would mean the worker had called the
    // report directly.
    QVERIFY(report.Rows.empty());
    // Waiting here runs the event loop, which delivers the posted batches.
    QTRY_COMPARE(report.Rows.size(), size_t(3000));
    for (int i = 0; i < 3000; ++i)
        QCOMPARE(report.Rows[static_cast<size_t>(i)].Cells[1], QStringLiteral("T%1").arg(i));
    // More than one batch is needed to prove the point: a worker that waited for the first to be
    // taken would never have posted a second.
    QVERIFY(report.Effects.size() > 1);
}

QTEST_MAIN(TestListingExtraction)
#include "tst_listing_extraction.moc"
