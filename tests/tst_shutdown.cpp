#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

// The program closed while its search hangs on the server: the process must
// end by itself, at once and with exit code 0, without waiting for the fetch.
class TestShutdown : public QObject {
    Q_OBJECT

private slots:
    void closingMidSearchExitsCleanly();
};

void TestShutdown::closingMidSearchExitsCleanly() {
    QProcess site;
    site.start(QStringLiteral(SAMPLE_SITE), {QStringLiteral("--port"), QStringLiteral("0")});
    QVERIFY(site.waitForStarted(30000));
    QString root;
    QVERIFY(QTest::qWaitFor(
        [&] {
            const auto m = QRegularExpression(QStringLiteral("serving (\\S+)"))
                               .match(QString::fromUtf8(site.peek(4096)));
            if (m.hasMatch()) root = m.captured(1);
            return m.hasMatch();
        },
        30000));

    // Requests under hold/ are never answered: the site is never told to release them.
    QProcess program;
    program.start(QStringLiteral(CLOSE_MID_SEARCH), {root + QStringLiteral("hold/")});
    QVERIFY(program.waitForStarted(30000));
    QVERIFY(QTest::qWaitFor([&] { return site.peek(1 << 16).contains("GET /hold/search.php"); },
                            30000));
    QCOMPARE(program.state(), QProcess::Running);
    program.write("close\n");
    QVERIFY(program.waitForFinished(60000));
    const QByteArray errors = program.readAllStandardError();
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    QVERIFY2(!errors.contains("did not stop"), errors.constData());

    site.kill();
    site.waitForFinished(30000);
}

QTEST_GUILESS_MAIN(TestShutdown)
#include "tst_shutdown.moc"
