/*
 * Feeds the ticket window's ad loader refused connections, an error page and bad or oversized
 * lists, and checks that the ad label and the ad count stay as they were. The data function
 * crosses each bad answer with two starting states: no list yet, or a good list already loaded.
 * The test runs real loopback servers and counts finished ad loads through a callback. It then
 * makes a ticket search in the same window to show that the rest still works.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "AdListServer.h"
#include "Common/CommUnits/ZarnLinkLabel.h"
#include "DeadPort.h"
#include "SearchWindowHarness.h"
#include "platform/Cp936.h"
#include "search/SearchWorkers.h"

namespace {

const QString kWelcome = QStringLiteral("欢迎使用Fernlow");

const char kGoodList[] =
    "<?xml version=\"1.0\" encoding=\"utf-8\"?><adinfo interval=\"60000\">"
    "<ad title=\"好广告一\" link=\"http://x/1\" hint=\"a#13b\"/>"
    "<ad title=\"好广告二\" link=\"http://x/2\" hint=\"c\"/></adinfo>";

// The document is short, but e12 stands for ten to the twelfth copies of e0's 18 characters, so a
// parser that expands it fully runs out of memory or time.
std::string billionLaughs() {
    // Each level refers to the one below it ten times.
    std::string levels;
    for (int i = 1; i <= 12; ++i) {
        std::string refs;
        for (int k = 0; k < 10; ++k) refs += "&e" + std::to_string(i - 1) + ";";
        levels += "<!ENTITY e" + std::to_string(i) + " \"" + refs + "\">";
    }
    return "<?xml version=\"1.0\"?><!DOCTYPE adinfo [<!ENTITY e0 \"lollollollollollol\">" + levels +
           "]><adinfo interval=\"5000\"><ad title=\"&e12;\" link=\"http://x/\" "
           "hint=\"\"/></adinfo>";
}

}  // namespace

// Whatever the ad server sends, the window keeps working and the ad label
// keeps what it showed.
class TestAdFaults : public QObject {
    Q_OBJECT

private slots:
    // Runs after each data row, so that no search worker outlasts its row into the next one.
    void cleanup() { QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000))); }
    void hostileListLeavesTheWindowAlone_data();
    void hostileListLeavesTheWindowAlone();
};

void TestAdFaults::hostileListLeavesTheWindowAlone_data() {
    QTest::addColumn<bool>("refused");  // the list's address is a port nobody listens on
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("goodListFirst");
    const QByteArray xxe =
        "<?xml version=\"1.0\"?><!DOCTYPE adinfo [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
        "<adinfo interval=\"5000\"><ad title=\"&x;\" link=\"http://x/\" hint=\"&x;\"/></adinfo>";
    // Well-formed XML whose ad is usable; only the interval is not a number. The test still
    // expects none of it to be taken.
    const QByteArray garbageInterval =
        "<?xml version=\"1.0\"?><adinfo interval=\"soon\"><ad title=\"坏\" link=\"http://x/\" "
        "hint=\"\"/></adinfo>";
    // Seven bad answers in two starting states make 14 rows.
    for (bool first : {false, true}) {
        const char* when = first ? " after a good list" : "";
        QTest::addRow("refused%s", when) << true << QByteArray() << 0 << first;
        QTest::addRow("500 with HTML%s", when)
            << false << QByteArray("<html><body>Internal Server Error</body></html>") << 500
            << first;
        // The explicit length keeps the leading zero byte, where a plain C string would end.
        QTest::addRow("garbage%s", when)
            << false << QByteArray("\x00\xFF<<<adinfo interval=", 20) << 200 << first;
        QTest::addRow("10 MB%s", when) << false << QByteArray(10 << 20, 'x') << 200 << first;
        QTest::addRow("XXE payload%s", when) << false << xxe << 200 << first;
        QTest::addRow("billion laughs%s", when)
            << false << QByteArray::fromStdString(billionLaughs()) << 200 << first;
        QTest::addRow("garbage interval%s", when) << false << garbageInterval << 200 << first;
    }
}

void TestAdFaults::hostileListLeavesTheWindowAlone() {
    QFETCH(bool, refused);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    QFETCH(bool, goodListFirst);
    // Both servers are declared before the form, so they outlive it.
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    TAdListServer ads;
    const std::string adUrl = refused ? DeadRoot() + "adlist.xml" : ads.Url();
    ads.Serve(goodListFirst ? std::string(kGoodList) : body.toStdString(), "text/xml",
              goodListFirst ? 200 : status);

    TForm_Tickets form(nullptr, site.Root(), goodListFirst ? ads.Url() : adUrl);
    int answers = 0;
    // Counts finished loads. The waits below need it called for failed loads too, since a refused
    // one must also bring the count to 1 or 2.
    form.AdMgr_TextAd->OnGetContent = [&](QObject*, const std::string&, bool&) { ++answers; };
    form.show();
    QVERIFY(QTest::qWaitFor([&] { return answers == 1; }, 30000));
    // The captions allowed at the end: the welcome text if no list was ever good, otherwise either
    // good title, as the label may show one or the other.
    QStringList shown{kWelcome};
    if (goodListFirst) {
        shown = QStringList{QStringLiteral("好广告一"), QStringLiteral("好广告二")};
        QVERIFY(shown.contains(form.LinkLabel_TextAd->Caption()));
        ads.Serve(body.toStdString(), "text/xml", status);
        form.AdMgr_TextAd->LoadFromUrl(adUrl, "get");
        QVERIFY(QTest::qWaitFor([&] { return answers == 2; }, 30000));
    }
    QVERIFY2(shown.contains(form.LinkLabel_TextAd->Caption()),
             qPrintable(form.LinkLabel_TextAd->Caption()));
    QCOMPARE(form.AdMgr_TextAd->Ads().size(), size_t(goodListFirst ? 2 : 0));
    // A passwd file has a line starting with root:, which would show here if the external entity
    // in the hint had been read.
    QVERIFY(!form.LinkLabel_TextAd->toolTip().contains(QStringLiteral("root:")));

    // The search beside it still works.
    form.Edit_Cc->setText(QStringLiteral("T25"));
    QStringList statuses;
    connect(&form, &TForm_Tickets::StatusTextChanged, this,
            [&](int, const QString& text) { statuses << text; });
    form.Btn_RefreshClick();
    // Exactly two statuses are expected, the busy text and the end text; a third would make the
    // wait time out.
    QVERIFY(QTest::qWaitFor([&] { return statuses.size() == 2 && form.Btn_Refresh->isEnabled(); },
                            30000));
    QCOMPARE(statuses.last(), QStringLiteral("更新完成.(双击标题查看详细信息)"));
    QVERIFY(ShownRowCount(form) > 0);
}

QTEST_MAIN(TestAdFaults)
#include "tst_ad_faults.moc"
