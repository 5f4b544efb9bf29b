/*
 * Checks which desktop program gets started for a listing's address and that the address arrives
 * there as one unchanged argument. Each desktop here is a scratch folder whose default program is
 * a shell script that writes its arguments to a file, and the tests compare those files with what
 * they expect. Desktop entry and address rules run in a helper process per data row, because GIO
 * reads the desktop settings once per process. Window tests share one desktop instead, which
 * initTestCase must export before anything in this process uses GIO and which is emptied of
 * records after each test.
 */
#include <QClipboard>
#include <QLineEdit>
#include <QTreeView>
#include <QtTest>

#include "DeadPort.h"
#include "SearchWindowHarness.h"
#include "app/OpenInBrowser.h"
#include "app/PelmoMain.h"
#include "app/TicketFilterBar.h"
#include "platform/Cp936.h"
#include "platform/HtmlFileCommand.h"
#include "search/SearchChannel.h"
#include "search/SearchWorkers.h"
#include "search/TickData.h"
#include "search/TicketPage.h"

namespace {

// Creates missing parent folders and replaces any file already there. A failed QVERIFY marks the
// test as failed but returns only from this function, so the caller carries on. The file is
// flushed and closed when the function returns, so a script written here is complete before
// anything starts it.
void writeFile(const QString& path, const QByteArray& text, bool executable = false) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    if (executable)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                            QFileDevice::ExeOwner);
}

// A desktop of our own in a scratch folder: XDG folders, programs that record
// how they were started, and no session bus (GIO must neither reach the bus
// of whoever runs the tests nor start one).
class TPrivateDesktop {
public:
    // The out folder has to exist before any recorder runs, since the script's redirection creates
    // a file but not its folder.
    TPrivateDesktop() {
        QDir().mkpath(Out());
        // A program at the relative path "http://x/run-me": run as a program, the
        // address of that name would leave ran-the-address behind.
        writeFile(Home() + QStringLiteral("/http:/x/run-me"),
                  "#!/bin/sh\ntouch \"" + Home().toUtf8() + "/ran-the-address\"\n", true);
    }

    QString Home() const { return FHome.path(); }
    QString Bin() const { return Home() + QStringLiteral("/bin"); }
    QString Applications() const { return Home() + QStringLiteral("/data/applications"); }

    // Installs a recorder at bin/name: every start leaves its arguments (count,
    // then each NUL-terminated) in a file of its own under out/.
    void AddRecorder(const QString& name) const {
        // The script uses its process id ($$) in the file name, so starts running at once do not
        // share a file. It writes to a .tmp name and renames at the end, so a reader never takes a
        // half-written record for a whole one. NUL ends each field because an argument may itself
        // contain line breaks: one argument "a" is stored as "1", NUL, "a", NUL.
        writeFile(Bin() + QLatin1Char('/') + name,
                  "#!/bin/sh\nf=\"" + Out().toUtf8() +
                      "/launch.$$\"\n"
                      "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' \"$a\"; done; } "
                      "> \"$f.tmp\"\n"
                      "mv \"$f.tmp\" \"$f\"\n",
                  true);
    }

    // Installs a desktop entry (the lines after its group header) as the
    // user's default for mimeType.
    void SetDefault(const QString& id, const QByteArray& lines, const QString& mimeType) const {
        // Both files are rewritten on each call, so a desktop has one default at a time: a second
        // call for another type drops the first. For recorder.desktop and text/html the list holds
        // "text/html=recorder.desktop".
        writeFile(Applications() + QLatin1Char('/') + id, "[Desktop Entry]\n" + lines);
        writeFile(Home() + QStringLiteral("/config/mimeapps.list"),
                  "[Default Applications]\n" + mimeType.toUtf8() + '=' + id.toUtf8() + '\n');
    }

