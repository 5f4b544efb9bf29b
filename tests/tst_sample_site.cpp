#include "SampleSite.h"

#include <QProcess>
#include <QtTest>

// A test must talk to the site it started: a port another server holds is
// refused, not shared.
class TestSampleSite : public QObject {
    Q_OBJECT

private slots:
    void portHeldByAnotherServerIsRefused();
};

void TestSampleSite::portHeldByAnotherServerIsRefused() {
    TSampleSite first;
    const int port = first.Start("127.0.0.1", 0);
    QVERIFY(port > 0);

    TSampleSite second;
    QCOMPARE(second.Start("127.0.0.1", port), -1);

    QProcess program;
    program.start(QStringLiteral(SAMPLE_SITE), {QStringLiteral("--port"), QString::number(port)});
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    const QByteArray message = program.readAllStandardError();
    const QByteArray where = "cannot listen on 127.0.0.1:" + QByteArray::number(port);
    QVERIFY2(message.contains(where) && message.contains("another server holds the port"),
             message.constData());
}

QTEST_GUILESS_MAIN(TestSampleSite)
#include "tst_sample_site.moc"
