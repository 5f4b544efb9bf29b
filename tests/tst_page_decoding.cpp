/*
 * Checks the conversion of UTF-8 pages to code page 936 bytes, and the conversion between Unicode
 * and that code page. Each table row pairs raw bytes with the expected ones; the row goes through
 * DecodeUtf8Page in one call, then through TUtf8PageDecoder at every piece size up to the page's
 * length. Both ways must give the same bytes, malformed and truncated input included.
 */
#include <QtTest>

#include "platform/Cp936.h"
#include "search/Utf8Page.h"

using namespace std::string_literals;

class TestPageDecoding : public QObject {
    Q_OBJECT

private slots:
    // Qt Test pairs this slot with the test by the _data suffix, so the two must be renamed
    // together.
    void decodesLikeTheSiteExpects_data();
    void decodesLikeTheSiteExpects();
    void gbkRoundTripsThroughUnicode();
};

void TestPageDecoding::decodesLikeTheSiteExpects_data() {
    QTest::addColumn<QByteArray>("raw");
    QTest::addColumn<QByteArray>("expected");

    // The string's own size is passed on, so a NUL inside a row does not end it.
    auto bytes = [](std::string s) {
        return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
    };
    QTest::newRow("empty page") << QByteArray() << QByteArray();
    QTest::newRow("only blanks and controls") << bytes(" \t\r\n\x01 "s) << QByteArray();
    QTest::newRow("blank lines around content kept")
        << bytes("\r\n\r\nT25\r\n"s) << bytes("\r\n\r\nT25\r\n"s);
    QTest::newRow("ascii unchanged")
        << bytes("<li class=\"\">12:00</li>"s) << bytes("<li class=\"\">12:00</li>"s);
    QTest::newRow("NUL inside content kept") << bytes("a\0b"s) << bytes("a\0b"s);
    QTest::newRow("cjk three bytes") << bytes("\xE8\xBD\xA6"s) << bytes("\xB3\xB5"s);
    QTest::newRow("middle dot two bytes") << bytes("\xC2\xB7"s) << bytes("\xA1\xA4"s);
    // Each byte becomes the code point of its own value: B7 is U+00B7, A4 is U+00A4.
    QTest::newRow("lone continuation is latin-1")
        << bytes("\xB7\xA4"s) << bytes("\xA1\xA4\xA1\xE8"s);
    QTest::newRow("lone 0x80 has no 936 form") << bytes("\x80"s) << bytes("?"s);
    // An unfinished sequence at the end is dropped, with no "?" in its place.
    QTest::newRow("cut two-byte tail") << bytes("a\xC2"s) << bytes("a"s);
    QTest::newRow("cut three-byte tail after one") << bytes("a\xE8"s) << bytes("a"s);
    QTest::newRow("cut three-byte tail after two") << bytes("a\xE8\xBD"s) << bytes("a"s);
    // Trailing bytes are masked, not checked: 8<<12 | 1<<6 | 2 gives U+8042, which is C4 F4.
    QTest::newRow("three-byte lead swallows two ascii")
        << bytes("\xE8\x41\x42!"s) << bytes("\xC4\xF4!"s);
    // F0 is taken as a three-byte lead: F0 9F 98 gives U+07D8, which has no 936 form, and B7 then
    // stands alone.
    QTest::newRow("four-byte sequence: three then one")
        << bytes("\xF0\x9F\x98\xB7"s) << bytes("?\xA1\xA4"s);
    QTest::newRow("byte-order mark decoded like any char")
        << bytes("\xEF\xBB\xBFT25"s) << bytes("?T25"s);
    QTest::newRow("euro sign at 0x80") << bytes("\xE2\x82\xAC"s) << bytes("\x80"s);
    QTest::newRow("lone surrogate") << bytes("\xED\xA0\x80x"s) << bytes("?x"s);
    QTest::newRow("station names")
        << bytes("\xE6\xBD\x8D\xE5\x9D\x8A"s) << bytes("\xCE\xAB\xB7\xBB"s);
}

void TestPageDecoding::decodesLikeTheSiteExpects() {
    QFETCH(QByteArray, raw);
    QFETCH(QByteArray, expected);
    const std::string decoded = DecodeUtf8Page(raw.toStdString());
    QCOMPARE(QByteArray::fromStdString(decoded).toHex(' '), expected.toHex(' '));
    // A piece at a time, cut anywhere: the same text.
    const std::string page = raw.toStdString();
    // A piece of 1 stops inside every multi-byte sequence; the empty page skips this loop.
    for (size_t piece = 1; piece <= page.size(); ++piece) {
        TUtf8PageDecoder decoder(page);
        std::string text;
        while (!decoder.Done()) decoder.DecodeMore(text, piece);
        QCOMPARE(QByteArray::fromStdString(text).toHex(' '), expected.toHex(' '));
    }
}

void TestPageDecoding::gbkRoundTripsThroughUnicode() {
    const QString text = QStringLiteral("潍坊 T25 硬卧·€");
    const std::string gbk = Cp936::FromUnicode(text);
    QCOMPARE(QByteArray::fromStdString(gbk).toHex(' '),
             QByteArray("ce ab b7 bb 20 54 32 35 20 d3 b2 ce d4 a1 a4 80"));
    QCOMPARE(Cp936::ToUnicode(gbk), text);
    // Characters outside the code page go out as "?", broken GBK comes back as U+FFFD.
    QCOMPARE(QByteArray::fromStdString(Cp936::FromUnicode(QStringLiteral("a\u0E01b"))),
             QByteArray("a?b"));
    // FF cannot start a character and 81 lacks its second byte, so each yields its own U+FFFD.
    QCOMPARE(Cp936::ToUnicode("a\xFF\x81"), QStringLiteral("a\uFFFD\uFFFD"));
}

QTEST_APPLESS_MAIN(TestPageDecoding)
#include "tst_page_decoding.moc"
