/*
 * Checks which addresses NavigateUrl passes on to QDesktopServices. Before the first row, FCatcher
 * is registered as the handler for each scheme in kSchemes, so an address that is let through
 * lands in its Opened list; the handlers are removed after the last row. Each row empties the
 * list, calls NavigateUrl with the address in code page 936 and expects either exactly that
 * address or nothing.
 */
#include <QDesktopServices>
#include <QtTest>

#include "Common/CommUnits/ZarnWebUtils.h"
#include "platform/Cp936.h"

// Catches what would go to the desktop's browser.
class TUrlCatcher : public QObject {
    Q_OBJECT

public:
    QList<QUrl> Opened;

public slots:
    // QDesktopServices calls this by the name given to setUrlHandler, so it must stay a slot
    // taking one QUrl, and a new name must be changed there too.
    void Open(const QUrl& url) { Opened << url; }
};

class TestNavigateUrl : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensOnlyShortWellFormedWebOrMailUrls_data();
    void opensOnlyShortWellFormedWebOrMailUrls();

private:
    TUrlCatcher FCatcher;
};

namespace {
// Every scheme the table uses is caught, so an address wrongly let through
// shows up here and never reaches the desktop.
const char* const kSchemes[] = {"http",       "https", "mailto", "ftp",  "file",
                                "javascript", "smb",   "data",   "steam"};
}  // namespace

void TestNavigateUrl::initTestCase() {
    for (const char* scheme : kSchemes)
        QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), &FCatcher, "Open");
}

void TestNavigateUrl::cleanupTestCase() {
    for (const char* scheme : kSchemes)
        QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
}

void TestNavigateUrl::opensOnlyShortWellFormedWebOrMailUrls_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("opens");
    const QString base = QStringLiteral("http://example.cn/");
    QTest::newRow("web address") << QStringLiteral("http://127.0.0.1:8808/news.html") << true;
    QTest::newRow("https") << QStringLiteral("https://example.cn/ad") << true;
    QTest::newRow("mailto") << QStringLiteral("mailto:ads@example.cn") << true;
    // QUrl puts the scheme in lower case, so the caught address and the expected one compare
    // equal.
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://example.cn/") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("ftp") << QStringLiteral("ftp://example.cn/") << false;
    QTest::newRow("smb") << QStringLiteral("smb://host/share") << false;
    QTest::newRow("data") << QStringLiteral("data:text/html,hi") << false;
    QTest::newRow("custom scheme handler") << QStringLiteral("steam://run/10") << false;
    // The base is 18 characters long, so 109 letters make 127, the longest address here that
    // opens; one more letter and it must not.
    QTest::newRow("127 characters") << base + QString(127 - base.size(), QLatin1Char('a')) << true;
    QTest::newRow("128 characters") << base + QString(128 - base.size(), QLatin1Char('a')) << false;
    // Opens as the same Unicode address only if the bytes are decoded as code page 936.
    QTest::newRow("chinese, from GBK") << QStringLiteral("http://例子.cn/车票/潍坊") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("no scheme") << QStringLiteral("www.example.cn/index.html") << false;
    QTest::newRow("not a url") << QStringLiteral("访问官方网站") << false;
    QTest::newRow("blank in host") << QStringLiteral("http://exa mple.cn/") << false;
    QTest::newRow("broken ipv6 host") << QStringLiteral("http://[::1/") << false;
}

void TestNavigateUrl::opensOnlyShortWellFormedWebOrMailUrls() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    // All rows share the one catcher, so what an earlier row opened has to go first.
    FCatcher.Opened.clear();
    NavigateUrl(Cp936::FromUnicode(address));
    if (opens) {
        // No waiting is needed: the handler lives in this thread and is called before NavigateUrl
        // returns.
        QCOMPARE(FCatcher.Opened, QList<QUrl>{QUrl(address)});
    } else {
        QCOMPARE(FCatcher.Opened, QList<QUrl>{});
    }
}

// QDesktopServices belongs to Qt Gui, so this test needs more than the core application object.
QTEST_MAIN(TestNavigateUrl)
#include "tst_navigate_url.moc"
