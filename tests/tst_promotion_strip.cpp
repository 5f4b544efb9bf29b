/*
 * Checks the two site links of TForm_Tickets and the ad label in its status bar, which
 * AdMgr_TextAd fills from a list fetched over HTTP. Tests of looks and placement build the form on
 * DeadRoot(), while those about the list use a sample site, running or already stopped. Placement
 * depends on the form having been shown, so the geometry tests wait for exposure before measuring.
 * The list arrives through the event loop, so its tests wait for a condition with a 30-second
 * limit.
 */
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QtTest>

#include "Common/CommUnits/ZarnLinkLabel.h"
#include "DeadPort.h"
#include "SearchWindowHarness.h"
#include "platform/Cp936.h"
#include "search/SearchWorkers.h"
#include "tests/PaintWatch.h"

namespace {
// The ad label's caption until an ad replaces it; the tests compare against it to tell whether one
// has.
const QString kWelcome = QStringLiteral("欢迎使用Fernlow");

}  // namespace

// The links of the search row and the rotating ad in the status bar.
class TestPromotionStrip : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this after each test function and each data row, so workers left by one get up
    // to 30 seconds to end before the next starts.
    void cleanup() { QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000))); }
    void linksAsDesigned();
    void adLabelFitsTheLastPanel_data();
    void adLabelFitsTheLastPanel();
    void longAdNeverOutgrowsThePanel();
    void placedOnlyOnceShowing();
    void adsRotateFromTheSiteList();
    void adListAskedForShownOrNot_data();
    void adListAskedForShownOrNot();
    void unreachableListKeepsTheWelcome();
};

void TestPromotionStrip::linksAsDesigned() {
    const std::string dead = DeadRoot();
    TForm_Tickets form(nullptr, dead, dead + "adlist.xml");
    const QString home = QString::fromUtf8(HomePageUrl);
    struct TExpected {
        TZarnLinkLabel* label;
        QString caption, link, hint;
        QColor over;
        bool underline;
        qreal pointSize;  // -1 where the size is in pixels
        int pixelSize;    // -1 where it is in points
    };
    const TExpected expected[] = {
        {form.Link_HomePage, QStringLiteral("访问官方网站"), home,
         QStringLiteral("官方网站地址: ") + home, Qt::black, true, 9, -1},
        {form.Link_Dunix, QStringLiteral("访问DunixIT资讯"), QString::fromUtf8(NewsSiteUrl),
         QStringLiteral("DunixIT资讯,最新最快最全的IT新闻资讯网站"), Qt::black, true, 9, -1},
        // 13 pixels, which no whole point size gives.
        {form.LinkLabel_TextAd, kWelcome, QString(), QString(), QColor(0, 0, 128), false, -1, 13},
    };
    for (const TExpected& e : expected) {
        TZarnLinkLabel* l = e.label;
        QCOMPARE(l->Caption(), e.caption);
        QCOMPARE(l->LinkUrl(), e.link);
        QCOMPARE(l->toolTip(), e.hint);
        QCOMPARE(l->OverColor(), e.over);
        // The pressed colour has no column of its own: it must equal the hover colour, black for
        // the links and dark blue for the ad.
        QCOMPARE(l->DownColor(), e.over);
        QVERIFY(l->AutoSize());
        QCOMPARE(l->BmpLeft(), 5);
        QVERIFY(l->AutoBmpPos());
        QCOMPARE(l->UnderLineType(), TZarnLinkLabel::ultAddUnderLine);
        QCOMPARE(l->cursor().shape(), Qt::PointingHandCursor);
        QCOMPARE(l->palette().color(QPalette::WindowText), QColor(0, 0, 128));
        // Each keeps its own size and style, in the form's (the menu font's) face.
        QCOMPARE(l->font().family(), form.font().family());
        QCOMPARE(l->font().underline(), e.underline);
        // QFont reports -1 for the unit its size was not set in, so checking both sizes also pins
        // down the unit.
        QCOMPARE(l->font().pointSizeF(), e.pointSize);
        QCOMPARE(l->font().pixelSize(), e.pixelSize);
    }
    QCOMPARE(form.Link_HomePage->pos(), QPoint(400, 3));
    QCOMPARE(form.Link_Dunix->pos(), QPoint(488, 3));
    QCOMPARE(form.LinkLabel_TextAd->parentWidget(), static_cast<QWidget*>(form.StatusBar));
    QCOMPARE(form.AdMgr_TextAd->ShowMode(), TZarnAdMgr::asmRandom);
    QVERIFY(form.AdMgr_TextAd->Enabled());
    QCOMPARE(form.AdMgr_TextAd->AdLabel(), static_cast<QWidget*>(form.LinkLabel_TextAd));
    QCOMPARE(form.AdMgr_TextAd->XmlPath(), std::string("adinfo"));
}

