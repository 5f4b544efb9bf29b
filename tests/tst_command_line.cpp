/*
 * Drives the built program as a child process and judges it from outside, by its exit code, its
 * two output streams, the files it leaves and the requests a sample site inside the test receives.
 * Prepare turns a test's arguments and settings into an isolated environment; Run takes a command
 * that ends by itself through to its output, while the watch tests keep a QProcess going and
 * signal it. The site is shared by all tests and keeps its listings and request log between them,
 * so most tests compare counts with one taken earlier. The number of searches seen also serves the
 * watch tests as a clock: three more searches mean at least two more finished rounds.
 */
#include <signal.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <optional>

#include "DeadPort.h"
#include "PushReceiver.h"
#include "sample-site/SampleSite.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"
#include "watch/StatusTexts.h"
#include "watch/WatchEntries.h"

// The program as a script runs it: a process of its own with no display at
// all (no DISPLAY, WAYLAND_DISPLAY or QT_QPA_PLATFORM, so making a GUI
// application would abort it), a settings folder of its own, and the sample
// site on a free port.
class TestCommandLine : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this once before the first test. A slot whose name ends in _data supplies the
    // rows for the slot of the same name without that ending.
    void initTestCase();
    void searchPrintsListings_data();
    void searchPrintsListings();
    void failedSearchSaysWhyAndExits1_data();
    void failedSearchSaysWhyAndExits1();
    void searchWithoutTheNetworkLibrarySaysWhyAndExits1();
    void badUsageExits2_data();
    void badUsageExits2();
    void helpAndVersion();
    void settingsFileAndCommandLine_data();
    void settingsFileAndCommandLine();
    void windowTakesTheAddresses_data();
    void windowTakesTheAddresses();
    void watchPrintsEachNewOfferOnce_data();
    void watchPrintsEachNewOfferOnce();
    void watchThatCannotWriteExits1();
    void watchRemembersAcrossRestartsAndPushes();
    void statsPrintsWhatTheStoreRecorded();
    void watchInQuietHoursWritesTheLinesAndHoldsThePushes();
    void rememberedWatchKeepsItsTypesDatesAndPause();
    void watchSetupRefusesBadValues_data();
    void watchSetupRefusesBadValues();
    void watchSetupChangesTheRememberedWatches();
    void headlessWatchRereadsTheWatchesOnSighup();
    // Qt Test calls this after every row of every test, failed ones too, so a fault or a held
    // request set up by one row does not reach the next.
    void cleanup();

private:
    // ExitCode stays -1 when the program crashed, did not start or did not end in time. No exit
    // status of a Unix process is negative, so a comparison with 0, 1 or 2 then fails.
    struct TRun {
        int ExitCode = -1;
        QByteArray Out;
        QByteArray Err;
    };
    // Runs the program (the one built, unless another is named) with
    // arguments ("ROOT" in them stands for the site's root), the settings file
    // holding ini (none when empty).
    TRun Run(QStringList arguments, const QString& ini = QString(),
             const QString& program = QStringLiteral(PELMO_SEARCH));
    // Writes the settings file, fills "ROOT" in and returns the environment to run with.
    QProcessEnvironment Prepare(QStringList& arguments, const QString& ini, QTemporaryDir& config);
    // Ends with a slash, so "ROOT" is followed directly by a path: "ROOTgiven/adlist.xml" asks the
    // site for /given/adlist.xml.
    QString Root() const { return QString::fromStdString(FSite.Root()); }
    // What the site lists for query, as [title, train, carriage, departure, updated, url] each.
    QList<QStringList> Expected(const QString& query) const;
    // Gives the values in the order of kFieldNames. Tests also pick them by position, 0 for the
    // title and 5 for the URL, so a change of order has to be made in both places and in those
    // tests.
    QStringList Fields(const TSampleListing& listing) const;
    // Search requests the site has had for text.
    int SearchesFor(const QString& text) const;
    // Starts the program watching texts (T25 among them) on the site, a
    // round every 200 ms; true once what the site lists for T25 is known to it.
    bool StartWatching(QProcess& program, const QStringList& texts, QTemporaryDir& config,
                       const QString& ini = QString());
    // Returns the listing as AddListing gives it back, which is what the program's output is
    // compared with. The offer stays on the site afterwards, so later tests find it among the T25
    // listings.
    TSampleListing AddT25Offer();

    // One site serves the whole run. While Run blocks the test's thread in waitForFinished the
    // site still has to answer, so its request handler cannot depend on that thread, which is why
    // the two members below are atomic.
    TSampleSite FSite;
    // The next search request the site gets waits until released (cleanup).
    std::atomic<bool> FHoldNextSearch = false;
    // Goes up when a request is caught by the hold. A test reads it before arming FHoldNextSearch
    // and waits for a larger value, since the count is not reset between rows.
    std::atomic<int> FHeldSearches = 0;
};

namespace {

// The order matters three times over: it is the header line expected in TSV and CSV, the order in
// which JSON values are collected by key, and the order of TestCommandLine::Fields.
const QStringList kFieldNames{QStringLiteral("title"),    QStringLiteral("train"),
                              QStringLiteral("carriage"), QStringLiteral("departure"),
                              QStringLiteral("updated"),  QStringLiteral("url")};

// Records of RFC 4180 text: quoted fields may hold commas, quotes (doubled)
// and line breaks; records end with CRLF. Nothing, on text that breaks the rules.
std::optional<QList<QStringList>> readCsv(const QString& text) {
    // Three levels are built up: characters into field, fields into record, records into records.
    // For "a,b" and CRLF, the comma stores a, the CR stores b and closes the record, giving one
    // record of two fields.
    QList<QStringList> records;
    QStringList record;
    QString field;
    // While this is set, commas and line breaks are plain content, so it is tested before any
    // separator.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one and a single one closes the field. From
            // "a""b" the second quote character is followed by a third, so one is kept and the
            // other skipped, and the field reads a"b.
            if (c != QLatin1Char('"'))
                field += c;
            else if (i + 1 < text.size() && text[i + 1] == QLatin1Char('"'))
                field += text[++i];
            else
                quoted = false;
        } else if (c == QLatin1Char('"') && field.isEmpty()) {
            // Reached with the field still empty. A quote after other characters, as in a"b, falls
            // through to the later branch that rejects the text.
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            record << field;
            field.clear();
        } else if (c == QLatin1Char('\r')) {
            // Outside quotes a CR is accepted only as the first half of CRLF; the bounds test
            // comes first because the CR may be the last character.
            if (i + 1 >= text.size() || text[i + 1] != QLatin1Char('\n')) return std::nullopt;
            ++i;
            record << field;
            field.clear();
            records << record;
            record.clear();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\n')) {
            // A bare line feed outside quotes is refused here, so output with plain Unix line ends
            // does not pass as CSV.
            return std::nullopt;
        } else {
            field += c;
        }
    }
    // Text cut off inside quotes, in a field or after a comma leaves one of these three non-empty.
    // Empty text leaves none, and gives an empty list rather than nothing; listingsOf then fails
    // it for its missing header.
    if (quoted || !field.isEmpty() || !record.isEmpty()) return std::nullopt;  // no CRLF at the end
    return records;
}

