/*
 * Runs two tables of cases, one through CheckedAddress and one through TPelmoConfig, with each
 * _data function filling the rows that its namesake fetches by column name. In both tables an
 * empty expected string stands for no usable value, so a refused address and an unusable setting
 * are written the same way. The settings cases each write their own file in a temporary folder, so
 * no row sees what another left.
 */
#include <QTemporaryDir>
#include <QtTest>

#include "cli/SiteAddresses.h"
#include "watch/PelmoConfig.h"

// What makes an address usable, and how the settings file is read.
class TestSiteSettings : public QObject {
    Q_OBJECT

private slots:
    void addressIsCheckedBeforeUse_data();
    void addressIsCheckedBeforeUse();
    void settingsFileValues_data();
    void settingsFileValues();
};

void TestSiteSettings::addressIsCheckedBeforeUse_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("siteRoot");
    QTest::addColumn<QString>("used");  // empty: refused
    // Stays empty, to match what value_or gives when CheckedAddress returns nothing.
    const QString refused;
    QTest::newRow("root as it is")
        << QStringLiteral("http://a.cn/") << true << QStringLiteral("http://a.cn/");
    QTest::newRow("root gets its slash")
        << QStringLiteral("https://a.cn:8443") << true << QStringLiteral("https://a.cn:8443/");
    QTest::newRow("root path gets its slash")
        << QStringLiteral("http://a.cn/tickets") << true << QStringLiteral("http://a.cn/tickets/");
    // The scheme matches in any case, yet the address comes back as typed, not lowercased.
    QTest::newRow("scheme in capitals")
        << QStringLiteral("HTTP://a.cn/") << true << QStringLiteral("HTTP://a.cn/");
    // A query or fragment is refused only for a root; the page row below keeps its query.
    QTest::newRow("root with a query") << QStringLiteral("http://a.cn/?x=1") << true << refused;
    QTest::newRow("root with a fragment") << QStringLiteral("http://a.cn/#x") << true << refused;
    QTest::newRow("page keeps its query") << QStringLiteral("http://a.cn/ads.php?id=1") << false
                                          << QStringLiteral("http://a.cn/ads.php?id=1");
    QTest::newRow("page gets no slash")
        << QStringLiteral("http://a.cn") << false << QStringLiteral("http://a.cn");
    QTest::newRow("ftp") << QStringLiteral("ftp://a.cn/") << false << refused;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false << refused;
    QTest::newRow("mailto") << QStringLiteral("mailto:a@a.cn") << false << refused;
    QTest::newRow("no scheme") << QStringLiteral("a.cn/") << true << refused;
    QTest::newRow("no host") << QStringLiteral("http:///x") << true << refused;
    QTest::newRow("blank in host") << QStringLiteral("http://a b.cn/") << false << refused;
    // Ports end at 65535, so 99999 cannot be one.
    QTest::newRow("bad port") << QStringLiteral("http://a.cn:99999/") << true << refused;
    QTest::newRow("empty") << QString() << false << refused;
}

void TestSiteSettings::addressIsCheckedBeforeUse() {
    QFETCH(QString, text);
    QFETCH(bool, siteRoot);
    QFETCH(QString, used);
    QString why;
    const std::optional<QString> address =
        CheckedAddress(text, siteRoot ? TAddressKind::SiteRoot : TAddressKind::Page, &why);
    QCOMPARE(address.value_or(QString()), used);
    // A reason is given exactly when the address is refused: callers can count on text in why
    // then, and on none after success.
    QCOMPARE(why.isEmpty(), address.has_value());
}

void TestSiteSettings::settingsFileValues_data() {
    QTest::addColumn<QString>("ini");     // empty: no file at all
    QTest::addColumn<QString>("stored");  // TicketSiteRoot as read; empty: not set, or unusable
    QTest::newRow("no file") << QString() << QString();
    QTest::newRow("set") << QStringLiteral("[Site]\nTicketSiteRoot=http://a.cn/\n")
                         << QStringLiteral("http://a.cn/");
    QTest::newRow("beside unknown keys")
        << QStringLiteral(
               "[Other]\nx=1\n[Site]\nColour=red\nTicketSiteRoot=http://a.cn/\nSize=@Size(1 2)\n")
        << QStringLiteral("http://a.cn/");
    // In QSettings' INI form an unquoted comma splits a value into a list; the quotes keep this
    // one a single string, unlike the next row.
    QTest::newRow("quoted comma") << QStringLiteral("[Site]\nTicketSiteRoot=\"http://a.cn/a,b\"\n")
                                  << QStringLiteral("http://a.cn/a,b");
    QTest::newRow("a list") << QStringLiteral("[Site]\nTicketSiteRoot=http://a.cn/a, b\n")
                            << QString();
    // The @ forms are how QSettings writes values that are not plain strings; such a value counts
    // as not set, even with a good address inside.
    QTest::newRow("bytes") << QStringLiteral("[Site]\nTicketSiteRoot=@ByteArray(http://a.cn/)\n")
                           << QString();
    QTest::newRow("a stored rectangle")
        << QStringLiteral("[Site]\nTicketSiteRoot=@Rect(1 2 3 4)\n") << QString();
    QTest::newRow("empty") << QStringLiteral("[Site]\nTicketSiteRoot=\n") << QString();
    QTest::newRow("another section")
        << QStringLiteral("[General]\nTicketSiteRoot=http://a.cn/\n") << QString();
    QTest::newRow("not INI at all")
        << QStringLiteral("\x01\x02 TicketSiteRoot http://a.cn/") << QString();
}

void TestSiteSettings::settingsFileValues() {
    QFETCH(QString, ini);
    QFETCH(QString, stored);
    QTemporaryDir folder;
    const QString fileName = folder.filePath(QStringLiteral("PelmoSearch.ini"));
    // The block closes the file, and so flushes it, before the config below reads it. For the "no
    // file" row the path is left without a file.
    if (!ini.isEmpty()) {
        QFile file(fileName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ini.toUtf8());
    }
    const TPelmoConfig config(fileName);
    QCOMPARE(config.Stored(PelmoKeys::TicketSiteRoot).value_or(QString()), stored);
    QCOMPARE(config.Value(PelmoKeys::TicketSiteRoot),
             stored.isEmpty() ? QString::fromUtf8(::TicketSiteRoot) : stored);
    // The other keys keep their defaults.
    QCOMPARE(config.Value(PelmoKeys::AdListUrl), QString::fromUtf8(::AdListUrl));
}

QTEST_GUILESS_MAIN(TestSiteSettings)
#include "tst_site_settings.moc"