// The expected tops agree with (19 - labelHeight) / 2 + 1 in C++ integer division, which truncates
// toward zero: 18 gives 0 + 1 = 1, 22 gives -1 + 1 = 0, 20 gives 0 + 1 = 1. Rounding down instead
// would give -1 and 0 for the last two.
void TestPromotionStrip::adLabelFitsTheLastPanel_data() {
    QTest::addColumn<int>("labelHeight");
    QTest::addColumn<int>("top");
    QTest::newRow("design heights 19 and 18") << 18 << 1;
    QTest::newRow("taller label: -3/2 truncates to -1") << 22 << 0;
    QTest::newRow("label 20: -1/2 truncates to 0") << 20 << 1;
}

void TestPromotionStrip::adLabelFitsTheLastPanel() {
    QFETCH(int, labelHeight);
    QFETCH(int, top);
    const std::string dead = DeadRoot();
    TForm_Tickets form(nullptr, dead, dead + "adlist.xml");
    form.StatusBar->setFixedHeight(19);
    // Automatic sizing has to be off, or the label could go back to its text's size and lose the
    // row's height.
    form.LinkLabel_TextAd->setAutoSize(false);
    form.LinkLabel_TextAd->resize(148, labelHeight);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.StatusBarResize(form.StatusBar);

    const QRect panel = form.findChild<QLabel*>(QStringLiteral("StatusBar_Panel1"))->geometry();
    const TZarnLinkLabel* label = form.LinkLabel_TextAd;
    // For a panel 200 pixels wide starting at x = 300, the label must be at x = 302, 190 wide, and
    // able to grow to 200.
    QCOMPARE(label->x(), panel.left() + 2);
    QCOMPARE(label->y(), top);
    QCOMPARE(label->width(), panel.width() - 10);
    QCOMPARE(label->maximumWidth(), panel.width());

    // A wider window moves and widens the panel; the label follows.
    form.resize(form.width() + 120, form.height());
    // StatusBarResize() is not called by hand this time, so the form must react to the resize
    // itself. Both conditions are tested in one pass, as the panel may widen before the label
    // does.
    QVERIFY(QTest::qWaitFor(
        [&] {
            const QRect wider =
                form.findChild<QLabel*>(QStringLiteral("StatusBar_Panel1"))->geometry();
            return wider.width() > panel.width() && label->width() == wider.width() - 10;
        },
        30000));
}

void TestPromotionStrip::longAdNeverOutgrowsThePanel() {
    const std::string dead = DeadRoot();
    TForm_Tickets form(nullptr, dead, dead + "adlist.xml");
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const int panelWidth = form.findChild<QLabel*>(QStringLiteral("StatusBar_Panel1"))->width();
    form.LinkLabel_TextAd->ShowAd(0, std::string(400, 'A'), "http://x/", "");
    QCOMPARE(form.LinkLabel_TextAd->width(), panelWidth);
    // A short ad must shrink the label again, which shows that the panel's width is an upper limit
    // and not a fixed size.
    form.LinkLabel_TextAd->ShowAd(0, "OK", "http://x/", "");
    QVERIFY(form.LinkLabel_TextAd->width() < 60);  // its own size again: the text's width
}

