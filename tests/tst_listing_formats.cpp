#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "Cp936.h"
#include "ListingFormats.h"

namespace {

// A listing whose title is title and whose address, as the page gives it, is
// code page 936 text.
TTicketListing listing(const QString& title) {
    return TTicketListing{{title, QStringLiteral("T25"), QStringLiteral("硬座"),
                           QStringLiteral("2026-12-29"), QStringLiteral("2026-12-10 12:07")},
                          TTickData{Cp936::FromUnicode(QStringLiteral("http://x/北京/1.html"))}};
}

// The object the json forms hold for listing(title).
QJsonObject objectOf(const QString& title) {
    return {{QStringLiteral("title"), title},
            {QStringLiteral("train"), QStringLiteral("T25")},
            {QStringLiteral("carriage"), QStringLiteral("硬座")},
            {QStringLiteral("departure"), QStringLiteral("2026-12-29")},
            {QStringLiteral("updated"), QStringLiteral("2026-12-10 12:07")},
            {QStringLiteral("url"), QStringLiteral("http://x/北京/1.html")}};
}

const QByteArray kRestOfRecord =
    QStringLiteral("T25,硬座,2026-12-29,2026-12-10 12:07,http://x/北京/1.html").toUtf8();

}  // namespace

// Listings written out for scripts and spreadsheets, field by field.
class TestListingFormats : public QObject {
    Q_OBJECT

private slots:
    void csvQuotesWhatNeedsIt_data();
    void csvQuotesWhatNeedsIt();
    void tsvKeepsOneLineAListing();
    void jsonHoldsEveryFieldAsText();
    void watchLineIsOneLineOfJson();
    void formatsAreNamedInLowerCaseOnly();
};

void TestListingFormats::csvQuotesWhatNeedsIt_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field");
    QTest::newRow("plain") << QStringLiteral("转让T25硬座") << QStringLiteral("转让T25硬座");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("comma") << QStringLiteral("硬座,2张") << QStringLiteral("\"硬座,2张\"");
    QTest::newRow("quotes doubled")
        << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    QTest::newRow("blanks and a tab stay bare")
        << QStringLiteral(" a\tb ") << QStringLiteral(" a\tb ");
}

void TestListingFormats::csvQuotesWhatNeedsIt() {
    QFETCH(QString, title);
    QFETCH(QString, field);
    const QByteArray expected = QByteArrayLiteral("\xEF\xBB\xBF") +
                                "title,train,carriage,departure,updated,url\r\n" + field.toUtf8() +
                                ',' + kRestOfRecord + "\r\n";
    QCOMPARE(FormatListings({listing(title)}, TListingFormat::Csv), expected);
}

void TestListingFormats::tsvKeepsOneLineAListing() {
    const QByteArray tsv =
        FormatListings({listing(QStringLiteral("a\tb\nc\r\nd")), listing(QStringLiteral("e"))},
                       TListingFormat::Tsv);
    QCOMPARE(tsv, QByteArray("title\ttrain\tcarriage\tdeparture\tupdated\turl\n") + "a b c  d\t" +
                      QByteArray(kRestOfRecord).replace(',', '\t') + "\ne\t" +
                      QByteArray(kRestOfRecord).replace(',', '\t') + '\n');
    QCOMPARE(FormatListings({}, TListingFormat::Tsv),
             QByteArray("title\ttrain\tcarriage\tdeparture\tupdated\turl\n"));
}

void TestListingFormats::jsonHoldsEveryFieldAsText() {
    const QString title = QStringLiteral("转让 \"T25\" \\ 硬座\n2张");
    const QJsonDocument document =
        QJsonDocument::fromJson(FormatListings({listing(title)}, TListingFormat::Json));
    QVERIFY(document.isArray());
    QCOMPARE(document.array().size(), 1);
    QCOMPARE(document.array().first().toObject(), objectOf(title));
    QCOMPARE(QJsonDocument::fromJson(FormatListings({}, TListingFormat::Json)).array(),
             QJsonArray());
}

void TestListingFormats::watchLineIsOneLineOfJson() {
    // Line breaks in the title or the watch's text must not start another line.
    const QString title = QStringLiteral("转让 \"T25\"\r\n硬座\n2张");
    const QString watch = QStringLiteral("北京\n上海");
    const QByteArray line = FormatListingLine(listing(title), watch);
    QVERIFY(line.endsWith('\n'));
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(!line.contains('\r'));
    QJsonObject expected = objectOf(title);
    expected.insert(QStringLiteral("watch"), watch);
    QCOMPARE(QJsonDocument::fromJson(line).object(), expected);
}

void TestListingFormats::formatsAreNamedInLowerCaseOnly() {
    QCOMPARE(ListingFormatNamed(u"tsv"), TListingFormat::Tsv);
    QCOMPARE(ListingFormatNamed(u"csv"), TListingFormat::Csv);
    QCOMPARE(ListingFormatNamed(u"json"), TListingFormat::Json);
    for (const QString& name : {QStringLiteral("JSON"), QStringLiteral("xml"), QString()})
        QVERIFY2(!ListingFormatNamed(name), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestListingFormats)
#include "tst_listing_formats.moc"