    // Starts from the inherited environment so that PATH still finds sh, env and touch, then
    // overrides the desktop variables. XDG_CURRENT_DESKTOP is removed because it would let a
    // desktop-specific mimeapps.list take precedence over the one written by SetDefault.
    QProcessEnvironment Environment() const {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const auto& [name, value] : Variables()) env.insert(QString::fromLatin1(name), value);
        env.remove(QStringLiteral("XDG_CURRENT_DESKTOP"));
        return env;
    }

    // This process's own desktop from now on: GIO reads it once, at first use.
    void Export() const {
        // Changes the environment for the rest of the process, and nothing restores it.
        for (const auto& [name, value] : Variables()) qputenv(name, value.toUtf8());
        qunsetenv("XDG_CURRENT_DESKTOP");
    }

    // The arguments of every recorded start, in a fixed order.
    QList<QStringList> Launches() const {
        QList<QStringList> launches;
        for (const QFileInfo& f :
             QDir(Out()).entryInfoList({QStringLiteral("launch.*")}, QDir::Files)) {
            // The pattern launch.* also matches launch.123.tmp, a record still being written.
            if (f.fileName().endsWith(QStringLiteral(".tmp"))) continue;
            QFile file(f.filePath());
            if (!file.open(QIODevice::ReadOnly)) continue;
            QStringList fields = QString::fromUtf8(file.readAll()).split(QChar(0));
            fields.removeLast();  // after the last terminator
            const QString count = fields.takeFirst();
            // A count that disagrees with the fields adds an extra marker argument, so the
            // comparison in the test fails visibly instead of passing on a partial record.
            if (count != QString::number(fields.size())) fields << QStringLiteral("(torn record)");
            launches << fields;
        }
        // The directory listing follows file names, which carry process ids, and so says nothing
        // reliable about the order of the starts. Expected lists with more than one start must be
        // sorted the same way.
        std::sort(launches.begin(), launches.end());
        return launches;
    }

    // Takes every file in the folder, including .tmp files that Launches passes over.
    void ForgetLaunches() const {
        for (const QFileInfo& f : QDir(Out()).entryInfoList(QDir::Files))
            QFile::remove(f.filePath());
    }

    // True when something ran an address as a program or a shell command.
    bool AddressWasRun() const {
        // Both markers are looked for in the home folder. The "touch pwned" inside some addresses
        // writes to the current folder, so this check works only because the helper and the test
        // process both run with Home() as their working directory.
        return QFile::exists(Home() + QStringLiteral("/ran-the-address")) ||
               QFile::exists(Home() + QStringLiteral("/pwned"));
    }

    // Opens the addresses in a process of its own, which ends only once all
    // that the launches started has ended.
    void OpenInHelper(const QStringList& addresses) const {
        // Callers can read Launches() straight after this returns, without polling. A failed check
        // here ends only this function; the caller's own comparisons still run.
        QProcess helper;
        helper.setProcessEnvironment(Environment());
        helper.setWorkingDirectory(Home());
        helper.start(QStringLiteral(OPEN_IN_BROWSER_ONCE), addresses);
        // Allows two minutes, in place of the 30 seconds QProcess waits by default.
        QVERIFY(helper.waitForFinished(120000));
        QVERIFY2(helper.exitStatus() == QProcess::NormalExit && helper.exitCode() == 0,
                 helper.readAllStandardError().constData());
    }

private:
    QString Out() const { return Home() + QStringLiteral("/out"); }

    // The one list behind both Environment() and Export(), so the helper and this process see the
    // same kind of desktop. The etc and system folders are never created, which keeps programs
    // installed on the machine out of the lookup. The bus address names a socket that does not
    // exist, so connecting fails instead of falling back to starting a bus.
    QList<std::pair<const char*, QString>> Variables() const {
        return {{"XDG_CONFIG_HOME", Home() + QStringLiteral("/config")},
                {"XDG_CONFIG_DIRS", Home() + QStringLiteral("/etc")},
                {"XDG_DATA_HOME", Home() + QStringLiteral("/data")},
                {"XDG_DATA_DIRS", Home() + QStringLiteral("/system")},
                {"DBUS_SESSION_BUS_ADDRESS",
                 QStringLiteral("unix:path=") + Home() + QStringLiteral("/no-bus")}};
    }

    // Owns everything the desktop writes: the folder and its contents are deleted with this
    // object, so it must outlive the programs started from it.
    QTemporaryDir FHome;
};

// Gives a list holding one start, so the results for two addresses can be joined with +. It fills
// a copy, leaving the placeholder in args for the next address. Arguments without {address} come
// back unchanged.
QList<QStringList> withAddress(const QStringList& args, const QString& address) {
    QStringList filled = args;
    filled.replaceInStrings(QStringLiteral("{address}"), address);
    return {filled};
}

}  // namespace

