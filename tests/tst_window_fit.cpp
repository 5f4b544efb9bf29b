// The window at the scale QT_SCALE_FACTOR sets (CTest runs this at 1 and 2):
// it is drawn at the screen's scale, every control lies inside its parent and
// every text fits the control that shows it.
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>

#include "Common/CommUnits/ZarnLinkLabel.h"
#include "SearchWindowHarness.h"
#include "app/TicketFilterBar.h"
#include "search/SearchChannel.h"
#include "search/SearchWorkers.h"
#include "search/TicketPage.h"
#include "search/Utf8Page.h"

// Each test gets a window of its own: init() opens it and fills the list by a real search for T25,
// cleanup() takes it down. Sizes are compared in Qt's logical units, so the same checks hold at
// each scale; only drawnAtTheScreenScale() looks at real pixels.
class TestWindowFit : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void drawnAtTheScreenScale();
    void controlsInsideTheirParents();
    void textsFitTheirControls();
    void datesShowWhole();
    void filterBarFits();

private:
    std::unique_ptr<TSearchWindowHarness> FWindow;
};

namespace {
// Reads the variable Qt itself scales by; unset, it counts as 1.
double expectedScale() {
    return qEnvironmentVariable("QT_SCALE_FACTOR", QStringLiteral("1")).toDouble();
}

// The "&" before a shortcut letter is not drawn, so it must not add to the measured width.
QString withoutMnemonic(QString text) {
    return text.remove(QLatin1Char('&'));
}
}  // namespace

void TestWindowFit::init() {
    FWindow = std::make_unique<TSearchWindowHarness>();
    QVERIFY(QTest::qWaitForWindowExposed(FWindow->Form.get()));
    FWindow->TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(FWindow->WaitForSearchesDone(1));
    // datesShowWhole() loops over the shown rows and would pass without checking anything if the
    // list were empty.
    QVERIFY(ShownRowCount(*FWindow->Form) > 1);
}

void TestWindowFit::cleanup() {
    // The window goes first, then the wait lets searches it may have started run out before the
    // next test opens another.
    FWindow.reset();
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestWindowFit::drawnAtTheScreenScale() {
    TForm_Tickets& form = *FWindow->Form;
    QCOMPARE(form.devicePixelRatioF(), expectedScale());
    const QPixmap shot = form.grab();
    QCOMPARE(shot.devicePixelRatio(), expectedScale());
    // A pixmap's size is in real pixels, the form's in logical ones: at scale 2 a form of 400 by
    // 300 gives a picture of 800 by 600.
    QCOMPARE(shot.size(), form.size() * expectedScale());
}

// Also called by filterBarFits() once the filter bar is open.
void TestWindowFit::controlsInsideTheirParents() {
    for (QWidget* control : FWindow->Form->findChildren<QWidget*>()) {
        // Hidden controls need not have been laid out yet, and a window's geometry is relative to
        // the screen, not to its parent.
        if (!control->isVisible() || control->isWindow()) continue;
        // geometry() is in the parent's coordinates, where rect() starts at 0,0. In a parent 100
        // wide, a child at 90 may be 10 wide but not 11.
        QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
                 qPrintable(control->objectName() + QStringLiteral(" of ") +
                            QLatin1String(control->metaObject()->className()) +
                            QStringLiteral(" lies outside its parent")));
    }
}

void TestWindowFit::textsFitTheirControls() {
    TForm_Tickets& form = *FWindow->Form;
    // Measures in the control's own font. The caller gives the room, as each kind of control keeps
    // a different part of its width for text.
    const auto fits = [](QWidget* control, const QString& text, int room) {
        const QFontMetrics metrics(control->font());
        return metrics.horizontalAdvance(text) <= room && metrics.height() <= control->height();
    };
    QVERIFY(fits(form.Label1, form.Label1->text(), form.Label1->contentsRect().width()));
    // The style keeps this margin free on both sides of the label, hence twice in the check.
    const int buttonMargin =
        form.style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, form.Btn_Refresh);
    QVERIFY(fits(form.Btn_Refresh, withoutMnemonic(form.Btn_Refresh->text()),
                 form.Btn_Refresh->width() - 2 * buttonMargin));
    QVERIFY(fits(form.Edit_Cc, form.Edit_Cc->text(), form.Edit_Cc->contentsRect().width()));
    for (TZarnLinkLabel* link : {form.Link_HomePage, form.Link_Dunix, form.LinkLabel_TextAd})
        QVERIFY2(fits(link, withoutMnemonic(link->Caption()), link->width()),
                 qPrintable(link->Caption()));
    // The watch's box and chooser are as wide as they ask to be for their texts.
    QVERIFY(form.Chk_AutoRefresh->width() >= form.Chk_AutoRefresh->sizeHint().width());
    QVERIFY(form.Chk_AutoRefresh->height() >= QFontMetrics(form.Chk_AutoRefresh->font()).height());
    QVERIFY(form.Cmb_RefreshInterval->width() >= form.Cmb_RefreshInterval->sizeHint().width());
    QVERIFY(form.Cmb_RefreshInterval->height() >=
            QFontMetrics(form.Cmb_RefreshInterval->font()).height());

    // Every text panel 0 can show, in the panel's fixed width.
    auto* status = form.findChild<QLabel*>(QStringLiteral("StatusBar_Panel0"));
    QVERIFY(status);
    // The texts are measured without being put in the panel, so states such as a failed refresh
    // need not be brought about. The count of 10000 stands for a long number.
    for (const QString& text : QStringList{
             QStringLiteral("官方网站: ") + QString::fromUtf8(HomePageUrl), kUpdating, kDone,
             QStringLiteral("更新失败.(无法连接服务器)"), QStringLiteral("自动刷新中..."),
             QStringLiteral("自动刷新: 新增10000条 (23:59)"),
             QStringLiteral("自动刷新失败.(无法连接服务器)")})
        QVERIFY2(fits(status, text, status->contentsRect().width()), qPrintable(text));

    // Headers, with the sort indicator showing as it does after a click.
    QHeaderView* header = form.ListView1->header();
    // Must come before the loop: the size hint includes the arrow's room only while the indicator
    // is switched on.
    header->setSortIndicatorShown(true);
    for (int column = 0; column < header->count(); ++column)
        QVERIFY2(header->sectionSizeHint(column) <= header->sectionSize(column),
                 qPrintable(ShownHeader(form, column)));
}

