/*
 * Opens the window on addresses below a local sample site, then checks both what the window shows
 * and, in the site's record of requests, what it really asked for.
 */
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include "Common/CommUnits/ZarnLinkLabel.h"
#include "ListViewRows.h"
#include "app/PelmoMain.h"
#include "platform/Cp936.h"
#include "sample-site/SampleSite.h"
#include "search/SearchWorkers.h"

// The window on addresses given at run time: its links, title and status name
// them, its ads and searches come from them.
class TestWindowAddresses : public QObject {
    Q_OBJECT

private slots:
    // Runs after the test's own window and site are gone, so no worker is left running at exit.
    void cleanup() { QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000))); }
    void windowUsesEveryAddress();
};

void TestWindowAddresses::windowUsesEveryAddress() {
    // Declared before the form and so destroyed after it: the site can answer as long as the
    // window lives.
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    const std::string root = site.Root();
    const QString home = QStringLiteral("https://example.cn/首页/");
    const QString news = QStringLiteral("https://news.example.cn/");
    // Only a search that uses the given address can turn up under moved/. The Chinese characters
    // in home also test the way to CP936 and back.
    const TSiteAddresses addresses{root + "moved/", root + "ads/adlist.xml",
                                   Cp936::FromUnicode(home), Cp936::FromUnicode(news)};
    TForm_Tickets form(addresses);
    form.show();

    QCOMPARE(form.Link_HomePage->LinkUrl(), home);
    QCOMPARE(form.Link_HomePage->toolTip(), QStringLiteral("官方网站地址: ") + home);
    QCOMPARE(form.Link_Dunix->LinkUrl(), news);
    QCOMPARE(form.windowTitle(), QStringLiteral("火车票转让信息查询 - ") + home);
    QCOMPARE(form.StatusText(0), QStringLiteral("官方网站: ") + home);

    // Compares the beginning only, so parameters after the target don't matter.
    const auto asked = [&](const std::string& target) {
        for (const auto& request : site.Requests())
            if (request.Target.rfind(target, 0) == 0) return true;
        return false;
    };
    QVERIFY(QTest::qWaitFor([&] { return asked("/ads/adlist.xml"); }, 30000));
    form.Edit_Cc->setText(QStringLiteral("T25"));
    form.Btn_RefreshClick();
    QVERIFY(QTest::qWaitFor(
        [&] { return form.Btn_Refresh->isEnabled() && ShownRowCount(form) > 0; }, 30000));
    QVERIFY(asked("/moved/search.php?T=Ticket&Cat=sale&q=T25"));
    QCOMPARE(ShownRowCount(form), int(site.Listings().Matching("T25").size()));
}

QTEST_MAIN(TestWindowAddresses)
#include "tst_window_addresses.moc"