// Which program opens a listing, and how it gets the address.
class TestOpenInBrowser : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls initTestCase once before the other slots and cleanup after every test function
    // and data row. A slot ending in _data supplies the rows for the slot of the same name.
    void initTestCase();
    void cleanup();
    void programPathIsBetweenTheFirstTwoQuotes_data();
    void programPathIsBetweenTheFirstTwoQuotes();
    void desktopEntryPlacesTheAddress_data();
    void desktopEntryPlacesTheAddress();
    void onlyWebAddressesReachTheProgram_data();
    void onlyWebAddressesReachTheProgram();
    void doubleClickHandsTheSelectedRowsAddressAsOneArgument_data();
    void doubleClickHandsTheSelectedRowsAddressAsOneArgument();
    void rowOfARealSearchOpensItsListing();
    void filteredListOpensTheRowShown();
    void nothingSelectedOpensNothing();
    void ctrlCCopiesAndEnterOpensTheListing();

private:
    std::unique_ptr<TForm_Tickets> WindowWithRow(const QString& address);
    // Recorders run on their own after the window starts them, so their files appear some time
    // later. This polls while handling events, for up to 30 seconds, and accepts count or more;
    // the exact number is for the caller to compare.
    bool WaitForLaunches(qsizetype count) const {
        return QTest::qWaitFor([&] { return FDesktop->Launches().size() >= count; }, 30000);
    }

    // The desktop of the windows tested in this process.
    std::unique_ptr<TPrivateDesktop> FDesktop;
};

// The recorder and its entry are in place before Export() points this process at them. The current
// folder moves to Home() last, for the same reason the helper runs there.
void TestOpenInBrowser::initTestCase() {
    FDesktop = std::make_unique<TPrivateDesktop>();
    FDesktop->AddRecorder(QStringLiteral("recorder"));
    FDesktop->SetDefault(
        QStringLiteral("recorder.desktop"),
        "Type=Application\nName=Recorder\nExec=\"" + FDesktop->Bin().toUtf8() + "/recorder\" %u\n",
        QStringLiteral("text/html"));
    FDesktop->Export();
    QDir::setCurrent(FDesktop->Home());
}

// Without this, a record from one test would satisfy the wait in the next one at once.
void TestOpenInBrowser::cleanup() {
    FDesktop->ForgetLaunches();
}

// Without a complete pair of quotes the result is empty. QCOMPARE treats a null and an empty
// QString as equal, so these rows do not tell the two apart.
void TestOpenInBrowser::programPathIsBetweenTheFirstTwoQuotes_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("path");
    QTest::newRow("quoted path with switches")
        << QStringLiteral("\"C:\\Program Files\\Browser\\browser.exe\" -nohome -- \"%1\"")
        << QStringLiteral("C:\\Program Files\\Browser\\browser.exe");
    QTest::newRow("no quote") << QStringLiteral("C:\\browser.exe %1") << QString();
    QTest::newRow("one quote at the start") << QStringLiteral("\"C:\\browser.exe %1") << QString();
    QTest::newRow("one quote at the end") << QStringLiteral("C:\\browser.exe %1\"") << QString();
    // The rule looks at quotes alone: here the first pair surrounds the placeholder, so "%1" is
    // the expected result even though it is no path.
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

