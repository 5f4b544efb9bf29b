#include "Cp936.h"
#include "ZarnWebUtils.h"

#include <QDesktopServices>
#include <QtTest>

// Catches what would go to the desktop's browser.
class TUrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;

public slots:
    void Open(const QUrl& url) { Opened << url; }
};

class TestNavigateUrl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensOnlyWellFormedShortUrls_data();
    void opensOnlyWellFormedShortUrls();

private:
    TUrlCatcher FCatcher;
};

void TestNavigateUrl::initTestCase() {
    for (const char* scheme : {"http", "https", "mailto", "ftp"})
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FCatcher, "Open");
}

void TestNavigateUrl::cleanupTestCase() {
    for (const char* scheme : {"http", "https", "mailto", "ftp"})
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestNavigateUrl::opensOnlyWellFormedShortUrls_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    const QString base = QStringLiteral("http://example.cn/");
    QTest::newRow("web address") << QStringLiteral("http://127.0.0.1:8808/news.html") << true;
    QTest::newRow("another scheme") << QStringLiteral("mailto:ads@example.cn") << true;
    QTest::newRow("127 characters") << base + QString(127 - base.size(), QLatin1Char('a')) << true;
    QTest::newRow("128 characters") << base + QString(128 - base.size(), QLatin1Char('a')) << false;
    QTest::newRow("chinese, from GBK") << QStringLiteral("http://例子.cn/车票/潍坊") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("no scheme") << QStringLiteral("www.example.cn/index.html") << false;
    QTest::newRow("not a url") << QStringLiteral("访问官方网站") << false;
    QTest::newRow("blank in host") << QStringLiteral("http://exa mple.cn/") << false;
    QTest::newRow("broken ipv6 host") << QStringLiteral("http://[::1/") << false;
}

void TestNavigateUrl::opensOnlyWellFormedShortUrls() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    FCatcher.Opened.clear();
    NavigateUrl(Cp936::FromUnicode(address));
    if (opens) {
        QCOMPARE(FCatcher.Opened, QList<QUrl>{QUrl(address)});
    } else {
        QCOMPARE(FCatcher.Opened, QList<QUrl>{});
    }
}

QTEST_MAIN(TestNavigateUrl)
#include "tst_navigate_url.moc"