// The listings of the program's output in format, each as its six fields;
// fails the test when the output is not well formed.
QList<QStringList> listingsOf(const QByteArray& out, const QString& format) {
    // QTest::qFail records a failure but does not leave the function, and the QVERIFY macros
    // cannot be used here because they return without a value. So after a failure the code goes on
    // with whatever it could read and still returns a list.
    QList<QStringList> listings;
    if (format == QStringLiteral("json")) {
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(out, &error);
        // A parse error leaves a null document, which is not an array either, so this one test
        // covers both broken JSON and a wrong top-level type.
        if (!document.isArray()) {
            QTest::qFail(qPrintable(QStringLiteral("not a JSON array: ") + error.errorString()),
                         __FILE__, __LINE__);
            return {};
        }
        for (const QJsonValue& value : document.array()) {
            const QJsonObject object = value.toObject();
            // The lookup by name below would overlook an additional key; comparing the number of
            // keys catches it.
            if (object.keys().size() != kFieldNames.size())
                QTest::qFail(qPrintable(QStringLiteral("keys: ") + object.keys().join(u',')),
                             __FILE__, __LINE__);
            QStringList fields;
            for (const QString& key : kFieldNames)
                fields << object.value(key).toString(QStringLiteral("<none>"));
            listings << fields;
        }
        return listings;
    }
    QList<QStringList> records;
    if (format == QStringLiteral("csv")) {
        // The mark is three bytes in UTF-8. It is skipped as bytes before decoding, so it cannot
        // become part of the first header name.
        if (!out.startsWith("\xEF\xBB\xBF")) QTest::qFail("no byte-order mark", __FILE__, __LINE__);
        const std::optional<QList<QStringList>> read = readCsv(QString::fromUtf8(out.mid(3)));
        // With nothing read, value_or supplies an empty list, and the header check below fails as
        // well instead of the code reading an empty optional.
        if (!read) QTest::qFail("not RFC 4180 text", __FILE__, __LINE__);
        records = read.value_or(QList<QStringList>());
    } else {
        // The split below drops empty pieces, which would hide a missing final line feed, so that
        // is checked on the raw bytes first. What follows the last line feed is such an empty
        // piece and makes no record.
        if (!out.endsWith('\n')) QTest::qFail("the last line has no line end", __FILE__, __LINE__);
        for (const QString& line : QString::fromUtf8(out).split(u'\n', Qt::SkipEmptyParts))
            records << line.split(u'\t');
    }
    // The emptiness test has to come first, since takeFirst needs an element. It also removes the
    // header, so what is returned holds listings alone; a search that finds nothing must still
    // print the header and then yields an empty list.
    if (records.isEmpty() || records.takeFirst() != kFieldNames)
        QTest::qFail("no header line naming the fields", __FILE__, __LINE__);
    return records;
}

}  // namespace

// The handler is in place before Start, so it sees requests from the very first one.
void TestCommandLine::initTestCase() {
    // Called before the site takes up its fault prefix, so this very request
    // is the one held.
    FSite.OnRequest = [this](const TSampleSite::TRequestSeen& request) {
        // Other requests, such as the window's for its ad list, pass without using up the armed
        // hold.
        if (request.Target.find("/search.php?") == std::string::npos) return;
        // exchange reads and clears the flag in one step, so of two requests arriving together
        // just one is held.
        if (!FHoldNextSearch.exchange(false)) return;
        // The prefix is set before the counter goes up, so a test that sees the new count knows
        // that the hold has already been put in place.
        FSite.SetFaultPrefix("hold/");
        ++FHeldSearches;
    };
    // Port 0 leaves the choice of a free port to the system, so parallel test runs do not collide.
    // Root, and with it every "ROOT" in a test, depends on this having succeeded.
    QVERIFY(FSite.Start("127.0.0.1", 0) > 0);
}

void TestCommandLine::cleanup() {
    // The flag goes first, or a late search could set the hold prefix again after the next line
    // has cleared it. Requests already waiting are released last.
    FHoldNextSearch = false;
    FSite.SetFaultPrefix(std::string());
    FSite.Release();
}

QStringList TestCommandLine::Fields(const TSampleListing& listing) const {
    // The URL is not stored in the listing but built from the site's root, so it carries the port
    // of the current run.
    return {QString::fromStdString(listing.Title),
            QString::fromStdString(listing.Train),
            QString::fromStdString(listing.Carriage),
            QString::fromStdString(listing.Depart),
            QString::fromStdString(listing.Updated),
            QString::fromStdString(TSampleListings::ListingUrl(FSite.Root(), listing))};
}

QList<QStringList> TestCommandLine::Expected(const QString& query) const {
    // Asked of the site at the moment of the call, so listings added by earlier tests are
    // included. The rows keep the site's order, and the comparisons in the tests therefore check
    // order as well as content.
    QList<QStringList> rows;
    for (const TSampleListing& l : FSite.Listings().Matching(query.toStdString()))
        rows << Fields(l);
    return rows;
}

int TestCommandLine::SearchesFor(const QString& text) const {
    // The whole request target has to match. A search for T251 does not count for T25, nor does
    // one below a path such as /status/404/, so the figure covers searches at the plain root.
    const QByteArray asked = "/search.php?T=Ticket&Cat=sale&q=" + text.toUtf8();
    int count = 0;
    for (const auto& request : FSite.Requests())
        if (QByteArray::fromStdString(request.Target) == asked) ++count;
    return count;
}

// Rewrites the caller's arguments in place, so it has to run before they are handed to
// QProcess::start. The folder belongs to the caller and must outlive the process, because
// QTemporaryDir deletes it when destroyed.
QProcessEnvironment TestCommandLine::Prepare(QStringList& arguments, const QString& ini,
                                             QTemporaryDir& config) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        env.remove(QString::fromLatin1(name));
    // This is what makes the program look for PelmoSearch/PelmoSearch.ini inside the temporary
    // folder. Tests that pass the same folder to several starts let them share settings and store.
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), config.path());
    // The store of offers seen too: never the user's own.
    env.insert(QStringLiteral("XDG_DATA_HOME"), config.filePath(QStringLiteral("data")));
    const QString root = Root();
    const QString rootNoSlash = root.chopped(1);
    for (QString& argument : arguments) argument.replace(QStringLiteral("ROOT"), root);
    // An empty ini leaves a file from an earlier start untouched, which the tests that change
    // watches step by step rely on. A non-empty one replaces the whole file.
    if (!ini.isEmpty()) {
        // Opening a file for writing does not create its folder, so that is made first.
        QDir(config.path()).mkpath(QStringLiteral("PelmoSearch"));
        QFile file(config.filePath(QStringLiteral("PelmoSearch/PelmoSearch.ini")));
        if (!file.open(QIODevice::WriteOnly)) qFatal("cannot write the settings file");
        // QString::replace changes the string it is called on, hence the copy of the caller's
        // constant.
        file.write(QString(ini).replace(QStringLiteral("ROOT"), root).toUtf8());
    }
    return env;
}

TestCommandLine::TRun TestCommandLine::Run(QStringList arguments, const QString& ini,
                                           const QString& path) {
    // Belongs to this call alone: each Run begins without settings or recorded offers, unless ini
    // supplies the former, and the folder is gone on return.
    QTemporaryDir config;
    QProcess program;
    // Expands the local copy of the arguments, which start then passes on. Swapping the two
    // statements would hand the program the literal word ROOT.
    program.setProcessEnvironment(Prepare(arguments, ini, config));
    program.start(path, arguments);
    TRun run;
    // The wait also fails when the program could not be started. After a timeout the QProcess
    // destructor kills the child, so none is left running behind a failed test.
    if (!program.waitForFinished(120000) || program.exitStatus() != QProcess::NormalExit) {
        qWarning() << "did not end normally:" << arguments << program.readAllStandardError();
        return run;
    }
    run.ExitCode = program.exitCode();
    run.Out = program.readAllStandardOutput();
    run.Err = program.readAllStandardError();
    return run;
}

void TestCommandLine::searchPrintsListings_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("query");
    QTest::addColumn<QString>("format");
    const QString t25 = QStringLiteral("T25");
    const QString beijing = QStringLiteral("北京");
    // ROOT is left in the arguments and expanded later by Prepare; an empty format leaves the
    // option out, which is how the default is tested.
    const auto search = [](const QString& text, const QString& format) {
        QStringList arguments{QStringLiteral("--site"), QStringLiteral("ROOT"),
                              QStringLiteral("--search"), text};
        if (!format.isEmpty()) arguments << QStringLiteral("--format") << format;
        return arguments;
    };
    QTest::newRow("tsv by default") << search(t25, QString()) << t25 << QStringLiteral("tsv");
    QTest::newRow("tsv") << search(t25, QStringLiteral("tsv")) << t25 << QStringLiteral("tsv");
    QTest::newRow("csv") << search(t25, QStringLiteral("csv")) << t25 << QStringLiteral("csv");
    QTest::newRow("json") << search(t25, QStringLiteral("json")) << t25 << QStringLiteral("json");
    QTest::newRow("station 北京, tsv")
        << search(beijing, QString()) << beijing << QStringLiteral("tsv");
    // The station rows send text that is not ASCII all the way through: process argument, search
    // request and printed output.
    QTest::newRow("station 北京, csv")
        << search(beijing, QStringLiteral("csv")) << beijing << QStringLiteral("csv");
    QTest::newRow("station 北京, json")
        << search(beijing, QStringLiteral("json")) << beijing << QStringLiteral("json");
    // Nothing found counts as success: exit code 0 with a header line alone, or an empty array in
    // JSON.
    QTest::newRow("nothing listed, tsv") << search(QStringLiteral("Z999"), QString())
                                         << QStringLiteral("Z999") << QStringLiteral("tsv");
    QTest::newRow("nothing listed, json") << search(QStringLiteral("Z999"), QStringLiteral("json"))
                                          << QStringLiteral("Z999") << QStringLiteral("json");
    // The slash a site root needs is added: after the port, and after a path.
    QTest::newRow("site root without slash")
        << QStringList{QStringLiteral("--search"), t25, QStringLiteral("--site"), Root().chopped(1)}
        << t25 << QStringLiteral("tsv");
    // Becomes a root ending in /moved. The expected listings are the same as for the plain root.
    QTest::newRow("site root path without slash")
        << QStringList{QStringLiteral("--search"), t25, QStringLiteral("--site"),
                       QStringLiteral("ROOTmoved")}
        << t25 << QStringLiteral("tsv");
}

