#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleFactory>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

#include "Common/CommUnits/ZarnHint.h"

namespace {

// Watches from outside what the user sees: every balloon that comes up, on
// which widget and where, and the tooltip requests Qt sends each time the
// pointer comes to rest on a widget.
class TBalloonWitness : public QObject {
public:
    struct TShown {
        QPointer<TBalloonTip> Tip;
        QWidget* Target;
        QPoint Pos;
    };
    QList<TShown> Shown;

    // Installed after the hint window, so it sees every event first.
    TBalloonWitness() { qApp->installEventFilter(this); }
    ~TBalloonWitness() override { qApp->removeEventFilter(this); }

    int RequestsTo(const QWidget* w) const { return FRequests.value(w); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::ToolTip) {
            ++FRequests[watched];
        } else if (event->type() == QEvent::Show) {
            if (auto* tip = qobject_cast<TBalloonTip*>(watched))
                Shown.append({tip, tip->Target(), tip->pos()});
        }
        return false;
    }

private:
    QHash<const QObject*, int> FRequests;
};

}  // namespace

// Hints of a window of our own, shown through the program's balloon.
class TestBalloonHint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hintShowsAsBalloonWithTitleAndIcon();
    void textIsShownAsItIs_data();
    void textIsShownAsItIs();
    void plainLabelShowsItsPanelsHint();
    void comesUpAfterThePlatformDelay();
    void oneBalloonPerVisitThatStaysPut();
    void hiddenBalloonReturnsOnlyOnTheNextVisit_data();
    void hiddenBalloonReturnsOnlyOnTheNextVisit();

private:
    // Sends the tooltip request the application sends when the mouse rests on w.
    static void RestOn(QWidget* w) {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &event);
    }
    // Moves the pointer onto w and waits until it has rested there long
    // enough for Qt to ask for w's hint.
    void RestPointer(QWidget* w, QPoint at) {
        const int asked = FWitness->RequestsTo(w);
        QTest::mouseMove(w, at);
        QTRY_VERIFY_WITH_TIMEOUT(FWitness->RequestsTo(w) > asked, 30000);
    }
    // The window's margin, where nothing has a hint.
    void PointerOffControls() { QTest::mouseMove(FWindow.get(), QPoint(2, 2)); }
    static int BalloonCount() {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TBalloonTip*>(w) && w->isVisible()) ++count;
        return count;
    }

    std::unique_ptr<TBalloonWitness> FWitness;
    std::unique_ptr<QWidget> FWindow;
    QLineEdit* FEdit = nullptr;
    QPushButton* FButton = nullptr;
    QWidget* FPanel = nullptr;
    QLabel* FPlainLabel = nullptr;
};