void TestPromotionStrip::placedOnlyOnceShowing() {
    const std::string dead = DeadRoot();
    TForm_Tickets form(nullptr, dead, dead + "adlist.xml");
    const QPoint before = form.LinkLabel_TextAd->pos();
    form.StatusBar->resize(500, 19);
    form.StatusBarResize(form.StatusBar);
    QCOMPARE(form.LinkLabel_TextAd->pos(), before);
    // QWIDGETSIZE_MAX is Qt's default maximum, so the call before the first show has set no limit
    // either.
    QCOMPARE(form.LinkLabel_TextAd->maximumWidth(), QWIDGETSIZE_MAX);
    form.show();  // the first show places it
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    const QRect panel = form.findChild<QLabel*>(QStringLiteral("StatusBar_Panel1"))->geometry();
    QCOMPARE(form.LinkLabel_TextAd->x(), panel.left() + 2);
}

void TestPromotionStrip::adsRotateFromTheSiteList() {
    TSearchWindowHarness h;
    TZarnLinkLabel* label = h.Form->LinkLabel_TextAd;
    QVERIFY(QTest::qWaitFor([&] { return label->Caption() != kWelcome; }, 30000));
    const auto& ads = h.Form->AdMgr_TextAd->Ads();
    QCOMPARE(ads.size(), size_t(7));
    bool fromList = false;
    // The display mode is random, so any of the seven ads may be showing. Title and link must
    // match within the same entry, and both are converted from code page 936 before comparing.
    for (const TZarnAdInfo& ad : ads)
        fromList = fromList || (Cp936::ToUnicode(ad.Title) == label->Caption() &&
                                Cp936::ToUnicode(ad.Link) == label->LinkUrl());
    QVERIFY2(fromList, qPrintable(label->Caption()));
    QVERIFY(label->toolTip().contains(QStringLiteral("\r\n")));
    QVERIFY(label->LinkUrl().startsWith(QStringLiteral("http")));
    // The search still works beside it.
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    QCOMPARE(h.Rows(), h.ExpectedRows(QStringLiteral("T25")));
}

void TestPromotionStrip::adListAskedForShownOrNot_data() {
    QTest::addColumn<bool>("shown");
    QTest::newRow("shown, after its first paint") << true;
    QTest::newRow("never shown, as when started in the tray") << false;
}

void TestPromotionStrip::adListAskedForShownOrNot() {
    QFETCH(bool, shown);
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    TForm_Tickets form(nullptr, site.Root(), site.Root() + "adlist.xml");
    bool painted = false;
    bool answeredBeforePaint = false;
    TPaintWatch paint(&form, [&] { painted = true; });
    // The flag stays set once raised, so one early answer is enough to fail. In the hidden row it
    // can't be raised, and there the test rests on the seven ads arriving without a paint.
    form.AdMgr_TextAd->OnGetContent = [&](QObject*, const std::string&, bool&) {
        answeredBeforePaint = answeredBeforePaint || (shown && !painted);
    };
    if (shown) form.show();
    QTRY_COMPARE_WITH_TIMEOUT(form.AdMgr_TextAd->Ads().size(), size_t(7), 30000);
    QVERIFY(!answeredBeforePaint);
    QCOMPARE(painted, shown);
}

void TestPromotionStrip::unreachableListKeepsTheWelcome() {
    TSampleSite dead;
    // Starting and stopping a site yields a port number that was free a moment ago and on which
    // this test no longer listens.
    const int port = dead.Start("127.0.0.1", 0);
    dead.Stop();
    const std::string root = "http://127.0.0.1:" + std::to_string(port) + "/";
    // The response arrives before the loop runs, so the hook can be set after creation.
    TForm_Tickets form(nullptr, root, root + "adlist.xml");
    bool answered = false;
    bool errorRaised = false;
    form.AdMgr_TextAd->OnGetContent = [&](QObject*, const std::string&, bool&) { answered = true; };
    form.AdMgr_TextAd->OnError = [&](QObject*) { errorRaised = true; };
    form.show();
    // The hook is expected to run for a failed fetch too. Without this wait the welcome text would
    // pass merely because nothing had happened yet.
    QVERIFY(QTest::qWaitFor([&] { return answered; }, 30000));
    QCOMPARE(form.LinkLabel_TextAd->Caption(), kWelcome);
    QVERIFY(!errorRaised);
    QVERIFY(form.Btn_Refresh->isEnabled());
}

QTEST_MAIN(TestPromotionStrip)
#include "tst_promotion_strip.moc"