void TestCommandLine::searchPrintsListings() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, query);
    QFETCH(QString, format);
    const TRun run = Run(arguments);
    // Checked before the exit code so that a failing run shows its own message. It is also a rule
    // of its own: a successful search writes nothing to standard error.
    QVERIFY2(run.Err.isEmpty(), run.Err.constData());
    QCOMPARE(run.ExitCode, 0);
    const QList<QStringList> listings = listingsOf(run.Out, format);
    QCOMPARE(listings, Expected(query));
}

void TestCommandLine::failedSearchSaysWhyAndExits1_data() {
    QTest::addColumn<QString>("site");
    QTest::addColumn<QString>("status");
    // The fault is chosen by the path, so these rows need no fault prefix and leave no state on
    // the site.
    QTest::newRow("HTTP 404") << QStringLiteral("ROOTstatus/404/")
                              << QStringLiteral("更新失败.(HTTP 404)");
    QTest::newRow("HTTP 500") << QStringLiteral("ROOTstatus/500/")
                              << QStringLiteral("更新失败.(HTTP 500)");
    QTest::newRow("nobody listening")
        << QString::fromStdString(DeadRoot()) << QStringLiteral("更新失败.(无法连接服务器)");
    // The address answers but the page does not arrive whole; what did arrive must not be printed
    // as if it were the result.
    QTest::newRow("cut off mid-page")
        << QStringLiteral("ROOTcut/") << QStringLiteral("更新失败.(连接中断)");
}

void TestCommandLine::failedSearchSaysWhyAndExits1() {
    QFETCH(QString, site);
    QFETCH(QString, status);
    const TRun run =
        Run({QStringLiteral("--search"), QStringLiteral("T25"), QStringLiteral("--site"), site,
             QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(run.ExitCode, 1);
    // An exact comparison: one line with the status text, and nothing before or after it.
    QCOMPARE(QString::fromUtf8(run.Err), status + QLatin1Char('\n'));
    // The run asked for JSON, so even an empty array would be wrong here. A script could not tell
    // it from a search that found nothing.
    QCOMPARE(run.Out, QByteArray());
}

void TestCommandLine::searchWithoutTheNetworkLibrarySaysWhyAndExits1() {
    // The network client is a library installed beside the program and loaded
    // at the first fetch: a copy of the program alone starts, and its search
    // fails plainly, naming the library.
    QTemporaryDir alone;
    const QString program = alone.filePath(QStringLiteral("PelmoSearch"));
    // QFile::copy carries the permissions over, so the copy can be executed.
    QVERIFY(QFile::copy(QStringLiteral(PELMO_SEARCH), program));
    // Earlier tests have searched T25 as well; the comparison at the end shows that this run sent
    // no request rather than sending one and failing later.
    const int searchesBefore = SearchesFor(QStringLiteral("T25"));
    const TRun run = Run({QStringLiteral("--search"), QStringLiteral("T25"),
                          QStringLiteral("--site"), QStringLiteral("ROOT")},
                         QString(), program);
    QCOMPARE(run.ExitCode, 1);
    // Standard error is checked in parts because the loader's own wording lies between them; the
    // closing status line is fixed.
    QVERIFY2(run.Err.contains("the network client cannot be loaded"), run.Err.constData());
    QVERIFY2(run.Err.contains("libpelmo_network.so"), run.Err.constData());
    QVERIFY2(run.Err.endsWith("更新失败.(网络错误)\n"), run.Err.constData());
    QCOMPARE(run.Out, QByteArray());
    QCOMPARE(SearchesFor(QStringLiteral("T25")), searchesBefore);
}

void TestCommandLine::badUsageExits2_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");  // what the message must name
    const QString search = QStringLiteral("--search");
    const QString t25 = QStringLiteral("T25");
    QTest::newRow("unknown option")
        << QStringList{QStringLiteral("--bogus")} << QStringLiteral("bogus");
    QTest::newRow("unknown format")
        << QStringList{search, t25, QStringLiteral("--format"), QStringLiteral("xml")}
        << QStringLiteral("--format");
    QTest::newRow("format without search")
        << QStringList{QStringLiteral("--format"), QStringLiteral("csv")}
        << QStringLiteral("--format");
    // The option is the last argument, so there is no value for it at all, unlike the next row,
    // where the value is present but empty.
    QTest::newRow("search without its text") << QStringList{search} << QStringLiteral("--search");
    QTest::newRow("empty search text")
        << QStringList{search, QString()} << QStringLiteral("--search");
    QTest::newRow("search given twice")
        << QStringList{search, t25, search, QStringLiteral("K1234")} << QStringLiteral("--search");
    // The window takes one bare text; nothing else takes any.
    const QString k1234 = QStringLiteral("K1234");
    QTest::newRow("two bare texts") << QStringList{t25, k1234} << k1234;
    QTest::newRow("a bare text with search") << QStringList{search, t25, k1234} << k1234;
    QTest::newRow("a bare text with watch")
        << QStringList{QStringLiteral("--watch"), t25, k1234} << k1234;
    QTest::newRow("watch and search")
        << QStringList{QStringLiteral("--watch"), t25, search, t25} << QStringLiteral("--watch");
    QTest::newRow("watch with a format")
        << QStringList{QStringLiteral("--watch"), t25, QStringLiteral("--format"),
                       QStringLiteral("json")}
        << QStringLiteral("--format");
    // The option itself is allowed with --stats, which prints JSON on request; it is the listing
    // format that is refused.
    QTest::newRow("stats in a listing format")
        << QStringList{QStringLiteral("--stats"), t25, QStringLiteral("--format"),
                       QStringLiteral("csv")}
        << QStringLiteral("--format");
    QTest::newRow("stats and search")
        << QStringList{QStringLiteral("--stats"), t25, search, t25} << QStringLiteral("--stats");
    // An empty text is passed rather than none, the counterpart of the empty search text above.
    QTest::newRow("stats without its text")
        << QStringList{QStringLiteral("--stats"), QString()} << QStringLiteral("--stats");
    QTest::newRow("watch every 0 minutes")
        << QStringList{QStringLiteral("--watch"), t25, QStringLiteral("--interval"),
                       QStringLiteral("0")}
        << QStringLiteral("--interval");
    QTest::newRow("remembered watches and a watch")
        << QStringList{QStringLiteral("--watch-remembered"), QStringLiteral("--watch"), t25}
        << QStringLiteral("--watch-remembered");
    QTest::newRow("a token file without a watch")
        << QStringList{QStringLiteral("--ntfy-token-file"), QStringLiteral("/dev/null")}
        << QStringLiteral("--ntfy-token-file");
    // Run starts with a fresh settings folder, so there is no watch to find. The message is
    // matched by its words, as no single option is at fault.
    QTest::newRow("no watch remembered")
        << QStringList{QStringLiteral("--site"), QStringLiteral("ROOT"),
                       QStringLiteral("--watch-remembered")}
        << QStringLiteral("no watch is remembered");
    QTest::newRow("site not http")
        << QStringList{QStringLiteral("--site"), QStringLiteral("ftp://example.cn/")}
        << QStringLiteral("--site");
    QTest::newRow("site not an address")
        << QStringList{search, t25, QStringLiteral("--site"), QStringLiteral("example.cn")}
        << QStringLiteral("--site");
    QTest::newRow("site with no host")
        << QStringList{QStringLiteral("--site"), QStringLiteral("http://")}
        << QStringLiteral("--site");
    // Expands to a root with ?q=1 after its slash. The program appends its own path and query to
    // the root, so one that already has a query cannot be extended that way.
    QTest::newRow("site root with a query")
        << QStringList{search, t25, QStringLiteral("--site"), QStringLiteral("ROOT?q=1")}
        << QStringLiteral("--site");
    QTest::newRow("ad list a file") << QStringList{search, t25, QStringLiteral("--ad-list"),
                                                   QStringLiteral("file:///etc/passwd")}
                                    << QStringLiteral("--ad-list");
    QTest::newRow("home page a script")
        << QStringList{QStringLiteral("--home-page"), QStringLiteral("javascript:alert(1)")}
        << QStringLiteral("--home-page");
    QTest::newRow("news site with a blank")
        << QStringList{QStringLiteral("--news-site"), QStringLiteral("http://news example.cn/")}
        << QStringLiteral("--news-site");
}

void TestCommandLine::badUsageExits2() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    const TRun run = Run(arguments);
    // Code 2 sets wrong usage apart from a search that failed, which gives 1. Several rows would
    // lead to the window if they were accepted; with no display that would abort and show as -1,
    // so the refusal has to come before a GUI application is made.
    QCOMPARE(run.ExitCode, 2);
    QVERIFY2(QString::fromUtf8(run.Err).contains(said), run.Err.constData());
    QCOMPARE(run.Out, QByteArray());
}