void TestBalloonHint::initTestCase() {
    THintWin::Install(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QApplication::setApplicationDisplayName(
        QStringLiteral("火车票转让信息查询 - http://127.0.0.1:8808/"));
}

void TestBalloonHint::init() {
    FWindow = std::make_unique<QWidget>();
    auto* column = new QVBoxLayout(FWindow.get());
    FEdit = new QLineEdit(FWindow.get());
    FEdit->setToolTip(QStringLiteral("输入车次或站名,比如可以输入T25或者潍坊"));
    FButton = new QPushButton(QStringLiteral("查询(&Q)"), FWindow.get());
    FButton->setToolTip(QStringLiteral("开始查询"));
    FPanel = new QWidget(FWindow.get());
    FPanel->setToolTip(QStringLiteral("面板"));
    FPlainLabel = new QLabel(QStringLiteral("输入车次或站名"), FPanel);
    FPlainLabel->setGeometry(0, 0, 120, 20);
    FPanel->setMinimumSize(150, 30);
    column->addWidget(FEdit);
    column->addWidget(FButton);
    column->addWidget(FPanel);
    FWindow->show();
    FWindow->activateWindow();  // Qt asks for hints in the active window only
    QVERIFY(QTest::qWaitForWindowActive(FWindow.get()));
    FWitness = std::make_unique<TBalloonWitness>();
}

void TestBalloonHint::cleanup() {
    FWitness.reset();
    FWindow.reset();
}

void TestBalloonHint::hintShowsAsBalloonWithTitleAndIcon() {
    RestOn(FEdit);
    TBalloonTip* tip = CurrentBalloonHint();
    QVERIFY(tip != nullptr);
    QVERIFY(tip->isVisible());
    QCOMPARE(tip->Target(), static_cast<QWidget*>(FEdit));
    QCOMPARE(tip->Title(), QApplication::applicationDisplayName());
    QCOMPARE(tip->Text(), FEdit->toolTip());
    QVERIFY(tip->findChild<QLabel*>(QStringLiteral("BalloonIcon")) != nullptr);
    QVERIFY(tip->findChild<QLabel*>(QStringLiteral("BalloonTitle"))->font().bold());
    QVERIFY(!QToolTip::isVisible());
    // The pointer's tip is where the mouse rests.
    const QPoint mouse = tip->mapFromGlobal(FEdit->mapToGlobal(QPoint(5, 5)));
    QCOMPARE(mouse.y(), 0);
    QVERIFY(tip->mask().contains(mouse + QPoint(-2, 5)));
    QVERIFY(!tip->mask().contains(mouse + QPoint(-12, 2)));
}

void TestBalloonHint::textIsShownAsItIs_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("lines");
    QTest::newRow("ampersand") << QStringLiteral("A&B 特价") << QStringLiteral("A&B 特价") << 1;
    QTest::newRow("CR LF breaks the line")
        << QStringLiteral("第一行\r\n第二行") << QStringLiteral("第一行\n第二行") << 2;
    QTest::newRow("two breaks") << QStringLiteral("一\r\n二\r\n三") << QStringLiteral("一\n二\n三")
                                << 3;
}

void TestBalloonHint::textIsShownAsItIs() {
    QFETCH(QString, hint);
    QFETCH(QString, shown);
    QFETCH(int, lines);
    FButton->setToolTip(hint);
    RestOn(FButton);
    QCOMPARE(CurrentBalloonHint()->Text(), shown);
    const QLabel* body = CurrentBalloonHint()->findChild<QLabel*>(QStringLiteral("BalloonText"));
    QCOMPARE(body->textFormat(), Qt::PlainText);
    QVERIFY(body->sizeHint().height() >= lines * body->fontMetrics().lineSpacing());
    QVERIFY(body->sizeHint().height() < (lines + 1) * body->fontMetrics().lineSpacing());
}

void TestBalloonHint::plainLabelShowsItsPanelsHint() {
    // The label has no hint: the request goes on to its panel, whose hint
    // shows, on the panel.
    QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), FPlainLabel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(FPlainLabel, &event);
    QVERIFY(CurrentBalloonHint() != nullptr);
    QCOMPARE(CurrentBalloonHint()->Text(), QStringLiteral("面板"));
    QCOMPARE(CurrentBalloonHint()->Target(), FPanel);
}

void TestBalloonHint::comesUpAfterThePlatformDelay() {
    // The style's own delay, as the platform's tooltips have it, not one of ours.
    const std::unique_ptr<QStyle> own(QStyleFactory::create(qApp->style()->name()));
    QVERIFY2(own, "the application's style is not one the platform offers");
    const int delay = qApp->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, FButton);
    QCOMPARE(delay, own->styleHint(QStyle::SH_ToolTip_WakeUpDelay, nullptr, FButton));
    QVERIFY(delay > 0);

    PointerOffControls();
    // Any key puts Qt's quick re-show (right after another tooltip) to sleep.
    QTest::keyClick(FWindow.get(), Qt::Key_Shift);
    QElapsedTimer resting;
    resting.start();
    QTest::mouseMove(FButton, QPoint(10, 10));
    QTRY_VERIFY_WITH_TIMEOUT(CurrentBalloonHint() != nullptr, 30000);
    // A lower bound only, which no slowness can break; a coarse timer may
    // fire up to 5 % early.
    QVERIFY2(resting.elapsed() >= delay * 9 / 10, qPrintable(QString::number(resting.elapsed())));
}

