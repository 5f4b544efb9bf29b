/*
 * Checks the exact output of FormatListings and FormatListingLine and the names that
 * ListingFormatNamed accepts. Most tests vary only the title: listing() puts it into a record
 * whose other fields are fixed, and the expected side repeats those fixed values, in kRestOfRecord
 * for the text forms and in objectOf() for json. A change to one of the three therefore needs the
 * same change in the others. Csv and tsv are compared byte for byte, while json is parsed again
 * first, so the order and spacing of its members don't matter.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include "platform/Cp936.h"
#include "watch/ListingFormats.h"

namespace {

// A listing whose title is title and whose address, as the page gives it, is
// code page 936 text.
TTicketListing listing(const QString& title) {
    // The expected values hold this address as Unicode text, so a format that passed the code page
    // 936 bytes on unchanged would differ at 北京.
    return TTicketListing{{title, QStringLiteral("T25"), QStringLiteral("硬座"),
                           QStringLiteral("2026-12-29"), QStringLiteral("2026-12-10 12:07")},
                          TTickData{Cp936::FromUnicode(QStringLiteral("http://x/北京/1.html"))}};
}

// The object the json forms hold for listing(title).
QJsonObject objectOf(const QString& title) {
    // Compared as a whole object, so a missing member, an extra one or a number in place of text
    // makes a test fail.
    return {{QStringLiteral("title"), title},
            {QStringLiteral("train"), QStringLiteral("T25")},
            {QStringLiteral("carriage"), QStringLiteral("硬座")},
            {QStringLiteral("departure"), QStringLiteral("2026-12-29")},
            {QStringLiteral("updated"), QStringLiteral("2026-12-10 12:07")},
            {QStringLiteral("url"), QStringLiteral("http://x/北京/1.html")}};
}

// No field here contains a comma or needs quotes. The tsv tests rely on that: they get their
// version by replacing each comma with a tab.
const QByteArray kRestOfRecord =
    QStringLiteral("T25,硬座,2026-12-29,2026-12-10 12:07,http://x/北京/1.html").toUtf8();

}  // namespace

// Listings written out for scripts and spreadsheets, field by field.
class TestListingFormats : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs a slot with its _data slot by name and runs it once for each row, so the two
    // must be renamed together.
    void csvQuotesWhatNeedsIt_data();
    void csvQuotesWhatNeedsIt();
    void tsvKeepsOneLineAListing();
    void tsvTurnsControlCharactersIntoBlanks_data();
    void tsvTurnsControlCharactersIntoBlanks();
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
    // The field ends in three quotes: two for the doubled one after hi, and one that closes the
    // field.
    QTest::newRow("quotes doubled")
        << QStringLiteral("say \"hi\"") << QStringLiteral("\"say \"\"hi\"\"\"");
    QTest::newRow("line feed") << QStringLiteral("a\nb") << QStringLiteral("\"a\nb\"");
    QTest::newRow("carriage return") << QStringLiteral("a\rb") << QStringLiteral("\"a\rb\"");
    QTest::newRow("blanks and a tab stay bare")
        << QStringLiteral(" a\tb ") << QStringLiteral(" a\tb ");
    // What a spreadsheet would run as a formula shows as text.
    QTest::newRow("starts with =") << QStringLiteral("=1+1") << QStringLiteral("\"'=1+1\"");
    // Neither a comma nor a quote here, yet the field is quoted: the apostrophe put before a
    // formula sign always comes with quotes in this table.
    QTest::newRow("starts with +") << QStringLiteral("+86 1") << QStringLiteral("\"'+86 1\"");
    QTest::newRow("starts with -") << QStringLiteral("-2+3") << QStringLiteral("\"'-2+3\"");
    QTest::newRow("starts with @") << QStringLiteral("@SUM(A1)") << QStringLiteral("\"'@SUM(A1)\"");
    QTest::newRow("starts with a tab") << QStringLiteral("\t=1") << QStringLiteral("\"'\t=1\"");
    QTest::newRow("starts with a carriage return")
        << QStringLiteral("\r=1") << QStringLiteral("\"'\r=1\"");
    // Both rules at once: the apostrophe goes just inside the opening quote, and the title's own
    // quotes are doubled after it.
    QTest::newRow("formula with quotes and a comma")
        << QStringLiteral("=HYPERLINK(\"http://e/\",\"票\")")
        << QStringLiteral("\"'=HYPERLINK(\"\"http://e/\"\",\"\"票\"\")\"");
    // Only the first character decides whether a title counts as a formula.
    QTest::newRow("signs inside stay bare")
        << QStringLiteral("T25=硬座-1+@") << QStringLiteral("T25=硬座-1+@");
}

void TestListingFormats::csvQuotesWhatNeedsIt() {
    QFETCH(QString, title);
    QFETCH(QString, field);
    // The file starts with the UTF-8 byte order mark, and the header ends in CR LF as the records
    // do.
    const QByteArray expected = QByteArrayLiteral("\xEF\xBB\xBF") +
                                "title,train,carriage,departure,updated,url\r\n" + field.toUtf8() +
                                ',' + kRestOfRecord + "\r\n";
    QCOMPARE(FormatListings({listing(title)}, TListingFormat::Csv), expected);
}

void TestListingFormats::tsvKeepsOneLineAListing() {
    const QByteArray tsv =
        FormatListings({listing(QStringLiteral("a\tb\nc\r\nd")), listing(QStringLiteral("e"))},
                       TListingFormat::Tsv);
    // Each control character becomes a blank of its own, so the CR LF between c and d leaves two.
    // The replacing is done on copies because replace() changes the array it is called on.
    QCOMPARE(tsv, QByteArray("title\ttrain\tcarriage\tdeparture\tupdated\turl\n") + "a b c  d\t" +
                      QByteArray(kRestOfRecord).replace(',', '\t') + "\ne\t" +
                      QByteArray(kRestOfRecord).replace(',', '\t') + '\n');
    // With no listings the header line is still written.
    QCOMPARE(FormatListings({}, TListingFormat::Tsv),
             QByteArray("title\ttrain\tcarriage\tdeparture\tupdated\turl\n"));
}

void TestListingFormats::tsvTurnsControlCharactersIntoBlanks_data() {
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("field");
    // Only the escape character is replaced; the rest of the sequence stays as plain text.
    QTest::newRow("terminal colour codes")
        << QStringLiteral("\x1b[31m红\x1b[0m") << QStringLiteral(" [31m红 [0m");
    QTest::newRow("title of the terminal window")
        << QStringLiteral("\x1b]0;x\x07票") << QStringLiteral(" ]0;x 票");
    // The length is given because fromUtf16 would otherwise stop at the NUL, right after a. Nine
    // characters go in and nine come out.
    QTest::newRow("nul, backspace, form feed, vertical tab")
        << QString::fromUtf16(u"a\0b\bc\fd\ve", 9) << QStringLiteral("a b c d e");
    QTest::newRow("delete") << QStringLiteral("a\x7f") << QStringLiteral("a ");
    // U+009B alone does the work of escape plus [, so blanking only the codes below the space
    // would let it through.
    QTest::newRow("C1 control sequence introducer")
        << QStringLiteral("a\u009b31m") << QStringLiteral("a 31m");
    // «, » and ¥ lie just above the C1 range, which ends at U+009F, and must survive.
    QTest::newRow("text stays as it is")
        << QStringLiteral("转让 T25 «硬座» ¥120") << QStringLiteral("转让 T25 «硬座» ¥120");
}

void TestListingFormats::tsvTurnsControlCharactersIntoBlanks() {
    QFETCH(QString, title);
    QFETCH(QString, field);
    QCOMPARE(FormatListings({listing(title)}, TListingFormat::Tsv),
             QByteArray("title\ttrain\tcarriage\tdeparture\tupdated\turl\n") + field.toUtf8() +
                 '\t' + QByteArray(kRestOfRecord).replace(',', '\t') + '\n');
}

void TestListingFormats::jsonHoldsEveryFieldAsText() {
    // Quote, backslash and line feed all need escaping in json, and parsing must give back the
    // same title.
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
    // Together with the check above, this means that the one line feed is the one ending the line.
    QCOMPARE(line.count('\n'), 1);
    QVERIFY(!line.contains('\r'));
    // The line holds the same members as a listing in the json form, plus the watch's text.
    QJsonObject expected = objectOf(title);
    expected.insert(QStringLiteral("watch"), watch);
    QCOMPARE(QJsonDocument::fromJson(line).object(), expected);
}

void TestListingFormats::formatsAreNamedInLowerCaseOnly() {
    QCOMPARE(ListingFormatNamed(u"tsv"), TListingFormat::Tsv);
    QCOMPARE(ListingFormatNamed(u"csv"), TListingFormat::Csv);
    QCOMPARE(ListingFormatNamed(u"json"), TListingFormat::Json);
    // Capitals, an unknown name and an empty one must all give a result that tests false. The
    // message carries the name, since a loop has no row names to tell which one failed.
    for (const QString& name : {QStringLiteral("JSON"), QStringLiteral("xml"), QString()})
        QVERIFY2(!ListingFormatNamed(name), qPrintable(name));
}

QTEST_GUILESS_MAIN(TestListingFormats)
#include "tst_listing_formats.moc"