void TestCommandLine::helpAndVersion() {
    // The folder is kept here, instead of calling Run, because the help text has to name the
    // settings file inside it.
    QTemporaryDir config;
    QStringList arguments{QStringLiteral("--help")};
    QProcess program;
    program.setProcessEnvironment(Prepare(arguments, QString(), config));
    program.start(QStringLiteral(PELMO_SEARCH), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    const QString help = QString::fromUtf8(program.readAllStandardOutput());
    for (const char* option :
         {"--help", "--version", "--hidden", "--search <text>", "--format <tsv|csv|json>",
          "--watch <text>", "--interval <minutes>", "--site <url>", "--ad-list <url>",
          "--home-page <url>", "--news-site <url>"})
        QVERIFY2(help.contains(QLatin1String(option)), option);
    QVERIFY2(help.contains(config.filePath(QStringLiteral("PelmoSearch/PelmoSearch.ini"))),
             qPrintable(help));
    QVERIFY2(!help.contains(QStringLiteral("-platform")),
             "Qt's own options are not ours to explain");

    const TRun version = Run({QStringLiteral("--version")});
    QCOMPARE(version.ExitCode, 0);
    // The macro is a string literal that joins its neighbours, so the whole line is compared, the
    // line end included.
    QCOMPARE(version.Out, QByteArray("PelmoSearch " PELMO_VERSION "\n"));
}

void TestCommandLine::settingsFileAndCommandLine_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("said");  // on standard error; the listings of T25 are printed on 0
    const QStringList search{QStringLiteral("--search"), QStringLiteral("T25")};
    const QStringList siteGiven =
        search + QStringList{QStringLiteral("--site"), QStringLiteral("ROOT")};
    // Well-formed settings that point at a part of the site answering 404. A run that uses them
    // fails visibly, which shows which source the root was taken from.
    const QString broken = QStringLiteral("[Site]\nTicketSiteRoot=ROOTstatus/404/\n");
    QTest::newRow("the file's site")
        << QStringLiteral("[Site]\nTicketSiteRoot=ROOT\n") << search << 0 << QString();
    QTest::newRow("the file's site is searched, not the compiled-in one")
        << broken << search << 1 << QStringLiteral("更新失败.(HTTP 404)");
    QTest::newRow("the file's site gets its slash")
        << QStringLiteral("[Site]\nTicketSiteRoot=ROOTmoved\n") << search << 0 << QString();
    // The file's root alone would end in exit code 1, so success proves that --site was used.
    QTest::newRow("the command line wins") << broken << siteGiven << 0 << QString();
    QTest::newRow("unknown keys and sections are left alone")
        << QStringLiteral("[Site]\nTicketSiteRoot=ROOT\nColour=red\n[Window]\nWidth=wide\n")
        << search << 0 << QString();
    // A broken file never keeps the program from starting: the value's default is used.
    QTest::newRow("a bad address in the file")
        << QStringLiteral("[Site]\nHomePageUrl=ftp://example.cn/\n") << siteGiven << 0
        << QStringLiteral("HomePageUrl in [Site] of ");
    QTest::newRow("a bad ad list in the file")
        << QStringLiteral("[Site]\nAdListUrl=adlist.xml\n") << siteGiven << 0
        << QStringLiteral("AdListUrl in [Site] of ");
    // A value that is overridden is not reported: with nothing in the last column the test demands
    // an empty standard error.
    QTest::newRow("a bad address in the file the command line overrides")
        << QStringLiteral("[Site]\nTicketSiteRoot=ftp://example.cn/\n") << siteGiven << 0
        << QString();
    // A bad option is not replaced by the good value from the file. Unlike a bad value in the
    // file, it ends the program with code 2.
    QTest::newRow("a bad value on the command line over a good file")
        << QStringLiteral("[Site]\nTicketSiteRoot=ROOT\n")
        << search + QStringList{QStringLiteral("--site"), QStringLiteral("ROOT#top")} << 2
        << QStringLiteral("--site");
}

void TestCommandLine::settingsFileAndCommandLine() {
    QFETCH(QString, ini);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, said);
    const TRun run = Run(arguments, ini);
    QCOMPARE(run.ExitCode, exitCode);
    // On success the text is a complaint about the settings file, and the listings have to be
    // complete all the same. On failure it is the reason for ending, and standard output has to be
    // empty.
    if (exitCode == 0) {
        // Standard error holds what was said of the settings file, if anything.
        QVERIFY2(said.isEmpty() ? run.Err.isEmpty() : QString::fromUtf8(run.Err).contains(said),
                 run.Err.constData());
        QCOMPARE(listingsOf(run.Out, QStringLiteral("tsv")), Expected(QStringLiteral("T25")));
    } else {
        QVERIFY2(QString::fromUtf8(run.Err).contains(said), run.Err.constData());
        QCOMPARE(run.Out, QByteArray());
    }
}

void TestCommandLine::windowTakesTheAddresses_data() {
    QTest::addColumn<QString>("ini");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("adList");  // the request the window makes for its ads
    // Both sources name an ad list, under different paths, so a request for /given/ also shows
    // that the command line wins.
    QTest::newRow("from the command line, --hidden")
        << QStringLiteral("[Site]\nAdListUrl=ROOTfile/adlist.xml\n")
        << QStringList{QStringLiteral("--hidden"), QStringLiteral("--ad-list"),
                       QStringLiteral("ROOTgiven/adlist.xml")}
        << QStringLiteral("/given/adlist.xml");
    QTest::newRow("from the settings file")
        << QStringLiteral("[Site]\nAdListUrl=ROOTfile/adlist.xml\n") << QStringList()
        << QStringLiteral("/file/adlist.xml");
}

void TestCommandLine::windowTakesTheAddresses() {
    QFETCH(QString, ini);
    QFETCH(QStringList, arguments);
    QFETCH(QString, adList);
    // Looks through the site's whole log, including earlier rows. The rows must therefore expect
    // different paths, or the second would pass on the request of the first.
    const auto asked = [&] {
        for (const auto& request : FSite.Requests())
            if (QString::fromStdString(request.Target) == adList) return true;
        return false;
    };
    // The window needs a platform: the offscreen one.
    QTemporaryDir config;
    // The platform is added after this call because Prepare removes QT_QPA_PLATFORM; set earlier,
    // it would be lost.
    QProcessEnvironment env = Prepare(arguments, ini, config);
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELMO_SEARCH), arguments);
    QVERIFY(program.waitForStarted(30000));
    // The wait also ends when the program dies, so a crash does not cost the full minute. asked()
    // is therefore tested once more below, this time with the program's own message.
    QVERIFY2(
        QTest::qWaitFor([&] { return asked() || program.state() == QProcess::NotRunning; }, 60000),
        "the window asked for no ad list");
    QVERIFY2(asked(), program.readAllStandardError().constData());
    // The window does not close by itself. It has served its purpose once the request is seen, so
    // its exit status is not looked at.
    program.kill();
    program.waitForFinished(30000);
}

