#include "Cp936.h"
#include "HtmlFileCommand.h"
#include "OpenInBrowser.h"
#include "PelmoMain.h"
#include "SearchChannel.h"
#include "SearchThread.h"
#include "SearchWindowHarness.h"
#include "SearchWorkers.h"
#include "TickData.h"

#include <QClipboard>
#include <QtTest>

namespace {

void writeFile(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

}  // namespace

// Which program opens a listing, and how it gets the address.
class TestOpenInBrowser : public QObject {
    Q_OBJECT

private slots:
    void init();
    void programPathIsBetweenTheFirstTwoQuotes_data();
    void programPathIsBetweenTheFirstTwoQuotes();
    void commandComesFromTheXdgDefault_data();
    void commandComesFromTheXdgDefault();
    void doubleClickHandsTheSelectedRowsAddressAsOneArgument_data();
    void doubleClickHandsTheSelectedRowsAddressAsOneArgument();
    void rowOfARealSearchOpensItsListing();
    void nothingSelectedOpensNothing();
    void keysOnTheList();
    void missingAssociationOrProgramIsSilent();

private:
    QString Config() const { return Home() + QStringLiteral("/config"); }
    QString Data() const { return Home() + QStringLiteral("/data"); }
    QString SystemData() const { return Home() + QStringLiteral("/system"); }
    QString Out() const { return Home() + QStringLiteral("/out"); }
    // Installs the recorder as the browser: every start leaves its arguments
    // (count, then each NUL-terminated) in a file of its own under out/.
    void InstallRecorder();
    QStringList Launches() const;
    std::unique_ptr<TForm_Tickets> WindowWithRow(const QString& address);

    QString Home() const { return FHome->path(); }

    std::unique_ptr<QTemporaryDir> FHome;
};

void TestOpenInBrowser::init() {
    FHome = std::make_unique<QTemporaryDir>();
    qputenv("XDG_CONFIG_HOME", Config().toUtf8());
    qputenv("XDG_CONFIG_DIRS", (Home() + QStringLiteral("/etc")).toUtf8());
    qputenv("XDG_DATA_HOME", Data().toUtf8());
    qputenv("XDG_DATA_DIRS", SystemData().toUtf8());
    qunsetenv("XDG_CURRENT_DESKTOP");
    QDir().mkpath(Out());
    QDir::setCurrent(Home());
}

void TestOpenInBrowser::programPathIsBetweenTheFirstTwoQuotes_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path");
    QTest::newRow("quoted path with switches")
        << QStringLiteral("\"C:\\Program Files\\Browser\\browser.exe\" -nohome -- \"%1\"")
        << QStringLiteral("C:\\Program Files\\Browser\\browser.exe");
    QTest::newRow("no quote") << QStringLiteral("C:\\browser.exe %1") << QString();
    QTest::newRow("one quote at the start") << QStringLiteral("\"C:\\browser.exe %1") << QString();
    QTest::newRow("one quote at the end") << QStringLiteral("C:\\browser.exe %1\"") << QString();
    QTest::newRow("unquoted path, quoted placeholder")
        << QStringLiteral("C:\\browser.exe \"%1\" -x") << QStringLiteral("%1");
    QTest::newRow("empty text") << QString() << QString();
    QTest::newRow("empty quotes") << QStringLiteral("\"\" x") << QString();
}

void TestOpenInBrowser::programPathIsBetweenTheFirstTwoQuotes() {
    QFETCH(QString, command);
    QFETCH(QString, path);
    QCOMPARE(ProgramPathOfCommand(command), path);
}

void TestOpenInBrowser::commandComesFromTheXdgDefault_data() {
    QTest::addColumn<QString>("setup");
    QTest::addColumn<QString>("command");
    QTest::newRow("user default") << QStringLiteral("user-default") << QStringLiteral("\"/opt/user/b\" %u");
    QTest::newRow("first installed default wins") << QStringLiteral("missing-first") << QStringLiteral("\"/opt/system/b\" %u");
    QTest::newRow("user list before system list") << QStringLiteral("both-lists") << QStringLiteral("\"/opt/user/b\" %u");
    QTest::newRow("no default: mimeinfo.cache") << QStringLiteral("cache") << QStringLiteral("\"/opt/system/b\" %u");
    QTest::newRow("no html handler: http handler") << QStringLiteral("http") << QStringLiteral("\"/opt/user/b\" %u");
    QTest::newRow("nothing registered") << QStringLiteral("none") << QString();
    QTest::newRow("entry in a subfolder") << QStringLiteral("subfolder") << QStringLiteral("\"/opt/vendor/b\" --new-window %u");
    QTest::newRow("quoted Exec with escapes")
        << QStringLiteral("quoted") << QStringLiteral("\"/opt/my browser/b\\x\" \"a b\" %U");
}