void TestWindowFit::datesShowWhole() {
    // In the list's font, and in bold, as rows the watch marks new show them.
    QTreeView* list = FWindow->Form->ListView1;
    // Bold text is usually wider, so a column that fits the plain date can still cut the bold one.
    QFont bold = list->font();
    bold.setBold(true);
    // The room Qt's item views leave on each side of a cell's text, taken off the column's width
    // twice below.
    const int textMargin =
        list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    for (const QFont& font : {list->font(), bold}) {
        const QFontMetrics metrics(font);
        for (int row = 0; row < ShownRowCount(*FWindow->Form); ++row) {
            for (int column : {3, 4}) {
                const QString text = ShownCell(*FWindow->Form, row, column);
                // elidedText() returns the text unchanged if it fits and shortens it with an
                // ellipsis if not, so equality means the date shows whole.
                QCOMPARE(metrics.elidedText(text, Qt::ElideRight,
                                            list->columnWidth(column) - 2 * textMargin),
                         text);
            }
        }
    }
}

void TestWindowFit::filterBarFits() {
    // Open with words in it over a list of five-digit length: the bar lies
    // inside the window, its hint text and button fit, and the status panel
    // widens for the counts where it must.
    TForm_Tickets& form = *FWindow->Form;
    std::vector<TSampleListing> many;
    // The matching listings are repeated in turn up to 10000. There must be at least one, as their
    // number is the divisor.
    const std::vector<TSampleListing> t25 = FWindow->Site.Listings().Matching("T25");
    while (many.size() < 10000) many.push_back(t25[many.size() % t25.size()]);
    form.ClearTicketList();
    // The page goes through the real parser into the window's channel without a request, so the
    // rows are there as soon as the call returns.
    ParseTicketPage(*form.SearchChannel(),
                    DecodeUtf8Page(TSampleListings::SearchPage(FWindow->Site.Root(), "T25", many)),
                    form.LatestSearch());
    QCOMPARE(ShownRowCount(form), 10000);
    // Ctrl+F is a shortcut, and Qt delivers those only in the active window.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QTest::keyClick(&form, Qt::Key_F, Qt::ControlModifier);
    QVERIFY(form.Panel_Filter->isVisible());
    // Lower case still matches every T25 row, so both counts have five digits and the status text
    // is at its longest.
    QTest::keyClicks(form.Panel_Filter->Edit_Filter, QStringLiteral("t25"));
    auto* status = form.findChild<QLabel*>(QStringLiteral("StatusBar_Panel0"));
    QCOMPARE(status->text(), kDone + QStringLiteral(" 显示 10000/10000 条"));
    // The layout makes room for the bar only when events are processed, so this waits before any
    // geometry is checked.
    QTRY_VERIFY(form.Panel_Filter->height() > 0 &&
                form.ListView1->height() > form.Panel_Filter->height());
    controlsInsideTheirParents();
    const QLineEdit* box = form.Panel_Filter->Edit_Filter;
    const QFontMetrics metrics(box->font());
    QVERIFY(metrics.horizontalAdvance(box->placeholderText()) <= box->width());
    QVERIFY(metrics.height() <= box->height());
    const QToolButton* close = form.Panel_Filter->Btn_FilterClose;
    QVERIFY(QFontMetrics(close->font()).horizontalAdvance(close->text()) <= close->width());
    QVERIFY(QFontMetrics(status->font()).horizontalAdvance(status->text()) <=
            status->contentsRect().width());
    // The ad link sits right of the panel and has to give way when the panel widens, or the two
    // would overlap.
    QVERIFY(form.LinkLabel_TextAd->geometry().left() >= status->geometry().right());
}

QTEST_MAIN(TestWindowFit)
#include "tst_window_fit.moc"