void TestCommandLine::watchPrintsEachNewOfferOnce_data() {
    QTest::addColumn<QStringList>("watches");
    QTest::addColumn<bool>("firstSearchFails");
    QTest::addColumn<bool>("duringFetch");  // the signal comes while a search is fetched
    QTest::addColumn<int>("signal");
    // Two watches in one process, while the new offer matches T25 alone: the line printed must
    // name the right watch.
    const QStringList two{QStringLiteral("T25"), QStringLiteral("K1234")};
    QTest::newRow("two watches, SIGTERM between refreshes") << two << false << false << SIGTERM;
    QTest::newRow("two watches, SIGINT during a refresh") << two << false << true << SIGINT;
    QTest::newRow("the first search failed, SIGTERM during a refresh")
        << QStringList{QStringLiteral("T25")} << true << true << SIGTERM;
}

bool TestCommandLine::StartWatching(QProcess& program, const QStringList& texts,
                                    QTemporaryDir& config, const QString& ini) {
    const QString t25 = QStringLiteral("T25");
    QStringList arguments{QStringLiteral("--site"), QStringLiteral("ROOT")};
    for (const QString& text : texts) arguments << QStringLiteral("--watch") << text;
    QProcessEnvironment env = Prepare(arguments, ini, config);
    env.insert(QStringLiteral("PELMO_TEST_INTERVAL_MS"), QStringLiteral("200"));
    // Read before the start, since earlier tests have searched T25 on the same site and those
    // requests must not count as rounds of this program.
    const int before = SearchesFor(t25);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELMO_SEARCH), arguments);
    // Used inside the wait to give up as soon as the program ends, and after it to tell that case
    // from having seen enough searches.
    const auto running = [&] { return program.state() == QProcess::Running; };
    // Once the third search of T25 is asked for, one has got its page (the
    // second, when the first failed): what is listed now is known.
    return program.waitForStarted(30000) &&
           QTest::qWaitFor([&] { return SearchesFor(t25) >= before + 3 || !running(); }, 60000) &&
           running();
}

TSampleListing TestCommandLine::AddT25Offer() {
    // Just the train and the two stations are set here. Tests that compare further fields read
    // them from the returned listing instead of assuming values.
    TSampleListing offer;
    offer.Train = "T25";
    offer.From = "北京";
    offer.To = "上海";
    return FSite.AddListing(offer);
}

void TestCommandLine::watchPrintsEachNewOfferOnce() {
    QFETCH(QStringList, watches);
    QFETCH(bool, firstSearchFails);
    QFETCH(bool, duringFetch);
    QFETCH(int, signal);
    const QString t25 = QStringLiteral("T25");
    // Set before the start so that it meets the very first search. The watch must outlive it: the
    // expected standard error below holds exactly one line for it, and the new offer is still
    // printed.
    if (firstSearchFails) FSite.SetFaultPrefix("status/503/");
    QProcess program;
    const auto running = [&] { return program.state() == QProcess::Running; };
    QByteArray out;
    QByteArray err;
    // Moves what has arrived into out and counts line ends there. Reading removes the data from
    // the process, so out has to collect it across calls.
    const auto lines = [&] {
        out += program.readAllStandardOutput();
        return out.count('\n');
    };
    // Returns a pointer into err, valid until err changes again; it is meant for direct use as a
    // failure message.
    const auto said = [&] {
        err += program.readAllStandardError();
        return err.constData();
    };
    QTemporaryDir config;
    QVERIFY2(StartWatching(program, watches, config), said());
    // Added once the baseline is known. Earlier, the offer could have been taken for one that was
    // listed all along, and no line would be printed.
    const TSampleListing added = AddT25Offer();
    QVERIFY(QTest::qWaitFor([&] { return lines() > 0 || !running(); }, 60000));
    // Two more refreshes of T25 have ended once the third is asked for.
    const int printedAt = SearchesFor(t25);
    QVERIFY(
        QTest::qWaitFor([&] { return SearchesFor(t25) >= printedAt + 3 || !running(); }, 60000));
    if (duringFetch) {
        // The count is read before the flag is set; the other way round, a search caught in
        // between would be missed and the wait would run to its limit.
        const int held = FHeldSearches;
        FHoldNextSearch = true;
        QVERIFY(QTest::qWaitFor([&] { return FHeldSearches > held || !running(); }, 60000));
    }
    QVERIFY2(running(), said());

    // QProcess::terminate sends SIGTERM on Unix, so SIGINT needs the system call. The leading
    // colons pick the system's function from the global scope.
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), signal), 0);
    // In the rows that signal during a fetch, the held search is released only in cleanup. Ending
    // in time therefore means that the program does not wait for the page.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    // Collects what was written between the last read and the end; without it a second line
    // printed at the last moment would go unnoticed.
    lines();
    said();
    // The expected text is made by the program's own SearchDoneText from an equal failure, so a
    // change of wording needs no change here. The line is the watch's text, a colon, a space and
    // that status.
    THttpGetResult unavailable;
    unavailable.Failure = THttpGetResult::TFailure::HttpStatus;
    unavailable.HttpStatus = 503;
    QCOMPARE(QString::fromUtf8(err),
             firstSearchFails ? t25 + QStringLiteral(": ") + SearchDoneText(unavailable) + u'\n'
                              : QString());

    // One line for the offer added, none for those listed before it.
    QCOMPARE(out.count('\n'), 1);
    QVERIFY(out.endsWith('\n'));
    QJsonParseError error;
    const QJsonDocument line = QJsonDocument::fromJson(out, &error);
    QVERIFY2(line.isObject(), qPrintable(error.errorString()));
    QJsonObject expected{{QStringLiteral("watch"), t25}};
    const QStringList fields = Fields(added);
    // The object starts with the watch and gains the six fields. Whole objects are compared, so an
    // additional key in the output fails the test as surely as a missing one.
    for (qsizetype i = 0; i < kFieldNames.size(); ++i) expected.insert(kFieldNames[i], fields[i]);
    QCOMPARE(line.object(), expected);
}

void TestCommandLine::watchThatCannotWriteExits1() {
    // As on a full disk: the watch does not go on losing what it finds.
    QProcess program;
    // On Linux every write to this device fails with "no space left", which brings the error about
    // without filling a disk.
    program.setStandardOutputFile(QStringLiteral("/dev/full"));
    QTemporaryDir config;
    // Passes because the baseline round prints nothing: the program is still running, its output
    // not yet tried.
    QVERIFY(StartWatching(program, {QStringLiteral("T25")}, config));
    AddT25Offer();
    // No signal is sent, so the program has to end by itself after the failed write.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 1);
    QCOMPARE(program.readAllStandardError(), QByteArray("PelmoSearch: cannot write the offers\n"));
}