void TestOpenInBrowser::commandComesFromTheXdgDefault() {
    QFETCH(QString, setup);
    QFETCH(QString, command);
    writeFile(Data() + QStringLiteral("/applications/user.desktop"),
              "[Desktop Entry]\nType=Application\nName=U\nExec=/opt/user/b %u\n");
    writeFile(SystemData() + QStringLiteral("/applications/system.desktop"),
              "[Desktop Entry]\nType=Application\nName=S\nExec=/opt/system/b %u\n");
    if (setup == QStringLiteral("user-default"))
        writeFile(Config() + QStringLiteral("/mimeapps.list"),
                  "[Added Associations]\ntext/html=system.desktop;\n[Default Applications]\ntext/html=user.desktop;\n");
    if (setup == QStringLiteral("missing-first"))
        writeFile(Config() + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\ntext/html=gone.desktop;system.desktop;\n");
    if (setup == QStringLiteral("both-lists")) {
        writeFile(Config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/html=user.desktop\n");
        writeFile(SystemData() + QStringLiteral("/applications/mimeapps.list"),
                  "[Default Applications]\ntext/html=system.desktop\n");
    }
    if (setup == QStringLiteral("cache"))
        writeFile(SystemData() + QStringLiteral("/applications/mimeinfo.cache"),
                  "[MIME Cache]\ntext/plain=user.desktop;\ntext/html=system.desktop;user.desktop;\n");
    if (setup == QStringLiteral("http"))
        writeFile(Config() + QStringLiteral("/mimeapps.list"),
                  "[Default Applications]\nx-scheme-handler/http=user.desktop\n");
    if (setup == QStringLiteral("subfolder")) {
        writeFile(SystemData() + QStringLiteral("/applications/vendor/web.desktop"),
                  "[Desktop Entry]\nExec=/opt/vendor/b --new-window %u\n");
        writeFile(Config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/html=vendor-web.desktop\n");
    }
    if (setup == QStringLiteral("quoted")) {
        writeFile(Data() + QStringLiteral("/applications/q.desktop"),
                  "[Desktop Entry]\nExec=\"/opt/my browser/b\\\\\\\\x\" \"a\\sb\" %U\n");
        writeFile(Config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/html=q.desktop\n");
    }
    QCOMPARE(HtmlFileCommand(), command);
}

void TestOpenInBrowser::InstallRecorder() {
    const QString recorder = Home() + QStringLiteral("/bin/recorder");
    writeFile(recorder, "#!/bin/sh\nf=\"" + Out().toUtf8() + "/launch.$$\"\n"
                        "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } > \"$f.tmp\"\n"
                        "mv \"$f.tmp\" \"$f\"\n");
    QFile::setPermissions(recorder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    writeFile(Data() + QStringLiteral("/applications/recorder.desktop"),
              "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" + recorder.toUtf8() + " --new-window %u\n");
    writeFile(Config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/html=recorder.desktop\n");
}

QStringList TestOpenInBrowser::Launches() const {
    QStringList launches;
    for (const QFileInfo& f : QDir(Out()).entryInfoList({QStringLiteral("launch.*")}, QDir::Files)) {
        if (f.fileName().endsWith(QStringLiteral(".tmp"))) continue;
        QFile file(f.filePath());
        if (file.open(QIODevice::ReadOnly)) launches << QString::fromUtf8(file.readAll());
    }
    return launches;
}

std::unique_ptr<TForm_Tickets> TestOpenInBrowser::WindowWithRow(const QString& address) {
    auto form = std::make_unique<TForm_Tickets>();
    const QString page = QStringLiteral(
        "<a onclick=\"clickTicket('T25', '硬卧', '2026-12-20', '%1');\" href=\"x\" title=\"转让\" "
        "target=\"_blank\">转让</a><li class=\"\">12:00</li>").arg(address);
    ParseTicketPage(*form->SearchChannel(), Cp936::FromUnicode(page), form->LatestSearch());
    form->resize(600, 300);
    form->show();
    return form;
}

void TestOpenInBrowser::doubleClickHandsTheSelectedRowsAddressAsOneArgument_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:8808/ticket/1001.html");
    QTest::newRow("blanks and a double quote") << QStringLiteral("http://x/a b\"c d");
    QTest::newRow("shell syntax stays text") << QStringLiteral("http://x/$(touch x);`touch x`|touch x&&touch x");
    QTest::newRow("chinese") << QStringLiteral("http://x/潍坊.html");
    QTest::newRow("line breaks") << QStringLiteral("http://x/a\nb\r\nc; touch x");
}

void TestOpenInBrowser::doubleClickHandsTheSelectedRowsAddressAsOneArgument() {
    QFETCH(QString, address);
    InstallRecorder();
    auto form = WindowWithRow(address);
    QTreeView* list = form->ListView1;
    SelectShownRow(*form, 0);
    // On blank space below the row: the selected row is what opens.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));
    QVERIFY(QTest::qWaitFor([&] { return !Launches().isEmpty(); }, 30000));
    QCOMPARE(Launches(), QStringList{QStringLiteral("1") + QChar(0) + address + QChar(0)});
    QVERIFY(!QFile::exists(Home() + QStringLiteral("/x")));
}

void TestOpenInBrowser::rowOfARealSearchOpensItsListing() {
    InstallRecorder();
    TSearchWindowHarness h;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    QTreeView* list = h.Form->ListView1;
    QVERIFY(ShownRowCount(*h.Form) > 2);
    SelectShownRow(*h.Form, 2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualRect(list->model()->index(2, 0)).center());
    QVERIFY(QTest::qWaitFor([&] { return !Launches().isEmpty(); }, 30000));
    const QString expected = h.ExpectedRows(QStringLiteral("T25"))[2].section(QLatin1Char('|'), 5);
    QVERIFY(expected.startsWith(QString::fromStdString(h.Site.Root()) + QStringLiteral("ticket/")));
    QCOMPARE(Launches(), QStringList{QStringLiteral("1") + QChar(0) + expected + QChar(0)});
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestOpenInBrowser::nothingSelectedOpensNothing() {
    InstallRecorder();
    auto form = WindowWithRow(QStringLiteral("http://x/1"));
    QTreeView* list = form->ListView1;
    QVERIFY(form->SelectedTickData() == nullptr);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, QPoint(10, list->viewport()->height() - 5));

    // A later double-click with a selection is the only start the recorder sees.
    SelectShownRow(*form, 0);
    form->ListView1DblClick();
    QVERIFY(QTest::qWaitFor([&] { return !Launches().isEmpty(); }, 30000));
    QCOMPARE(Launches().size(), 1);
}

void TestOpenInBrowser::keysOnTheList() {
    InstallRecorder();
    const QString address = QStringLiteral("http://x/潍坊 1.html");
    auto form = WindowWithRow(address);
    QTreeView* list = form->ListView1;
    SelectShownRow(*form, 0);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), address);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(QTest::qWaitFor([&] { return !Launches().isEmpty(); }, 30000));
    QCOMPARE(Launches(), QStringList{QStringLiteral("1") + QChar(0) + address + QChar(0)});
}

void TestOpenInBrowser::missingAssociationOrProgramIsSilent() {
    auto form = WindowWithRow(QStringLiteral("http://x/1"));
    SelectShownRow(*form, 0);
    QCOMPARE(HtmlFileCommand(), QString());
    form->ListView1DblClick();  // no association at all

    writeFile(Data() + QStringLiteral("/applications/gone.desktop"), "[Desktop Entry]\nExec=/nonexistent/browser %u\n");
    writeFile(Config() + QStringLiteral("/mimeapps.list"), "[Default Applications]\ntext/html=gone.desktop\n");
    QCOMPARE(HtmlFileCommand(), QStringLiteral("\"/nonexistent/browser\" %u"));
    form->ListView1DblClick();  // a program that does not exist

    // An address that a browser would take for an option is not handed over.
    InstallRecorder();
    OpenInBrowser("--user-data-dir=/tmp/evil");
    OpenInBrowser("http://x/after");
    QVERIFY(QTest::qWaitFor([&] { return !Launches().isEmpty(); }, 30000));
    QCOMPARE(Launches(), QStringList{QStringLiteral("1") + QChar(0) + QStringLiteral("http://x/after") + QChar(0)});
}

QTEST_MAIN(TestOpenInBrowser)
#include "tst_open_in_browser.moc"
