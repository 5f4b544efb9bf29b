// One window program at a time: two starts of the real program, offscreen,
// on the test's own session bus and against the sample site, in XDG folders
// of the test's.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include "app/SingleInstance.h"
#include "sample-site/SampleSite.h"

class TestSingleInstance : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void secondStartHandsItsTextToTheFirstAndExits();
    void withoutASessionBusBothRun();

private:
    // Starts the window on the sample site, searching text if not empty.
    void Start(QProcess& program, const QString& text, const QProcessEnvironment& env);
    bool Searched(const char* text) const;

    TSampleSite FSite;
    QTemporaryDir FHome;
    QProcessEnvironment FEnv;
};

void TestSingleInstance::initTestCase() {
    QVERIFY(FSite.Start("127.0.0.1", 0) > 0);
    QVERIFY(QDBusConnection::sessionBus().isConnected());
    FEnv = QProcessEnvironment::systemEnvironment();
    FEnv.insert(QStringLiteral("XDG_CONFIG_HOME"), FHome.filePath(QStringLiteral("config")));
    FEnv.insert(QStringLiteral("XDG_DATA_HOME"), FHome.filePath(QStringLiteral("data")));
    FEnv.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
}

void TestSingleInstance::Start(QProcess& program, const QString& text,
                               const QProcessEnvironment& env) {
    QStringList arguments{QStringLiteral("--site"), QString::fromStdString(FSite.Root())};
    if (!text.isEmpty()) arguments << text;
    program.setProcessEnvironment(env);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(PELMO_SEARCH), arguments);
    QVERIFY(program.waitForStarted(30000));
}

bool TestSingleInstance::Searched(const char* text) const {
    const std::string target = std::string("/search.php?T=Ticket&Cat=sale&q=") + text;
    for (const auto& request : FSite.Requests())
        if (request.Target == target) return true;
    return false;
}

void TestSingleInstance::secondStartHandsItsTextToTheFirstAndExits() {
    QProcess first;
    Start(first, QString(), FEnv);
    QDBusConnectionInterface* bus = QDBusConnection::sessionBus().interface();
    QVERIFY(QTest::qWaitFor(
        [&] { return bus->isServiceRegistered(TSingleInstance::ServiceName).value(); }, 60000));

    QProcess second;
    Start(second, QStringLiteral("T25"), FEnv);
    QVERIFY(second.waitForFinished(60000));
    QCOMPARE(second.exitStatus(), QProcess::NormalExit);
    QCOMPARE(second.exitCode(), 0);
    // The first window searches the text it was handed, and runs on.
    QVERIFY(QTest::qWaitFor([&] { return Searched("T25"); }, 60000));
    QCOMPARE(first.state(), QProcess::Running);

    // A start without a text only brings the window forward.
    QProcess third;
    Start(third, QString(), FEnv);
    QVERIFY(third.waitForFinished(60000));
    QCOMPARE(third.exitCode(), 0);
    QCOMPARE(first.state(), QProcess::Running);

    first.kill();
    QVERIFY(first.waitForFinished(30000));
}

void TestSingleInstance::withoutASessionBusBothRun() {
    QProcessEnvironment noBus = FEnv;
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                 QStringLiteral("unix:path=") + FHome.filePath(QStringLiteral("no-bus")));
    QProcess first, second;
    Start(first, QStringLiteral("K51"), noBus);
    QVERIFY(QTest::qWaitFor([&] { return Searched("K51"); }, 60000));
    Start(second, QStringLiteral("D7"), noBus);
    // The second searches for itself: it did not hand its text over and end.
    QVERIFY(QTest::qWaitFor([&] { return Searched("D7"); }, 60000));
    QCOMPARE(first.state(), QProcess::Running);
    QCOMPARE(second.state(), QProcess::Running);
    for (QProcess* program : {&first, &second}) {
        program->kill();
        QVERIFY(program->waitForFinished(30000));
    }
}

QTEST_MAIN(TestSingleInstance)
#include "tst_single_instance.moc"