void TestCommandLine::watchRemembersAcrossRestartsAndPushes() {
    // Two starts of the watch on one store and one settings file, which sends
    // pushes to a receiver of the test's; the site changes in between.
    TPushReceiver receiver;
    const QString ini = QStringLiteral("[Alerts]\nWebhookUrl=%1\nNtfyUrl=%2\n")
                            .arg(QString::fromStdString(receiver.Url("hook")),
                                 QString::fromStdString(receiver.Url("ntfy")));
    QTemporaryDir config;
    const QString t25 = QStringLiteral("T25");
    QByteArray out;
    QByteArray err;
    // Every start gets the same folder, so the store of offers lives on from one process to the
    // next. The settings file is rewritten each time with the same content.
    const auto start = [&](QProcess& program, QStringList arguments) {
        arguments = QStringList{QStringLiteral("--site"), QStringLiteral("ROOT")} + arguments;
        QProcessEnvironment env = Prepare(arguments, ini, config);
        env.insert(QStringLiteral("PELMO_TEST_INTERVAL_MS"), QStringLiteral("200"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(PELMO_SEARCH), arguments);
        return program.waitForStarted(30000);
    };
    // out and err go on growing over both watches, so the checks at the end cover them together,
    // and the check after the first one shows that it contributed nothing to out.
    const auto stop = [&](QProcess& program) {
        ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
        const bool ended = program.waitForFinished(60000);
        out += program.readAllStandardOutput();
        err += program.readAllStandardError();
        return ended && program.exitStatus() == QProcess::NormalExit && program.exitCode() == 0;
    };
    {
        // The first start knows nothing: what T25 lists is the baseline.
        QProcess first;
        const int before = SearchesFor(t25);
        QVERIFY(start(first, {QStringLiteral("--watch"), t25}));
        QVERIFY(QTest::qWaitFor(
            [&] { return SearchesFor(t25) >= before + 3 || first.state() != QProcess::Running; },
            60000));
        QVERIFY2(stop(first), err.constData());
        QCOMPARE(out, QByteArray());
    }

    // Meanwhile an offer is re-posted under a new address, and one is new.
    const std::vector<TSampleListing> listed = FSite.Listings().Matching("T25");
    QVERIFY(!listed.empty());
    TSampleListing repost = listed.front();
    // Removal needs the old id, so it is cleared only afterwards. The listing then comes back with
    // the same content and another id.
    QVERIFY(FSite.RemoveListing(repost.Id));
    repost.Id.clear();
    repost = FSite.AddListing(repost);
    const TSampleListing added = AddT25Offer();

    // A token others may read is refused before anything runs.
    const QString tokenPath = config.filePath(QStringLiteral("ntfy-token"));
    {
        // The inner scope closes the file, so the token is on disk before its permissions change
        // and before the program reads it.
        QFile token(tokenPath);
        QVERIFY(token.open(QIODevice::WriteOnly));
        // Written with a line end, while the header expected below has none: the token has to be
        // trimmed when it is read.
        token.write("tk_secret\n");
    }
    QVERIFY(QFile::setPermissions(
        tokenPath, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    {
        QProcess refused;
        // The arguments are those of the second watch further down; only the permissions differ,
        // so the refusal must come from them.
        QVERIFY(start(refused, {QStringLiteral("--watch"), t25, QStringLiteral("--ntfy-token-file"),
                                tokenPath}));
        QVERIFY(refused.waitForFinished(60000));
        QCOMPARE(refused.exitCode(), 2);
        QVERIFY(refused.readAllStandardError().contains("readable by its owner only"));
    }
    QVERIFY(QFile::setPermissions(tokenPath, QFile::ReadOwner | QFile::WriteOwner));

    QProcess second;
    const int before = SearchesFor(t25);
    QVERIFY(start(
        second, {QStringLiteral("--watch"), t25, QStringLiteral("--ntfy-token-file"), tokenPath}));
    const auto running = [&] { return second.state() == QProcess::Running; };
    QVERIFY(QTest::qWaitFor(
        [&] {
            // Reading within the condition gathers the output while waiting. Both kinds of result
            // are awaited, because the line and the two pushes travel separately and may arrive in
            // any order.
            out += second.readAllStandardOutput();
            return (out.contains('\n') && receiver.Seen().size() >= 2) || !running();
        },
        60000));
    // While it watches, no other watch of the store starts; it names the one that runs.
    {
        QProcess another;
        // Started on the same folder, and so on the same store. Code 3 tells a store in use from
        // wrong usage, which gives 2.
        QVERIFY(start(another, {QStringLiteral("--watch"), t25}));
        QVERIFY(another.waitForFinished(60000));
        QCOMPARE(another.exitCode(), 3);
        QVERIFY(another.readAllStandardError().contains(
            QStringLiteral("PID %1").arg(second.processId()).toUtf8()));
    }
    // Some refreshes later nothing more has come.
    const int printedAt = SearchesFor(t25);
    QVERIFY(
        QTest::qWaitFor([&] { return SearchesFor(t25) >= printedAt + 3 || !running(); }, 60000));
    QVERIFY(SearchesFor(t25) > before);
    QVERIFY2(stop(second), err.constData());

    // The new offer once, on stdout and to each channel; neither the known
    // offers nor the re-post.
    QCOMPARE(out.count('\n'), 1);
    const QJsonObject line = QJsonDocument::fromJson(out).object();
    QCOMPARE(line.value(QStringLiteral("title")).toString(), Fields(added)[0]);
    QCOMPARE(line.value(QStringLiteral("url")).toString(), Fields(added)[5]);
    // Read after the program has ended, so a push sent late, on the way out, would be counted too.
    const std::vector<TPushReceiver::TSeen> pushes = receiver.Seen();
    QCOMPARE(pushes.size(), size_t(2));
    for (const TPushReceiver::TSeen& push : pushes) {
        QVERIFY(push.Body.find(Fields(added)[0].toStdString()) != std::string::npos);
        // The id changed with the re-post, so finding the new one in a push would mean that the
        // known offer had been announced again.
        QVERIFY(push.Body.find(repost.Id) == std::string::npos);
        // The token belongs to the ntfy channel, so the header is required for that path alone.
        if (push.Path == "/ntfy") QCOMPARE(push.Header("Authorization"), "Bearer tk_secret");
    }
    QVERIFY(!err.contains("tk_secret"));
}

void TestCommandLine::watchInQuietHoursWritesTheLinesAndHoldsThePushes() {
    // Quiet hours around now: the new offer is a line at once, a record as
    // always, and no push wakes anyone.
    TPushReceiver receiver;
    // The period runs from two hours before now to two hours after. QTime wraps at midnight: at
    // 01:00 it is 23:00 to 03:00, so depending on the time of day the test also covers a period
    // that crosses midnight.
    const QTime now = QTime::currentTime();
    const QString ini = QStringLiteral(
                            "[Alerts]\nWebhookUrl=%1\nNtfyUrl=%2\nQuietHours=true\n"
                            "QuietFrom=%3\nQuietUntil=%4\n")
                            .arg(QString::fromStdString(receiver.Url("hook")),
                                 QString::fromStdString(receiver.Url("ntfy")),
                                 now.addSecs(-7200).toString(QStringLiteral("HH:mm")),
                                 now.addSecs(7200).toString(QStringLiteral("HH:mm")));
    QProcess program;
    QTemporaryDir config;
    const auto running = [&] { return program.state() == QProcess::Running; };
    QByteArray out;
    QVERIFY2(StartWatching(program, {QStringLiteral("T25")}, config, ini),
             program.readAllStandardError().constData());
    const TSampleListing added = AddT25Offer();
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += program.readAllStandardOutput();
            return out.contains('\n') || !running();
        },
        60000));
    // Some refreshes later no push has gone out.
    const int printedAt = SearchesFor(QStringLiteral("T25"));
    QVERIFY(QTest::qWaitFor(
        [&] { return SearchesFor(QStringLiteral("T25")) >= printedAt + 3 || !running(); }, 60000));
    QVERIFY(running());
    QCOMPARE(::kill(static_cast<pid_t>(program.processId()), SIGTERM), 0);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    out += program.readAllStandardOutput();
    QCOMPARE(out.count('\n'), 1);
    QCOMPARE(QJsonDocument::fromJson(out).object().value(QStringLiteral("url")).toString(),
             Fields(added)[5]);
    // Looked at after the program has ended, so neither the rounds during quiet hours nor the
    // shutdown sent anything.
    QCOMPARE(receiver.Seen().size(), size_t(0));
}

void TestCommandLine::rememberedWatchKeepsItsTypesDatesAndPause() {
    // Two remembered watches: T25 paused, and one that wants high-speed
    // trains leaving within the coming week.
    const QDate today = QDate::currentDate();
    const QString day = QStringLiteral("yyyy-MM-dd");
    // Remembered watches use the array layout of QSettings: a size, then keys numbered from 1. The
    // backslash between number and key is doubled for C++ and stands once in the file.
    const QString ini = QStringLiteral(
                            "[Watches]\nsize=2\n1\\Text=T25\n1\\Paused=true\n"
                            "2\\Text=Hubville\n2\\Types=1\n2\\From=%1\n2\\To=%2\n")
                            .arg(today.toString(day), today.addDays(7).toString(Qt::ISODate));
    QTemporaryDir config;
    QStringList arguments{QStringLiteral("--site"), QStringLiteral("ROOT"),
                          QStringLiteral("--watch-remembered")};
    QProcessEnvironment env = Prepare(arguments, ini, config);
    env.insert(QStringLiteral("PELMO_TEST_INTERVAL_MS"), QStringLiteral("200"));
    QProcess program;
    program.setProcessEnvironment(env);
    // Counted before the start and compared for equality at the end: even one search for the
    // paused watch would fail the test.
    const int t25Before = SearchesFor(QStringLiteral("T25"));
    const QString hub = QStringLiteral("Hubville");
    const int hubBefore = SearchesFor(hub);
    program.start(QStringLiteral(PELMO_SEARCH), arguments);
    QVERIFY(program.waitForStarted(30000));
    const auto running = [&] { return program.state() == QProcess::Running; };
    // Its first page, empty, is the baseline; then the offers come.
    QVERIFY(
        QTest::qWaitFor([&] { return SearchesFor(hub) >= hubBefore + 1 || !running(); }, 60000));
    // The search text is matched through the departure station, so the train number is free to
    // vary and decides the type.
    const auto offer = [&](const char* train, QDate departs) {
        TSampleListing listing;
        listing.Train = train;
        listing.From = "Hubville";
        listing.Depart = departs.toString(Qt::ISODate).toStdString();
        FSite.AddListing(listing);
    };
    // The five offers take one condition at a time. With today as 1 December, the window is the
    // 1st to the 8th: G1 on the 4th fits, G3 on 30 November is too early and G4 on the 21st too
    // late.
    offer("G1", today.addDays(3));
    offer("K2", today.addDays(3));   // not a type it wants
    offer("G3", today.addDays(-1));  // left yesterday
    offer("G4", today.addDays(20));  // after its window
    // Leaves on the last day of the window, which counts as inside it. C trains pass the same type
    // filter as G trains, while K2 does not.
    offer("C5", today.addDays(7));
    QByteArray out;
    QVERIFY(QTest::qWaitFor(
        [&] {
            out += program.readAllStandardOutput();
            return out.count('\n') >= 2 || !running();
        },
        60000));
    // A few more rounds bring nothing else.
    const int hubAt = SearchesFor(hub);
    QVERIFY(QTest::qWaitFor([&] { return SearchesFor(hub) >= hubAt + 3 || !running(); }, 60000));
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 0);
    out += program.readAllStandardOutput();
    QStringList told;
    // Each line is a JSON document of its own; the split leaves an empty piece after the last line
    // end, which is passed over.
    for (const QByteArray& line : out.split('\n'))
        if (!line.isEmpty())
            told
                << QJsonDocument::fromJson(line).object().value(QStringLiteral("train")).toString();
    QCOMPARE(told, (QStringList{QStringLiteral("C5"), QStringLiteral("G1")}));
    // The paused watch was never searched.
    QCOMPARE(SearchesFor(QStringLiteral("T25")), t25Before);
}