// Entries as desktops install them, each the default in a fresh desktop; in
// the Exec lines {bin} is where the recorders are. Both addresses of every row
// go to the recorder as one argument, where the entry puts it.
void TestOpenInBrowser::desktopEntryPlacesTheAddress_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QString>("mimeType");
    // The arguments of each start, {address} standing for the address; none: nothing starts.
    QTest::addColumn<QStringList>("args");
    const QString html = QStringLiteral("text/html");
    const QString id = QStringLiteral("recorder.desktop");
    // Keys shared by all the entries; the %c row below expects the Name given here. In the rows +
    // binds tighter than <<, so head and the Exec line form a single value.
    const QByteArray head = "Type=Application\nName=Recorder\n";
    const QStringList alone{QStringLiteral("{address}")};

    QTest::newRow("plain path") << id << head + "Exec={bin}/recorder %u\n" << html << alone;
    QTest::newRow("quoted path with a blank") << id << head + "Exec=\"{bin}/my recorder\" %u\n"
                                              << html << alone;
    QTest::newRow("%U") << id << head + "Exec={bin}/recorder %U\n" << html << alone;
    QTest::newRow("switches before %u")
        << id << head + "Exec={bin}/recorder --new-window %u\n"
        << html << QStringList{QStringLiteral("--new-window"), QStringLiteral("{address}")};
    // The entry takes no address: the program starts as the entry says, without one.
    QTest::newRow("no field code") << id << head + "Exec={bin}/recorder --new-window\n"
                                   << html << QStringList{QStringLiteral("--new-window")};
    // env is found through the inherited PATH, sets the variable and then runs the recorder, so
    // only the recorder's own arguments are recorded.
    QTest::newRow("env wrapper, as snap entries")
        << id
        << head + "Exec=env BAMF_DESKTOP_FILE_HINT=/var/lib/snapd/r.desktop {bin}/recorder %u\n"
        << html << alone;
    // A recorder named flatpak takes the call, which shows that the @@u and @@ markers pass
    // through as separate arguments around the address.
    QTest::newRow("flatpak run")
        << id
        << head +
               "Exec={bin}/flatpak run --branch=stable --arch=x86_64 --command=firefox "
               "--file-forwarding org.mozilla.firefox @@u %u @@\n"
        << html
        << QStringList{QStringLiteral("run"),
                       QStringLiteral("--branch=stable"),
                       QStringLiteral("--arch=x86_64"),
                       QStringLiteral("--command=firefox"),
                       QStringLiteral("--file-forwarding"),
                       QStringLiteral("org.mozilla.firefox"),
                       QStringLiteral("@@u"),
                       QStringLiteral("{address}"),
                       QStringLiteral("@@")};
    // %% is the escape for one percent sign, so 100%% arrives as 100%.
    QTest::newRow("%%") << id << head + "Exec={bin}/recorder 100%% %u\n"
                        << html << QStringList{QStringLiteral("100%"), QStringLiteral("{address}")};
    // %i expands to two arguments, --icon and the Icon value, %c to the Name, and %k to the
    // location of the entry file. That path differs in each scratch folder, so {entry} is filled
    // in by the test.
    QTest::newRow("%i %c %k") << id << head + "Icon=web-browser\nExec={bin}/recorder %i %c %k %u\n"
                              << html
                              << QStringList{QStringLiteral("--icon"),
                                             QStringLiteral("web-browser"),
                                             QStringLiteral("Recorder"), QStringLiteral("{entry}"),
                                             QStringLiteral("{address}")};
    // Three layers of escaping are undone in turn. The C++ literal puts \\" and \\$HOME in the
    // file, the entry's string rules reduce them to \" and \$HOME, and the Exec quoting rules
    // leave a plain quote and a literal $HOME that is not expanded.
    QTest::newRow("escaped quotes in a quoted argument")
        << id << head + "Exec={bin}/recorder \"say \\\\\"hi\\\\\" \\\\$HOME\" %u\n"
        << html << QStringList{QStringLiteral("say \"hi\" $HOME"), QStringLiteral("{address}")};
    // The entry asks to be started over the bus, which cannot be reached here, so the Exec line
    // has to be used instead.
    QTest::newRow("D-Bus activatable, no session bus")
        << QStringLiteral("org.example.Recorder.desktop")
        << head + "DBusActivatable=true\nExec={bin}/recorder %u\n"
        << html << alone;
    // Nothing is registered for text/html in this row, yet the program must still start through
    // the handler for the http scheme.
    QTest::newRow("no html program: the http handler")
        << id << head + "Exec={bin}/recorder %u\n"
        << QStringLiteral("x-scheme-handler/http") << alone;
    // The default is for an unrelated type, so neither lookup finds a program. The empty argument
    // list stands for no start at all.
    QTest::newRow("no program registered") << id << head + "Exec={bin}/recorder %u\n"
                                           << QStringLiteral("application/pdf") << QStringList();
    // No recorder is installed under the name gone. The helper still has to exit normally with
    // code 0, as OpenInHelper checks.
    QTest::newRow("program missing") << id << head + "Exec={bin}/gone %u\n"
                                     << html << QStringList();
}