void TestBalloonHint::oneBalloonPerVisitThatStaysPut() {
    PointerOffControls();
    // The balloon opens downwards from the first rest; the later rests lie
    // above it, inside the button.
    const QPoint first(FButton->width() / 2, FButton->height() - 4);
    RestPointer(FButton, first);
    QTRY_COMPARE_WITH_TIMEOUT(FWitness->Shown.size(), 1, 30000);
    const TBalloonWitness::TShown button = FWitness->Shown[0];
    QCOMPARE(button.Target, static_cast<QWidget*>(FButton));
    QCOMPARE(button.Tip->mapFromGlobal(FButton->mapToGlobal(first)).y(), 0);  // its pointer's tip

    for (const QPoint& at :
         {first - QPoint(20, 2), QPoint(6, 3), QPoint(FButton->width() - 6, first.y() - 1)}) {
        RestPointer(FButton, at);
        QCoreApplication::processEvents();  // whatever the request set off
        QCOMPARE(FWitness->Shown.size(), 1);
        QVERIFY(button.Tip && button.Tip->isVisible());
        QCOMPARE(button.Tip->pos(), button.Pos);
    }

    // On to the next control: its balloon replaces the first.
    RestPointer(FEdit, QPoint(10, 5));
    QTRY_COMPARE_WITH_TIMEOUT(FWitness->Shown.size(), 2, 30000);
    QCOMPARE(FWitness->Shown[1].Target, static_cast<QWidget*>(FEdit));
    QTRY_VERIFY(button.Tip.isNull());
    QCOMPARE(BalloonCount(), 1);

    // Back on the button is a new visit.
    RestPointer(FButton, QPoint(10, 4));
    QTRY_COMPARE_WITH_TIMEOUT(FWitness->Shown.size(), 3, 30000);
    QCOMPARE(FWitness->Shown[2].Target, static_cast<QWidget*>(FButton));
    QTRY_COMPARE(BalloonCount(), 1);
    QVERIFY(!QToolTip::isVisible());
}

void TestBalloonHint::hiddenBalloonReturnsOnlyOnTheNextVisit_data() {
    QTest::addColumn<QString>("hiddenBy");
    QTest::newRow("a click") << QStringLiteral("click");
    QTest::newRow("a key") << QStringLiteral("key");
    QTest::newRow("the time-out") << QStringLiteral("time-out");
}

void TestBalloonHint::hiddenBalloonReturnsOnlyOnTheNextVisit() {
    QFETCH(QString, hiddenBy);
    PointerOffControls();
    const QPoint first(FButton->width() / 2, FButton->height() - 4);
    RestPointer(FButton, first);
    QTRY_COMPARE_WITH_TIMEOUT(FWitness->Shown.size(), 1, 30000);
    const QPointer<TBalloonTip> tip = FWitness->Shown[0].Tip;

    if (hiddenBy == u"click") {
        QTest::mouseClick(FButton, Qt::LeftButton, {}, first);
    } else if (hiddenBy == u"key") {
        QTest::keyClick(FButton, Qt::Key_Shift);
    }
    QTRY_VERIFY_WITH_TIMEOUT(tip.isNull(), 30000);

    // Resting again inside the button shows nothing.
    RestPointer(FButton, first - QPoint(10, 3));
    QCoreApplication::processEvents();
    QCOMPARE(FWitness->Shown.size(), 1);
    QVERIFY(CurrentBalloonHint() == nullptr);

    // Out and back in: the hint shows again.
    PointerOffControls();
    RestPointer(FButton, first - QPoint(20, 3));
    QTRY_COMPARE_WITH_TIMEOUT(FWitness->Shown.size(), 2, 30000);
    QCOMPARE(FWitness->Shown[1].Target, static_cast<QWidget*>(FButton));
}

QTEST_MAIN(TestBalloonHint)
#include "tst_balloon_hint.moc"