namespace {

// Two remembered watches, as the window leaves them.
const QString kTwoWatches = QStringLiteral(
    "[Watches]\nsize=2\n1\\Text=T25\n1\\From=2026-12-08\n1\\On=true\n2\\Text=K51\n2\\On="
    "true\n");

// Lets the tables below list arguments as plain literals. They are decoded as UTF-8 for texts such
// as -无座, and an empty literal stays an argument of its own.
QStringList args(std::initializer_list<const char*> list) {
    QStringList arguments;
    for (const char* one : list) arguments << QString::fromUtf8(one);
    return arguments;
}

}  // namespace

void TestCommandLine::watchSetupRefusesBadValues_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("said");  // what the message must name
    QTest::newRow("type unknown") << args({"--add-watch", "G1", "--types", "G,X"})
                                  << QStringLiteral("--types");
    // An empty list is refused, although a watch may want no type at all: that has to be spelled
    // none.
    QTest::newRow("types empty") << args({"--add-watch", "G1", "--types", ""})
                                 << QStringLiteral("--types");
    QTest::newRow("date unreadable")
        << args({"--add-watch", "G1", "--from", "12/08"}) << QStringLiteral("--from");
    // Correct in form but not in the calendar: February 2026 has 28 days.
    QTest::newRow("no such day") << args({"--add-watch", "G1", "--to", "2026-02-30"})
                                 << QStringLiteral("--to");
    // The second date uses slashes and a single digit for the day. It is read all the same, so the
    // complaint is about the order, the 10th after the 9th, and not about the form.
    QTest::newRow("from after to")
        << args({"--add-watch", "G1", "--from", "2026-12-10", "--to", "2026/12/9"})
        << QStringLiteral("comes after");
    // Only the end is given. It is checked against the beginning remembered for T25, 2026-12-08,
    // which an end of 2026-12-01 would precede.
    QTest::newRow("edit leaves the window ending before it begins")
        << args({"--edit-watch", "T25", "--to", "2026-12-01"}) << QStringLiteral("would end");
    QTest::newRow("added twice") << args({"--add-watch", "T25"})
                                 << QStringLiteral("watched already");
    QTest::newRow("not remembered")
        << args({"--pause-watch", "Z9"}) << QStringLiteral("no watch of Z9");
    QTest::newRow("no text") << args({"--remove-watch", ""}) << QStringLiteral("needs the text");
    QTest::newRow("two at once") << args({"--pause-watch", "T25", "--remove-watch", "K51"})
                                 << QStringLiteral("do not go together");
    QTest::newRow("words alone") << args({"--words", "-无座"})
                                 << QStringLiteral("--words goes with");
    QTest::newRow("dates with pause") << args({"--pause-watch", "T25", "--from", "2026-12-09"})
                                      << QStringLiteral("--from goes with");
    QTest::newRow("with the headless watch")
        << args({"--list-watches", "--watch-remembered"}) << QStringLiteral("do not go together");
}

void TestCommandLine::watchSetupRefusesBadValues() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, said);
    // The folder outlives the program so that the settings file can be read back afterwards, which
    // Run would not allow.
    QTemporaryDir config;
    QProcess program;
    program.setProcessEnvironment(Prepare(arguments, kTwoWatches, config));
    program.start(QStringLiteral(PELMO_SEARCH), arguments);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitCode(), 2);
    const QString err = QString::fromUtf8(program.readAllStandardError());
    QVERIFY2(err.contains(said), qPrintable(err));
    // Nothing changed.
    QFile file(config.filePath(QStringLiteral("PelmoSearch/PelmoSearch.ini")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The whole text is compared, so not even an equivalent rewriting of the file is accepted.
    // This works because kTwoWatches holds no ROOT for Prepare to replace.
    QCOMPARE(QString::fromUtf8(file.readAll()), kTwoWatches);
}

void TestCommandLine::watchSetupChangesTheRememberedWatches() {
    QTemporaryDir config;
    // Each call is a separate process on the same folder, and the empty ini leaves the file as the
    // previous command wrote it, so the changes add up.
    const auto run = [&](QStringList arguments, QByteArray* out = nullptr) {
        QProcess program;
        program.setProcessEnvironment(Prepare(arguments, QString(), config));
        program.start(QStringLiteral(PELMO_SEARCH), arguments);
        // -1 cannot be mistaken for an exit code of the program, so a timeout fails each
        // comparison with 0.
        if (!program.waitForFinished(60000)) return -1;
        if (out) *out = program.readAllStandardOutput();
        return program.exitCode();
    };
    // Added with its words, types and dates; a second one as a new watch is.
    QCOMPARE(run(args({"--add-watch", "T25", "--words", "-无座", "--types", "g,D", "--from",
                       "2026/12/8", "--to", "2026-12-10"})),
             0);
    // Without --types a watch wants them all, which the list shows as G,D,Z,other.
    QCOMPARE(run(args({"--add-watch", "K51"})), 0);
    QCOMPARE(run(args({"--pause-watch", "K51"})), 0);
    QByteArray out;
    QCOMPARE(run(args({"--list-watches"}), &out), 0);
    // Six columns separated by tabs: text, words, types, first day, last day and state. Input is
    // brought into one form: g,D is listed as G,D and 2026/12/8 as 2026-12-08.
    QCOMPARE(QString::fromUtf8(out), QStringLiteral("T25\t-无座\tG,D\t2026-12-08\t2026-12-10\ton\n"
                                                    "K51\t\tG,D,Z,other\t\t\tpaused\n"));
    // Changed: only what is given; an empty date opens that end.
    QCOMPARE(run(args({"--edit-watch", "T25", "--types", "Z,other", "--from", ""})), 0);
    QCOMPARE(run(args({"--resume-watch", "K51"})), 0);
    QCOMPARE(run(args({"--remove-watch", "T25"})), 0);
    // A watch that wants no type is allowed. It has to stay distinct from one without the option,
    // which is why the list says none rather than leaving the column empty.
    QCOMPARE(run(args({"--add-watch", "G1", "--types", "none"})), 0);
    QCOMPARE(run(args({"--list-watches"}), &out), 0);
    QCOMPARE(QString::fromUtf8(out),
             QStringLiteral("K51\t\tG,D,Z,other\t\t\ton\nG1\t\tnone\t\t\ton\n"));
    // The window and the headless watch read them as the watch service does.
    TPelmoConfig settings(config.filePath(QStringLiteral("PelmoSearch/PelmoSearch.ini")));
    const std::vector<TWatchEntry> entries = ReadWatchEntries(settings);
    QCOMPARE(entries.size(), size_t(2));
    // No wanted type is stored as 0, which must survive being written and read instead of turning
    // into the default of all types.
    QCOMPARE(entries[1].Types, 0);
}

void TestCommandLine::headlessWatchRereadsTheWatchesOnSighup() {
    QTemporaryDir config;
    QStringList arguments{QStringLiteral("--site"), QStringLiteral("ROOT"),
                          QStringLiteral("--watch-remembered")};
    QProcessEnvironment env = Prepare(arguments, kTwoWatches, config);
    env.insert(QStringLiteral("PELMO_TEST_INTERVAL_MS"), QStringLiteral("200"));
    QProcess program;
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(PELMO_SEARCH), arguments);
    QVERIFY(program.waitForStarted(30000));
    const auto running = [&] { return program.state() == QProcess::Running; };
    const QString t25 = QStringLiteral("T25");
    // No other test uses this name, so its searches can be counted from zero without a starting
    // value.
    const QString fresh = QStringLiteral("Newtown");
    QVERIFY(QTest::qWaitFor([&] { return SearchesFor(t25) >= 2 || !running(); }, 60000));
    QVERIFY(running());
    // Set up anew from the command line: T25 paused, a new watch.
    for (const QStringList& change :
         {args({"--pause-watch", "T25"}), args({"--add-watch", "Newtown"})}) {
        QProcess setup;
        QStringList setupArguments = change;
        // The empty ini matters here: passing kTwoWatches again would undo the change made by the
        // previous command while the watch runs.
        setup.setProcessEnvironment(Prepare(setupArguments, QString(), config));
        setup.start(QStringLiteral(PELMO_SEARCH), setupArguments);
        QVERIFY(setup.waitForFinished(60000));
        QCOMPARE(setup.exitCode(), 0);
    }
    QCOMPARE(SearchesFor(fresh), 0);  // nothing is taken before the signal
    ::kill(static_cast<pid_t>(program.processId()), SIGHUP);
    QVERIFY(QTest::qWaitFor([&] { return SearchesFor(fresh) >= 1 || !running(); }, 60000));
    // By default SIGHUP ends a process, so still running shows that the program handles the signal
    // itself.
    QVERIFY(running());
    // From then on T25 is left alone while the new one goes on.
    const int t25At = SearchesFor(t25);
    const int freshAt = SearchesFor(fresh);
    // The rounds of the new watch measure the time in which T25 has to stay quiet.
    QVERIFY(
        QTest::qWaitFor([&] { return SearchesFor(fresh) >= freshAt + 3 || !running(); }, 60000));
    QVERIFY(SearchesFor(t25) <= t25At + 1);  // one may have been under way
    ::kill(static_cast<pid_t>(program.processId()), SIGTERM);
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
}