void TestOpenInBrowser::desktopEntryPlacesTheAddress() {
    QFETCH(QString, id);
    QFETCH(QByteArray, lines);
    QFETCH(QString, mimeType);
    QFETCH(QStringList, args);
    // A fresh folder for each row, so no default or record is left from the row before.
    const TPrivateDesktop desktop;
    for (const char* name : {"recorder", "my recorder", "flatpak"})
        desktop.AddRecorder(QString::fromLatin1(name));
    // The recorder path is known only now that the folder exists, which is why the rows carry
    // {bin} in its place.
    desktop.SetDefault(id, lines.replace("{bin}", desktop.Bin().toUtf8()), mimeType);
    args.replaceInStrings(QStringLiteral("{entry}"),
                          desktop.Applications() + QLatin1Char('/') + id);

    // One address that names a program where it starts, one full of shell syntax.
    const QString runMe = QStringLiteral("http://x/run-me");
    // Quotes, separators, substitutions, a line break and Chinese text in one address. Had a shell
    // read it, touch would leave pwned in the home folder; had it been split at blanks, the
    // recorded count would be higher.
    const QString shelly =
        QStringLiteral("http://x/a b\"c';d|e&$(touch pwned)`touch pwned`\n潍坊 -x");
    desktop.OpenInHelper({runMe, shelly});

    // Each address should give one start. For "no field code" that means two equal records holding
    // just --new-window, and for rows with empty args expected stays empty.
    QList<QStringList> expected;
    if (!args.isEmpty()) {
        expected = withAddress(args, runMe) + withAddress(args, shelly);
        std::sort(expected.begin(), expected.end());
    }
    QCOMPARE(desktop.Launches(), expected);
    // Checked apart from the records, because a stray run of the address would leave no launch
    // file.
    QVERIFY(!desktop.AddressWasRun());
}

void TestOpenInBrowser::onlyWebAddressesReachTheProgram_data() {
    QTest::addColumn<QString>("address");  // {home}: the desktop's scratch folder
    QTest::addColumn<bool>("opens");
    QTest::newRow("http") << QStringLiteral("http://127.0.0.1:8808/ticket/1001.html") << true;
    QTest::newRow("https") << QStringLiteral("https://x/1") << true;
    // The scheme is matched without regard to case, and the address still arrives in its original
    // capitals.
    QTest::newRow("scheme in capitals") << QStringLiteral("HTTP://X/1") << true;
    QTest::newRow("mixed-case https") << QStringLiteral("hTTpS://x/1") << true;
    QTest::newRow("address naming a program") << QStringLiteral("http://x/run-me") << true;
    // This row and the ones after it expect blanks, quotes and line breaks to arrive as they are,
    // not percent-encoded.
    QTest::newRow("blanks and double quotes") << QStringLiteral("http://x/a b\"c d\"") << true;
    QTest::newRow("semicolon and pipe")
        << QStringLiteral("http://x/a;touch pwned|touch pwned") << true;
    QTest::newRow("command substitution") << QStringLiteral("http://x/$(touch pwned)") << true;
    QTest::newRow("backticks") << QStringLiteral("http://x/`touch pwned`") << true;
    QTest::newRow("line breaks") << QStringLiteral("http://x/a\nb\r\ntouch pwned") << true;
    QTest::newRow("chinese, from GBK") << QStringLiteral("http://x/潍坊 到 北京.html") << true;
    QTest::newRow("file") << QStringLiteral("file:///etc/passwd") << false;
    QTest::newRow("file in capitals") << QStringLiteral("FILE:///etc/passwd") << false;
    QTest::newRow("javascript") << QStringLiteral("javascript:alert(1)") << false;
    QTest::newRow("smb") << QStringLiteral("smb://host/share") << false;
    QTest::newRow("custom scheme") << QStringLiteral("steam://run/10") << false;
    QTest::newRow("mailto") << QStringLiteral("mailto:a@x.cn") << false;
    QTest::newRow("leading dash") << QStringLiteral("--user-data-dir=/tmp/evil") << false;
    // The scheme counts only at the very start; http further along does not make it a web address.
    QTest::newRow("leading dash, http later") << QStringLiteral("-http://x/1") << false;
    QTest::newRow("bare path of a program") << QStringLiteral("{home}/http:/x/run-me") << false;
    // One slash after the colon is enough to be accepted. The text also names the planted script
    // relative to the working folder, so the row shows it is handed over as an argument and not
    // run.
    QTest::newRow("relative path of a program") << QStringLiteral("http:/x/run-me") << true;
    QTest::newRow("no scheme") << QStringLiteral("x/1.html") << false;
    // Leading blanks are not trimmed before the scheme is looked at.
    QTest::newRow("blank before the scheme") << QStringLiteral(" http://x/1") << false;
    QTest::newRow("empty") << QString() << false;
}

