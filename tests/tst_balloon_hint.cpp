#include "ZarnHint.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>
#include <QtTest>

// Hints of a window of our own, shown through the program's balloon.
class TestBalloonHint : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup() { FWindow.reset(); }
    void hintShowsAsBalloonWithTitleAndIcon();
    void oneBalloonAtATime();
    void textIsShownAsItIs_data();
    void textIsShownAsItIs();
    void plainLabelHintAttachesToTheWidgetUnderTheMouse();
    void mouseRestingShowsItAtOnceAndLeavingHidesIt();

private:
    // Sends the tooltip request the application sends when the mouse rests on w.
    static void RestOn(QWidget* w) {
        QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), w->mapToGlobal(QPoint(5, 5)));
        QApplication::sendEvent(w, &event);
    }
    static int BalloonCount() {
        int count = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<TBalloonTip*>(w) && w->isVisible()) ++count;
        return count;
    }

    std::unique_ptr<QWidget> FWindow;
    QLineEdit* FEdit = nullptr;
    QPushButton* FButton = nullptr;
    QWidget* FPanel = nullptr;
    QLabel* FPlainLabel = nullptr;
};

void TestBalloonHint::initTestCase() {
    THintWin::Install(*qobject_cast<QApplication*>(QCoreApplication::instance()));
    QApplication::setApplicationDisplayName(QStringLiteral("火车票转让信息查询 - http://127.0.0.1:8808/"));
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
    QVERIFY(QTest::qWaitForWindowExposed(FWindow.get()));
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

void TestBalloonHint::oneBalloonAtATime() {
    RestOn(FEdit);
    QPointer<TBalloonTip> first = CurrentBalloonHint();
    RestOn(FButton);
    QVERIFY(first.isNull());
    QCOMPARE(CurrentBalloonHint()->Target(), static_cast<QWidget*>(FButton));
    QPointer<TBalloonTip> second = CurrentBalloonHint();
    RestOn(FButton);  // the same widget again: a new balloon all the same
    QVERIFY(second.isNull());
    QVERIFY(CurrentBalloonHint() != nullptr);
    QCOMPARE(BalloonCount(), 1);
}

void TestBalloonHint::textIsShownAsItIs_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("lines");
    QTest::newRow("ampersand") << QStringLiteral("A&B 特价") << QStringLiteral("A&B 特价") << 1;
    QTest::newRow("CR LF breaks the line") << QStringLiteral("第一行\r\n第二行") << QStringLiteral("第一行\n第二行") << 2;
    QTest::newRow("two breaks") << QStringLiteral("一\r\n二\r\n三") << QStringLiteral("一\n二\n三") << 3;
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

void TestBalloonHint::plainLabelHintAttachesToTheWidgetUnderTheMouse() {
    // The label has no hint: the request goes on to its panel, whose hint shows.
    QHelpEvent event(QEvent::ToolTip, QPoint(5, 5), FPlainLabel->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(FPlainLabel, &event);
    QVERIFY(CurrentBalloonHint() != nullptr);
    QCOMPARE(CurrentBalloonHint()->Text(), QStringLiteral("面板"));
}

void TestBalloonHint::mouseRestingShowsItAtOnceAndLeavingHidesIt() {
    QCOMPARE(qApp->style()->styleHint(QStyle::SH_ToolTip_WakeUpDelay), 0);
    delete CurrentBalloonHint();
    QTest::mouseMove(FButton, QPoint(10, 10));
    QVERIFY(QTest::qWaitFor([] { return CurrentBalloonHint() != nullptr; }, 30000));
    QCOMPARE(CurrentBalloonHint()->Target(), static_cast<QWidget*>(FButton));

    QPointer<TBalloonTip> tip = CurrentBalloonHint();
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(FButton, &leave);
    QVERIFY(QTest::qWaitFor([&] { return tip.isNull(); }, 30000));
}

QTEST_MAIN(TestBalloonHint)
#include "tst_balloon_hint.moc"