// Makes a main with a QCoreApplication and no GUI, so the test needs no display either. The event
// loop it provides is what the waits run on.
QTEST_GUILESS_MAIN(TestCommandLine)
void TestCommandLine::statsPrintsWhatTheStoreRecorded() {
    // The test writes the history itself, with chosen times, and then lets the program read it.
    // Waiting for real refreshes could not produce figures known in advance.
    QTemporaryDir config;
    {
        // Three days ago T25 showed a; then b came at 08:10 and went 25
        // minutes later; c came the next day at 19:40 and is still listed.
        QDir().mkpath(config.filePath(QStringLiteral("data/PelmoSearch")));
        // The path must be the one the program derives from the XDG_DATA_HOME that Prepare sets.
        // The store object ends with this scope, before the program opens the same file.
        TOfferStore store(config.filePath(QStringLiteral("data/PelmoSearch/offers.sqlite")));
        // Three days back, so that the day after is past as well and no recorded time lies in the
        // future.
        const QDate day = QDate::currentDate().addDays(-3);
        const auto listing = [](const char* url, const char* title) {
            TTicketListing offer;
            offer.Cells = {QString::fromUtf8(title), QStringLiteral("T25"), QStringLiteral("硬卧"),
                           QStringLiteral("2026-12-30"), QStringLiteral("12-01 10:00")};
            // The listings differ in address and title alone. Train, carriage and both dates are
            // equal.
            offer.Data.Url = url;
            return offer;
        };
        // Saving is reported through a callback, so the function waits for it and returns whether
        // it succeeded. The pages are thus recorded in the order of the calls, which matters
        // because new and gone follow from comparing a page with those before it.
        const auto record = [&](std::vector<TTicketListing> page, int days, int hour, int minute) {
            bool saved = false;
            store.RecordRefresh(QStringLiteral("T25"), std::move(page),
                                QDateTime(day.addDays(days), QTime(hour, minute)), this,
                                [&](const TRecordedRefresh& refresh) { saved = refresh.Saved; });
            return QTest::qWaitFor([&] { return saved; }, 60000);
        };
        // The first page is the baseline: a was there already and does not count as new, which is
        // why the figures below speak of two offers and not three.
        QVERIFY(record({listing("a", "早")}, 0, 6, 0));
        QVERIFY(record({listing("a", "早"), listing("b", "一")}, 0, 8, 10));
        // b is missing from this page, so its stay ends here: 08:10 to 08:35 makes 25 minutes.
        QVERIFY(record({listing("a", "早")}, 0, 8, 35));
        QVERIFY(record({listing("a", "早"), listing("c", "二")}, 1, 19, 40));
    }
    const QDate came = QDate::currentDate().addDays(-3);
    const auto run = [&](QStringList arguments) {
        QProcess program;
        // Supplies an interval that is checked further down as interval_minutes, which shows that
        // the figure comes from the settings.
        program.setProcessEnvironment(
            Prepare(arguments, QStringLiteral("[Watch]\nIntervalMinutes=7\n"), config));
        program.start(QStringLiteral(PELMO_SEARCH), arguments);
        TRun done;
        if (program.waitForFinished(120000) && program.exitStatus() == QProcess::NormalExit) {
            done.ExitCode = program.exitCode();
            done.Out = program.readAllStandardOutput();
            done.Err = program.readAllStandardError();
        }
        return done;
    };

    const TRun json = run({QStringLiteral("--stats"), QStringLiteral("T25"),
                           QStringLiteral("--format"), QStringLiteral("json")});
    QCOMPARE(json.ExitCode, 0);
    const QJsonObject figures = QJsonDocument::fromJson(json.Out).object();
    QJsonArray byHour;
    // b came in the hour from 08:00 and c in the one from 19:00, so positions 8 and 19 hold 1 and
    // the other 22 hold 0.
    for (int hour = 0; hour < 24; ++hour) byHour.append(hour == 8 || hour == 19 ? 1 : 0);
    QJsonArray byWeekday;
    // QDate numbers the days from 1 for Monday to 7 for Sunday, and the array follows that order.
    // The two offers came on successive days, so two neighbouring weekdays hold 1, with Sunday
    // followed by Monday.
    for (int weekday = 1; weekday <= 7; ++weekday)
        byWeekday.append(int(weekday == came.dayOfWeek()) +
                         int(weekday == came.addDays(1).dayOfWeek()));
    QCOMPARE(figures.value(QStringLiteral("new_by_hour")).toArray(), byHour);
    QCOMPARE(figures.value(QStringLiteral("new_by_weekday")).toArray(), byWeekday);
    // b alone has gone, so the median is its single value. c is still listed and has no length of
    // stay yet.
    QCOMPARE(figures.value(QStringLiteral("listed_minutes_median")).toDouble(), 25.0);
    QCOMPARE(figures.value(QStringLiteral("offers")).toInt(), 2);
    // Both ends count: three days ago, the two days between and today make 4.
    QCOMPARE(figures.value(QStringLiteral("days")).toInt(), 4);
    QCOMPARE(figures.value(QStringLiteral("interval_minutes")).toInt(), 7);

    const TRun text = run({QStringLiteral("--stats"), QStringLiteral("T25")});
    QCOMPARE(text.ExitCode, 0);
    // The text form opens with a sentence carrying the same two figures, 4 days and 2 new offers;
    // named values such as the median follow on lines of their own.
    QVERIFY2(text.Out.startsWith(QStringLiteral("近4天新增2条").toUtf8()), text.Out.constData());
    QVERIFY2(text.Out.contains("\nlisted_minutes_median: 25\n"), text.Out.constData());

    // Nothing was recorded for this text. That ends with 1 and a message naming it, not with a
    // table of zeros.
    const TRun none = run({QStringLiteral("--stats"), QStringLiteral("K1234")});
    QCOMPARE(none.ExitCode, 1);
    QCOMPARE(none.Out, QByteArray());
    QVERIFY2(none.Err.contains("K1234"), none.Err.constData());
}

#include "tst_command_line.moc"