// Through the entry that used to run the address itself: env with a variable.
void TestOpenInBrowser::onlyWebAddressesReachTheProgram() {
    QFETCH(QString, address);
    QFETCH(bool, opens);
    const TPrivateDesktop desktop;
    desktop.AddRecorder(QStringLiteral("recorder"));
    desktop.SetDefault(QStringLiteral("recorder.desktop"),
                       "Type=Application\nName=Recorder\nExec=env PELMO_HINT=1 " +
                           desktop.Bin().toUtf8() + "/recorder %u\n",
                       QStringLiteral("text/html"));
    // Gives the bare-path row the real absolute path of the planted script; the other addresses
    // contain no {home} and stay as they are.
    address.replace(QStringLiteral("{home}"), desktop.Home());
    desktop.OpenInHelper({address});
    // The outer list is the starts and the inner one the arguments of a start: an accepted address
    // means exactly one start with exactly one argument.
    QCOMPARE(desktop.Launches(), opens ? QList<QStringList>{{address}} : QList<QStringList>{});
    QVERIFY(!desktop.AddressWasRun());
}

// Builds a window with a single listing without running a search: a page fragment goes through the
// real parser into the window's own channel, under its latest search. The caller owns the window
// and has to select the row itself.
std::unique_ptr<TForm_Tickets> TestOpenInBrowser::WindowWithRow(const QString& address) {
    // Nothing listens on port 1: the window asks no real site for its ads.
    auto form = std::make_unique<TForm_Tickets>(nullptr, DeadRoot(), DeadRoot() + "adlist.xml");
    const QString page = QStringLiteral(
                             "<a onclick=\"clickTicket('T25', '硬卧', '2026-12-20', '%1');\" "
                             "href=\"x\" title=\"转让\" "
                             "target=\"_blank\">转让</a><li class=\"\">12:00</li>")
                             .arg(address);
    // The parser takes the page as bytes in code page 936, so the Chinese text is encoded first.
    ParseTicketPage(*form->SearchChannel(), Cp936::FromUnicode(page), form->LatestSearch());
    form->resize(600, 300);
    form->show();
    return form;
}

void TestOpenInBrowser::doubleClickHandsTheSelectedRowsAddressAsOneArgument_data() {
    QTest::addColumn<QString>("address");
    QTest::newRow("plain") << QStringLiteral("http://127.0.0.1:8808/ticket/1001.html");
    QTest::newRow("blanks and a double quote") << QStringLiteral("http://x/a b\"c d");
    QTest::newRow("chinese") << QStringLiteral("http://x/潍坊.html");
}

void TestOpenInBrowser::doubleClickHandsTheSelectedRowsAddressAsOneArgument() {
    QFETCH(QString, address);
    auto form = WindowWithRow(address);
    QTreeView* list = form->ListView1;
    // The selection must be made before the click, since the click lands on no row.
    SelectShownRow(*form, 0);
    // On blank space below the row: the selected row is what opens.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(10, list->viewport()->height() - 5));
    // The wait ends at the first record; the comparison after it also fails if more have arrived
    // by then.
    QVERIFY(WaitForLaunches(1));
    QCOMPARE(FDesktop->Launches(), QList<QStringList>{{address}});
}

void TestOpenInBrowser::rowOfARealSearchOpensItsListing() {
    TSearchWindowHarness h;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    QTreeView* list = h.Form->ListView1;
    // Row index 2 is used below, so at least three rows are needed.
    QVERIFY(ShownRowCount(*h.Form) > 2);
    SelectShownRow(*h.Form, 2);
    // Aims at the middle of the row's first cell, so this click lands on the selected row itself.
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(2, 0)).center());
    QVERIFY(WaitForLaunches(1));
    const QString expected = h.ExpectedRows(QStringLiteral("T25"))[2].Url.value();
    QVERIFY(expected.startsWith(QString::fromStdString(h.Site.Root()) + QStringLiteral("ticket/")));
    QCOMPARE(FDesktop->Launches(), QList<QStringList>{{expected}});
    // Gives the search workers up to 30 seconds to finish while the harness, which goes away at
    // the end of this function, still exists.
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

void TestOpenInBrowser::filteredListOpensTheRowShown() {
    TSearchWindowHarness h;
    h.TypeAndEnter(QStringLiteral("T25"));
    QVERIFY(h.WaitForSearchesDone(1));
    // Collects the addresses of the matching rows in page order, so an index here is the same as
    // the row index in the filtered list.
    QStringList sleepers;
    for (const TShownRow& row : h.ExpectedRows(QStringLiteral("T25")))
        if (row.Carriage == QStringLiteral("软卧")) sleepers << row.Url.value();
    QVERIFY(sleepers.size() > 2);
    // Qt delivers shortcuts such as Ctrl+F only to an active window.
    QVERIFY(QTest::qWaitForWindowActive(h.Form.get()));
    QTest::keyClick(h.Form.get(), Qt::Key_F, Qt::ControlModifier);
    // Lower case on purpose: the listings are for T25, so the filter must ignore case.
    QTest::keyClicks(h.Form->Panel_Filter->Edit_Filter, QStringLiteral("t25"));
    // Key clicks cannot produce Chinese text, so it is committed the way an input method does it.
    // The filter then reads "t25 软卧".
    QInputMethodEvent commit;
    commit.setCommitString(QStringLiteral(" 软卧"));
    QApplication::sendEvent(h.Form->Panel_Filter->Edit_Filter, &commit);
    // Without the filter, index 2 could be a different listing, so the row count is confirmed
    // before any row is opened.
    QCOMPARE(ShownRowCount(*h.Form), int(sleepers.size()));

    // The third row shown is the third sleeper of the page, by double-click and by Enter.
    QTreeView* list = h.Form->ListView1;
    SelectShownRow(*h.Form, 2);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       list->visualRect(list->model()->index(2, 0)).center());
    QVERIFY(WaitForLaunches(1));
    QCOMPARE(FDesktop->Launches(), QList<QStringList>{{sleepers[2]}});
    // The first record would otherwise end the next wait at once. Enter is also tried on another
    // row, so the two starts cannot be confused.
    FDesktop->ForgetLaunches();
    SelectShownRow(*h.Form, 1);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(WaitForLaunches(1));
    QCOMPARE(FDesktop->Launches(), QList<QStringList>{{sleepers[1]}});
    QVERIFY(SearchWorkers::WaitForAll(QDeadlineTimer(30000)));
}

// A start that should not happen cannot be waited for. The test therefore makes a second, wanted
// start and counts: a start from the first double-click would bring the total to two.
void TestOpenInBrowser::nothingSelectedOpensNothing() {
    auto form = WindowWithRow(QStringLiteral("http://x/1"));
    QTreeView* list = form->ListView1;
    QVERIFY(form->SelectedTickData() == nullptr);
    QTest::mouseDClick(list->viewport(), Qt::LeftButton, {},
                       QPoint(10, list->viewport()->height() - 5));

    // A later double-click with a selection is the only start the recorder sees.
    SelectShownRow(*form, 0);
    // Calls the handler directly, so this start does not depend on where a click lands.
    form->ListView1DblClick();
    QVERIFY(WaitForLaunches(1));
    QCOMPARE(FDesktop->Launches().size(), 1);
}

// The address has Chinese characters and a blank, so both the clipboard and the program must get
// it unaltered. Both keys go to the list, which acts on the selected row.
void TestOpenInBrowser::ctrlCCopiesAndEnterOpensTheListing() {
    const QString address = QStringLiteral("http://x/潍坊 1.html");
    auto form = WindowWithRow(address);
    QTreeView* list = form->ListView1;
    SelectShownRow(*form, 0);
    QTest::keyClick(list, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), address);
    QTest::keyClick(list, Qt::Key_Return);
    QVERIFY(WaitForLaunches(1));
    QCOMPARE(FDesktop->Launches(), QList<QStringList>{{address}});
}

// Supplies main() with the application object the windows need. The .moc include that follows is
// required because a Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestOpenInBrowser)
#include "tst_open_in_browser.moc"
