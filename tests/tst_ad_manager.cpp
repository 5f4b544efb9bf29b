/*
 * Drives TZarnAdMgr over real HTTP on the loopback interface and checks what it reads, what it
 * shows and when it reports an error. TRig joins a manager, a recording display and event
 * counters; a test serves a body, loads it, and reads the results once the manager has raised
 * OnGetContent. From there control passes to the list, the timer and the display. Most rotations
 * are driven by calling TimerTick by hand, so their tests need not wait for real time. The server
 * has to outlive the rig, because the rig keeps a reference to it.
 */
#include <QTimer>
#include <QtTest>
#include <memory>
#include <stdexcept>

#include "AdListServer.h"
#include "Common/CommUnits/ZarnAdDisplay.h"
#include "Common/CommUnits/ZarnAdMgr.h"
#include "platform/Cp936.h"
#include "sample-site/SampleSite.h"

namespace {

// Ad fields and response text are code page 936 bytes, so they are turned into QString before
// being compared with literals.
QString Unicode(const std::string& gbk) {
    return Cp936::ToUnicode(gbk);
}

// A display of the test: records every ad put into it as "position:title".
class TTestDisplay : public QWidget, public IAdDisplay {
    Q_OBJECT
    Q_INTERFACES(IAdDisplay)

public:
    // The count is what GetAdCount answers. Zero is allowed and used by the "display answering 0"
    // row.
    explicit TTestDisplay(int positions = 1) : FPositions(positions) {}

    void ShowAd(int Index, const std::string& Text, const std::string& Link,
                const std::string& Hint) override {
        // Index 1 with title a0 is recorded as "1:a0". The title is put in last, so a percent sign
        // inside it cannot be taken for a place marker.
        Shown << QStringLiteral("%1:%2").arg(Index).arg(Unicode(Text));
        // Link and hint are overwritten by each call, so they belong to the ad shown last, while
        // Shown keeps the whole history.
        LastLink = Unicode(Link);
        LastHint = Unicode(Hint);
    }
    int GetAdCount() override { return FPositions; }

    QStringList Shown;
    QString LastLink;
    QString LastHint;

private:
    int FPositions;
};

// An ad list of ads titled a0, a1, ... (UTF-8).
std::string AdList(int count, const std::string& interval = "1000") {
    // AdList(2) gives a root with interval="1000" holding the ads a0 and a1; a count of 0 gives a
    // root without ads. The interval is pasted in unescaped, so it must be fit for an XML
    // attribute.
    std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<adinfo interval=\"" + interval + "\">";
    for (int i = 0; i < count; ++i) body += "<ad title=\"a" + std::to_string(i) + "\"/>";
    return body + "</adinfo>";
}

// A manager as the main window sets it up, in sequence mode, with a test
// display and counters on its events.
class TRig {
public:
    // The handlers capture this, so the rig must stay where it was built. Display is declared
    // before Mgr and therefore destroyed after it, so the manager does not lose its display while
    // it is being torn down.
    explicit TRig(TAdListServer& server, int positions = 1) : Server(server), Display(positions) {
        Mgr.SetAdLabel(&Display);
        Mgr.SetXmlPath("adinfo");
        Mgr.SetEnabled(true);
        // Counts the response first, then answers with Handle. LoadFrom waits on this count, so a
        // test that puts its own handler here can no longer use Load or LoadFrom.
        Mgr.OnGetContent = [this](QObject* sender, const std::string& s, bool& handled) {
            ++Responses;
            LastText = s;
            GetContentSender = sender;
            handled = Handle;
        };
        Mgr.OnError = [this](QObject* sender) {
            ++Errors;
            ErrorSender = sender;
        };
    }

    // Serves body and loads it; true once the response has been handled.
    bool Load(const std::string& body) {
        Server.Serve(body);
        return LoadFrom(Server.Url());
    }
    // Compares with the count taken before the request, so it works for repeated loads on one rig.
    // Callers look at list, timer and display right after it returns, and so count on the manager
    // finishing a response in the same turn of the event loop that raised OnGetContent.
    bool LoadFrom(const std::string& address) {
        const int before = Responses;
        Mgr.LoadFromUrl(address, "get");
        return QTest::qWaitFor([&] { return Responses > before; }, 30000);
    }
    // Finds the timer as a QObject child of the manager. The pointer is dereferenced unchecked, so
    // the manager must own a QTimer from its construction on.
    QTimer& Timer() { return *Mgr.findChild<QTimer*>(); }
    // Calls the timer's handler directly. The loop does not hand control to the event loop, so the
    // rotation advances without waiting for the interval to pass.
    void Ticks(int count) {
        for (int i = 0; i < count; ++i) Mgr.TimerTick();
    }

    TAdListServer& Server;
    TTestDisplay Display;
    TZarnAdMgr Mgr;
    bool Handle = false;  // what OnGetContent answers
    int Responses = 0;
    int Errors = 0;
    std::string LastText;
    QObject* GetContentSender = nullptr;
    QObject* ErrorSender = nullptr;
};

}  // namespace

// The ad manager: reading the list, the timer and the display, against a
// loopback server.
class TestAdManager : public QObject {
    Q_OBJECT

private slots:
    void publishedProperties();
    // Qt Test calls the function with the _data suffix first, then runs the test of the same name
    // once for each row it added.
    void intervalAttributeSetsTheRotation_data();
    void intervalAttributeSetsTheRotation();
    void hashThirteenInAHintBreaksTheLine_data();
    void hashThirteenInAHintBreaksTheLine();
    void adAttributesFillTitleLinkHintAndIcon_data();
    void adAttributesFillTitleLinkHintAndIcon();
    void rootWithoutAdsStartsTheTimer();
    void bodyThatIsNoAdListRaisesOnError_data();
    void bodyThatIsNoAdListRaisesOnError();
    void failingHandlerRaisesOnError();
    void handledStopsEverything();
    void unreadableResponseShowsTheHeldAds();
    void adsTakeThePositionsInTurn_data();
    void adsTakeThePositionsInTurn();
    void randomModeFillsPositionZero();
    void defaultRandomSequenceRepeats();
    void disabledShowsOneAdOnce();
    void timerShowsTheNextAd();
    void secondLoadAppendsAndRestarts();
    void displaysThatShowNothing_data();
    void displaysThatShowNothing();
    void sampleSitesListReadsWhole();
    void destroyedManagerWithRequestInFlight();
};

void TestAdManager::publishedProperties() {
    TZarnAdMgr mgr;
    const QMetaObject& meta = *mgr.metaObject();
    QStringList names;
    // Starting at propertyOffset leaves out what QObject itself declares, such as objectName. The
    // comparison below also fixes the order, so moving a Q_PROPERTY line in the manager fails this
    // test.
    for (int i = meta.propertyOffset(); i < meta.propertyCount(); ++i)
        names << QString::fromLatin1(meta.property(i).name());
    QCOMPARE(names, (QStringList{QStringLiteral("OnError"), QStringLiteral("ShowMode"),
                                 QStringLiteral("OnGetContent"), QStringLiteral("Enabled"),
                                 QStringLiteral("AdLabel"), QStringLiteral("XmlPath")}));
    QCOMPARE(mgr.property("ShowMode").value<TZarnAdMgr::TAdShowMode>(), TZarnAdMgr::asmSequence);
    QCOMPARE(mgr.property("Enabled").toBool(), false);
    QCOMPARE(mgr.property("AdLabel").value<QWidget*>(), nullptr);
    QCOMPARE(mgr.property("XmlPath").value<std::string>(), std::string());
    QVERIFY(!mgr.property("OnError").value<TZarnAdMgr::TNotifyEvent>());
    QVERIFY(!mgr.property("OnGetContent").value<TZarnAdMgr::TZarnOnGetContent>());
    // The timer exists from construction but stays idle until a response starts it.
    QVERIFY(!mgr.findChild<QTimer*>()->isActive());
}

// Both ends of the range 1000 to 60000 are accepted. A number outside it falls back to 5000,
// whereas text that is no number makes the whole list fail.
void TestAdManager::intervalAttributeSetsTheRotation_data() {
    QTest::addColumn<QString>("value");  // null: no "interval" at all
    QTest::addColumn<int>("expected");   // -1: the list is not read, OnError
    QTest::newRow("999") << QStringLiteral("999") << 5000;
    QTest::newRow("1000") << QStringLiteral("1000") << 1000;
    QTest::newRow("60000") << QStringLiteral("60000") << 60000;
    QTest::newRow("60001") << QStringLiteral("60001") << 5000;
    QTest::newRow("0") << QStringLiteral("0") << 5000;
    QTest::newRow("-1") << QStringLiteral("-1") << 5000;
    // 4294968296 is 4294967296 + 1000. The row expects the value to be cut to its low 32 bits
    // before the range is checked, which gives 1000 and not the fallback.
    QTest::newRow("2^32 + 1000, low bits 1000") << QStringLiteral("4294968296") << 1000;
    QTest::newRow("abc") << QStringLiteral("abc") << -1;
    QTest::newRow("12abc") << QStringLiteral("12abc") << -1;
    // Twenty nines exceed the largest unsigned 64-bit number, about 1.8 * 10^19, so this counts as
    // unreadable and not as out of range.
    QTest::newRow("beyond 64 bits") << QStringLiteral("99999999999999999999") << -1;
    QTest::newRow("empty") << QStringLiteral("") << -1;
    // A null QString leaves the attribute out, while the "empty" row above sends interval="". Both
    // must fail.
    QTest::newRow("absent") << QString() << -1;
}

void TestAdManager::intervalAttributeSetsTheRotation() {
    QFETCH(QString, value);
    QFETCH(int, expected);
    TAdListServer server;
    TRig rig(server);
    // isNull, not isEmpty: with isEmpty the "empty" row would send no attribute and test the same
    // thing as "absent".
    const std::string attribute =
        value.isNull() ? std::string() : " interval=\"" + value.toStdString() + "\"";
    QVERIFY(rig.Load("<adinfo" + attribute + "><ad title=\"a0\"/></adinfo>"));
    // A bad interval discards everything: the well-formed ad in the same body is neither kept nor
    // shown, and the timer is not started.
    if (expected < 0) {
        QCOMPARE(rig.Errors, 1);
        QCOMPARE(rig.ErrorSender, &rig.Mgr);
        QVERIFY(rig.Mgr.Ads().empty());
        QVERIFY(rig.Display.Shown.isEmpty());
        QVERIFY(!rig.Timer().isActive());
    } else {
        QCOMPARE(rig.Errors, 0);
        QCOMPARE(rig.Timer().interval(), expected);
        QVERIFY(rig.Timer().isActive());
        // The first ad shows with the response itself, without waiting for the first timeout.
        QCOMPARE(rig.Display.Shown, QStringList{QStringLiteral("0:a0")});
    }
}

// The hint is rewritten in one pass from left to right: each "#13" becomes CR LF, and what was put
// in is not looked at again.
void TestAdManager::hashThirteenInAHintBreaksTheLine_data() {
    QTest::addColumn<QString>("hint");
    QTest::addColumn<QString>("expected");
    QTest::newRow("once") << QStringLiteral("a#13b") << QStringLiteral("a\r\nb");
    QTest::newRow("twice in a row") << QStringLiteral("a#13#13b") << QStringLiteral("a\r\n\r\nb");
    // The first three characters match and the remaining "13" stays as text, since it has no hash
    // of its own.
    QTest::newRow("followed by digits") << QStringLiteral("#1313") << QStringLiteral("\r\n13");
    QTest::newRow("letters of both cases kept")
        << QStringLiteral("Ab#13cD") << QStringLiteral("Ab\r\ncD");
    // Trail bytes in code page 936 start at 0x40, above the hash and the digits, so "#13" cannot
    // match inside a Chinese character.
    QTest::newRow("between Chinese text")
        << QStringLiteral("请当面交易#13谨防诈骗") << QStringLiteral("请当面交易\r\n谨防诈骗");
    // The first hash is followed by another hash and stays; the match begins at the second one.
    QTest::newRow("hash hash") << QStringLiteral("##13#") << QStringLiteral("#\r\n#");
    QTest::newRow("not quite") << QStringLiteral("#1 3 #14 13") << QStringLiteral("#1 3 #14 13");
}

void TestAdManager::hashThirteenInAHintBreaksTheLine() {
    QFETCH(QString, hint);
    QFETCH(QString, expected);
    TAdListServer server;
    TRig rig(server);
    // Title and link carry "#13" too, to show that they pass unchanged. The body has no XML
    // declaration, so it is read as UTF-8, which is what toStdString gives.
    QVERIFY(rig.Load(
        "<adinfo interval=\"1000\"><ad title=\"t#13\" link=\"http://example.com/#13\" hint=\"" +
        hint.toStdString() + "\"/></adinfo>"));
    QCOMPARE(rig.Display.LastHint, expected);
    // Only the hint is rewritten.
    QCOMPARE(rig.Display.Shown, QStringList{QStringLiteral("0:t#13")});
    QCOMPARE(rig.Display.LastLink, QStringLiteral("http://example.com/#13"));
}

void TestAdManager::adAttributesFillTitleLinkHintAndIcon_data() {
    QTest::addColumn<QString>("ad");
    QTest::addColumn<QStringList>("fields");  // Title, Link, Hint, Icon
    QTest::newRow("all four")
        << QStringLiteral(
               "<ad title=\"T\" link=\"http://example.com/\" hint=\"H\" icon=\"i.ico\"/>")
        << QStringList{QStringLiteral("T"), QStringLiteral("http://example.com/"),
                       QStringLiteral("H"), QStringLiteral("i.ico")};
    // An ad without attributes still counts as an ad and takes its turn in the rotation with an
    // empty title.
    QTest::newRow("no attributes")
        << QStringLiteral("<ad/>") << QStringList{QString(), QString(), QString(), QString()};
    // XML names are case-sensitive, so neither attribute is recognised and the fields stay empty.
    QTest::newRow("names match with case")
        << QStringLiteral("<ad Title=\"T\" LINK=\"L\"/>")
        << QStringList{QString(), QString(), QString(), QString()};
    QTest::newRow("other attributes, elements and text ignored")
        << QStringLiteral("<ad title=\"T\" interval=\"9\" x=\"y\"><title>no</title>text</ad>")
        << QStringList{QStringLiteral("T"), QString(), QString(), QString()};
    QTest::newRow("namespaced attribute is another one")
        << QStringLiteral("<ad xmlns:n=\"urn:n\" n:title=\"no\" title=\"T\"/>")
        << QStringList{QStringLiteral("T"), QString(), QString(), QString()};
    // U+706B in hexadecimal and 36710 in decimal are the two Chinese characters expected; the
    // parser resolves them before the text becomes code page 936.
    QTest::newRow("character references")
        << QStringLiteral("<ad title=\"&#x706b;&#36710;&amp;&lt;\"/>")
        << QStringList{QStringLiteral("火车&<"), QString(), QString(), QString()};
    // The first character is in the code page. U+0E01 gives one question mark and U+1F600 gives
    // two, one for each half of its surrogate pair, so three follow.
    QTest::newRow("outside code page 936")
        << QStringLiteral("<ad title=\"票\u0E01\U0001F600\"/>")
        << QStringList{QStringLiteral("票???"), QString(), QString(), QString()};
}

void TestAdManager::adAttributesFillTitleLinkHintAndIcon() {
    QFETCH(QString, ad);
    QFETCH(QStringList, fields);
    TAdListServer server;
    TRig rig(server);
    QVERIFY(rig.Load("<adinfo interval=\"1000\">" + ad.toStdString() + "</adinfo>"));
    QCOMPARE(int(rig.Mgr.Ads().size()), 1);
    const TZarnAdInfo& info = rig.Mgr.Ads()[0];
    // A null QString equals an empty one in Qt, so the QString() entries of the rows match fields
    // that are empty strings.
    QCOMPARE((QStringList{Unicode(info.Title), Unicode(info.Link), Unicode(info.Hint),
                          Unicode(info.Icon)}),
             fields);
    // ShowAd has no parameter for the icon, so the icon can be checked through Ads() alone. A
    // missing title leaves just "0:".
    QCOMPARE(rig.Display.Shown, QStringList{QStringLiteral("0:") + fields[0]});
}

// A root without ads is a valid list: its interval is taken over and the timer runs. Ticks then
// meet a list of length zero and must show nothing.
void TestAdManager::rootWithoutAdsStartsTheTimer() {
    TAdListServer server;
    TRig rig(server);
    QVERIFY(rig.Load(AdList(0, "2500")));
    QCOMPARE(rig.Errors, 0);
    QVERIFY(rig.Timer().isActive());
    QCOMPARE(rig.Timer().interval(), 2500);
    rig.Ticks(3);
    QVERIFY(rig.Display.Shown.isEmpty());
}

// Each row ends in OnError, some because of the body and some because of the path set with
// SetXmlPath.
void TestAdManager::bodyThatIsNoAdListRaisesOnError_data() {
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("xmlPath");
    // A readable list, so that in the rows using it the path alone is to blame.
    const QString good = QString::fromStdString(AdList(2));
    QTest::newRow("not XML") << QStringLiteral("<html><body>oops") << QStringLiteral("adinfo");
    QTest::newRow("empty body") << QString() << QStringLiteral("adinfo");
    QTest::newRow("root of another name")
        << QStringLiteral("<ads interval=\"1000\"><ad title=\"a0\"/></ads>")
        << QStringLiteral("adinfo");
    QTest::newRow("root name in other case")
        << QStringLiteral("<AdInfo interval=\"1000\"><ad title=\"a0\"/></AdInfo>")
        << QStringLiteral("adinfo");
    // The path is taken from the document node, so "adinfo" matches a root element and not one
    // nested deeper.
    QTest::newRow("root not at the top")
        << QStringLiteral("<x><adinfo interval=\"1000\"><ad/></adinfo></x>")
        << QStringLiteral("adinfo");
    QTest::newRow("empty path") << good << QString();
    QTest::newRow("invalid path") << good << QStringLiteral("adinfo[");
    // A valid XPath expression whose result is a number, so there is no node to read a list from.
    QTest::newRow("path to a number") << good << QStringLiteral("count(adinfo)");
    // The path does find a node, but a text node has no attributes and so no interval to read.
    QTest::newRow("path to a text node")
        << QStringLiteral("<adinfo interval=\"1000\">x<ad/></adinfo>")
        << QStringLiteral("adinfo/text()");
}

void TestAdManager::bodyThatIsNoAdListRaisesOnError() {
    QFETCH(QString, body);
    QFETCH(QString, xmlPath);
    TAdListServer server;
    TRig rig(server);
    rig.Mgr.SetXmlPath(xmlPath.toStdString());
    // Load still succeeds in these rows: OnGetContent is raised before the manager looks for the
    // list, so the response is counted even when reading it fails.
    QVERIFY(rig.Load(body.toStdString()));
    QCOMPARE(rig.Errors, 1);
    QCOMPARE(rig.ErrorSender, &rig.Mgr);
    QVERIFY(rig.Mgr.Ads().empty());
    QVERIFY(rig.Display.Shown.isEmpty());
    QVERIFY(!rig.Timer().isActive());
}

// An exception thrown in OnGetContent must end as one OnError and not travel on into the event
// loop.
void TestAdManager::failingHandlerRaisesOnError() {
    TAdListServer server;
    TRig rig(server);
    bool called = false;
    rig.Mgr.OnGetContent = [&](QObject*, const std::string&, bool&) {
        called = true;
        throw std::runtime_error("handler failed");
    };
    // Load would time out here, because the replaced handler no longer increments Responses. The
    // test waits for the error counter instead.
    server.Serve(AdList(2));
    rig.Mgr.LoadFromUrl(server.Url(), "get");
    QVERIFY(QTest::qWaitFor([&] { return rig.Errors > 0; }, 30000));
    QVERIFY(called);
    QCOMPARE(rig.Errors, 1);
    QVERIFY(rig.Display.Shown.isEmpty());
}

void TestAdManager::handledStopsEverything() {
    TAdListServer server;
    TRig rig(server);
    // Handled on the first load: nothing is read, the timer stays off.
    rig.Handle = true;
    QVERIFY(rig.Load(AdList(3)));
    QCOMPARE(rig.GetContentSender, &rig.Mgr);
    // The text equals the served body byte for byte, as ASCII stays the same in code page 936.
    QCOMPARE(rig.LastText, AdList(3));
    QVERIFY(rig.Mgr.Ads().empty());
    QVERIFY(!rig.Timer().isActive());
    QVERIFY(rig.Display.Shown.isEmpty());

    // Handled later: list, interval, timer and position stay as they were,
    // even for a response that would have raised OnError.
    rig.Handle = false;
    // The response shows a0 and the tick a1, so the position stands at a2 before the two handled
    // loads.
    QVERIFY(rig.Load(AdList(3, "2000")));
    rig.Ticks(1);
    rig.Handle = true;
    QVERIFY(rig.Load("not a list"));
    QVERIFY(rig.Load(AdList(1, "7000")));
    QCOMPARE(rig.Errors, 0);
    QCOMPARE(int(rig.Mgr.Ads().size()), 3);
    QCOMPARE(rig.Timer().interval(), 2000);
    QVERIFY(rig.Timer().isActive());
    // The next tick shows a2 from the list of three. Had a handled load reset the position or
    // added its ad, the sequence would differ.
    rig.Ticks(1);
    QCOMPARE(rig.Display.Shown,
             (QStringList{QStringLiteral("0:a0"), QStringLiteral("0:a1"), QStringLiteral("0:a2")}));
}

void TestAdManager::unreadableResponseShowsTheHeldAds() {
    TAdListServer server;
    TRig rig(server);
    // Disabled, so the timer does not run and the tick below is the only one between the two
    // loads.
    rig.Mgr.SetEnabled(false);
    QVERIFY(rig.Load(AdList(3)));
    rig.Ticks(1);
    // A server that is gone gives no document: no error, the position goes
    // back to the first ad and it shows at once.
    std::string deadRoot;
    {
        // The server lives just long enough to give its address. Its port must be closed before
        // the load, hence the inner block.
        TAdListServer gone;
        deadRoot = gone.Url();
    }
    // A failed request also raises OnGetContent; without that LoadFrom would not return true.
    // Unlike a handled response it moves the position back to the start, so a0 follows a1.
    QVERIFY(rig.LoadFrom(deadRoot));
    QCOMPARE(rig.Errors, 0);
    QCOMPARE(int(rig.Mgr.Ads().size()), 3);
    QCOMPARE(rig.Display.Shown,
             (QStringList{QStringLiteral("0:a0"), QStringLiteral("0:a1"), QStringLiteral("0:a0")}));
}

// One tick fills each position of the display once, and the place in the list carries over to the
// next tick.
void TestAdManager::adsTakeThePositionsInTurn_data() {
    QTest::addColumn<int>("ads");
    QTest::addColumn<int>("positions");
    QTest::addColumn<int>("ticks");  // after the one at the response
    QTest::addColumn<QStringList>("shown");
    QTest::newRow("3 ads, 1 position")
        << 3 << 1 << 4
        << QStringList{QStringLiteral("0:a0"), QStringLiteral("0:a1"), QStringLiteral("0:a2"),
                       QStringLiteral("0:a0"), QStringLiteral("0:a1")};
    // The response and two ticks make three rounds of two positions, six entries. The list index
    // runs 0, 1, 2, 0, 1, 2 across the rounds, so an ad changes its position from one showing to
    // the next.
    QTest::newRow("3 ads, 2 positions")
        << 3 << 2 << 2
        << QStringList{QStringLiteral("0:a0"), QStringLiteral("1:a1"), QStringLiteral("0:a2"),
                       QStringLiteral("1:a0"), QStringLiteral("0:a1"), QStringLiteral("1:a2")};
    // With fewer ads than positions the list wraps inside a round: indexes 0, 1, 0 and then 1, 0,
    // 1.
    QTest::newRow("2 ads, 3 positions")
        << 2 << 3 << 1
        << QStringList{QStringLiteral("0:a0"), QStringLiteral("1:a1"), QStringLiteral("2:a0"),
                       QStringLiteral("0:a1"), QStringLiteral("1:a0"), QStringLiteral("2:a1")};
    // A count of zero is treated as one position, so the ads still rotate at index 0.
    QTest::newRow("display answering 0")
        << 3 << 0 << 3
        << QStringList{QStringLiteral("0:a0"), QStringLiteral("0:a1"), QStringLiteral("0:a2"),
                       QStringLiteral("0:a0")};
    QTest::newRow("1 ad") << 1 << 1 << 2
                          << QStringList{QStringLiteral("0:a0"), QStringLiteral("0:a0"),
                                         QStringLiteral("0:a0")};
}

void TestAdManager::adsTakeThePositionsInTurn() {
    QFETCH(int, ads);
    QFETCH(int, positions);
    QFETCH(int, ticks);
    QFETCH(QStringList, shown);
    TAdListServer server;
    TRig rig(server, positions);
    QVERIFY(rig.Load(AdList(ads)));
    rig.Ticks(ticks);
    QCOMPARE(rig.Display.Shown, shown);
}

// Random mode draws once per round and fills position 0 alone, although this display has three
// positions.
void TestAdManager::randomModeFillsPositionZero() {
    TAdListServer server;
    TRig rig(server, 3);
    rig.Mgr.SetShowMode(TZarnAdMgr::asmRandom);
    // One draw goes to the response and four to the ticks. takeFirst must not run on an empty
    // list, so the number of draws has to match the number of rounds.
    QList<int> draws{2, 2, 0, 7, 1};  // 7 lies outside the list: nothing shows
    QList<int> counts;
    rig.Mgr.SetRandomIndex([&](int count) {
        counts << count;
        return draws.takeFirst();
    });
    QVERIFY(rig.Load(AdList(3)));
    rig.Ticks(4);
    // The function gets the number of ads, not of positions; both are 3 here.
    QCOMPARE(counts, (QList<int>{3, 3, 3, 3, 3}));
    // Five draws leave four entries, because the 7 shows nothing and is not replaced by another
    // draw.
    QCOMPARE(rig.Display.Shown, (QStringList{QStringLiteral("0:a2"), QStringLiteral("0:a2"),
                                             QStringLiteral("0:a0"), QStringLiteral("0:a1")}));
    // Random draws leave the sequence position alone.
    rig.Mgr.SetShowMode(TZarnAdMgr::asmSequence);
    rig.Ticks(1);
    QCOMPARE(rig.Display.Shown.mid(4),
             (QStringList{QStringLiteral("0:a0"), QStringLiteral("1:a1"), QStringLiteral("2:a2")}));
}

void TestAdManager::defaultRandomSequenceRepeats() {
    TAdListServer server;
    QStringList runs[2];
    for (QStringList& run : runs) {
        // A new rig for each run, so each manager starts its draws afresh. A generator shared
        // between managers would go on where the first run stopped, and the runs would differ.
        TRig rig(server);
        rig.Mgr.SetShowMode(TZarnAdMgr::asmRandom);
        QVERIFY(rig.Load(AdList(4)));
        // With the draw at the response this makes 40 showings.
        rig.Ticks(39);
        run = rig.Display.Shown;
    }
    // Unseeded: every manager, like every run, draws the same ads.
    QCOMPARE(runs[0], runs[1]);
    QCOMPARE(runs[0].size(), 40);
    const QSet<QString> distinct(runs[0].cbegin(), runs[0].cend());
    QCOMPARE(distinct.size(), 4);
    bool repeatsInARow = false;
    // An ad may follow itself, so the draw does not leave out the ad shown last. The check relies
    // on the fixed sequence holding at least one such pair within its 40 draws.
    for (int i = 1; i < runs[0].size(); ++i) repeatsInARow |= runs[0][i] == runs[0][i - 1];
    QVERIFY(repeatsInARow);
}

// Enabled is looked at when a response comes in. It decides whether the timer starts, not whether
// the first ad shows.
void TestAdManager::disabledShowsOneAdOnce() {
    TAdListServer server;
    TRig rig(server);
    rig.Mgr.SetEnabled(false);
    QVERIFY(rig.Load(AdList(3, "1000")));
    QCOMPARE(rig.Display.Shown, QStringList{QStringLiteral("0:a0")});
    QVERIFY(!rig.Timer().isActive());
    // Enabling afterwards starts nothing.
    rig.Mgr.SetEnabled(true);
    QVERIFY(!rig.Timer().isActive());
}

void TestAdManager::timerShowsTheNextAd() {
    TAdListServer server;
    TRig rig(server);
    QVERIFY(rig.Load(AdList(3, "1000")));
    // The one test here that waits for real timeouts: a0 comes with the response, a1 and a2 after
    // about one second each. A fourth ad may arrive before the check, so at least three are
    // awaited and the first three compared.
    QVERIFY(QTest::qWaitFor([&] { return rig.Display.Shown.size() >= 3; }, 30000));
    QCOMPARE(rig.Display.Shown.mid(0, 3),
             (QStringList{QStringLiteral("0:a0"), QStringLiteral("0:a1"), QStringLiteral("0:a2")}));
    // Disabling afterwards stops nothing.
    rig.Mgr.SetEnabled(false);
    QVERIFY(rig.Timer().isActive());
}

// A second list is added behind the first, the new interval replaces the old one, and the position
// goes back to the start.
void TestAdManager::secondLoadAppendsAndRestarts() {
    TAdListServer server;
    TRig rig(server);
    QVERIFY(rig.Load(AdList(3)));
    rig.Ticks(1);
    QVERIFY(rig.Load(AdList(3, "3000")));
    QCOMPARE(int(rig.Mgr.Ads().size()), 6);
    QCOMPARE(rig.Timer().interval(), 3000);
    // The list is now a0 a1 a2 a0 a1 a2. The second response shows index 0 and six ticks show 1 to
    // 5 and then 0 again, seven entries after the first two.
    rig.Ticks(6);
    QCOMPARE(rig.Display.Shown,
             (QStringList{QStringLiteral("0:a0"), QStringLiteral("0:a1"),  // first list
                          QStringLiteral("0:a0"), QStringLiteral("0:a1"), QStringLiteral("0:a2"),
                          QStringLiteral("0:a0"), QStringLiteral("0:a1"), QStringLiteral("0:a2"),
                          QStringLiteral("0:a0")}));
}

void TestAdManager::displaysThatShowNothing_data() {
    QTest::addColumn<QString>("display");
    QTest::newRow("none") << QStringLiteral("none");
    QTest::newRow("control without IAdDisplay") << QStringLiteral("plain");
    QTest::newRow("display destroyed") << QStringLiteral("destroyed");
}

void TestAdManager::displaysThatShowNothing() {
    QFETCH(QString, display);
    TAdListServer server;
    TRig rig(server);
    QWidget plain;
    auto gone = std::make_unique<TTestDisplay>();
    if (display == QStringLiteral("none")) rig.Mgr.SetAdLabel(nullptr);
    if (display == QStringLiteral("plain")) rig.Mgr.SetAdLabel(&plain);
    if (display == QStringLiteral("destroyed")) {
        // The display is deleted while the manager still refers to it. The manager has to notice,
        // as AdLabel() is expected to be null afterwards.
        rig.Mgr.SetAdLabel(gone.get());
        gone.reset();
    }
    // The list is still read and the timer still runs.
    QVERIFY(rig.Load(AdList(3)));
    rig.Ticks(2);
    QCOMPARE(int(rig.Mgr.Ads().size()), 3);
    QVERIFY(rig.Timer().isActive());
    // A widget that does not implement IAdDisplay stays set as the label, although nothing can be
    // shown in it.
    QCOMPARE(rig.Mgr.AdLabel(), display == QStringLiteral("plain") ? &plain : nullptr);
    QVERIFY(rig.Display.Shown.isEmpty());
    // A display set later is asked afresh on the next tick.
    rig.Mgr.SetAdLabel(&rig.Display);
    rig.Ticks(1);
    QCOMPARE(rig.Display.Shown, QStringList{QStringLiteral("0:a0")});
}

void TestAdManager::sampleSitesListReadsWhole() {
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    // TRig needs a server to be built; this one is not asked for anything, as the list comes from
    // the sample site.
    TAdListServer unused;
    TRig rig(unused);
    QVERIFY(rig.LoadFrom(site.Root() + "adlist.xml"));
    QCOMPARE(rig.Errors, 0);
    QCOMPARE(rig.Timer().interval(), 8000);
    const std::vector<TZarnAdInfo>& ads = rig.Mgr.Ads();
    QCOMPARE(int(ads.size()), 7);
    QCOMPARE(Unicode(ads[1].Title), QStringLiteral("T25次北京至上海车票转让"));
    // The link begins with the root of this run's site, so the expected text is built from the
    // root too and not written as a constant.
    QCOMPARE(Unicode(ads[1].Link),
             QString::fromStdString(site.Root() + "search.php?T=Ticket&Cat=sale&q=T25"));
    // A1A4 of the GB2312 file is the middle dot, as code page 936 has it.
    QCOMPARE(Unicode(ads[1].Hint), QStringLiteral("T25次·北京至上海\r\n硬座、软卧均有转让"));
    // "T25" takes three bytes and the next character two, so the dot starts at byte 5 and is two
    // bytes long.
    QCOMPARE(ads[1].Hint.substr(5, 2), std::string("\xA1\xA4"));
    QCOMPARE(Unicode(ads[4].Hint),
             QStringLiteral("请当面交易，勿提前汇款\r\n核对车次、日期和座位\r\n谨防诈骗"));
    QCOMPARE(Unicode(ads[0].Icon), QStringLiteral("ticket.ico"));
    for (const TZarnAdInfo& ad : ads) {
        QVERIFY(!ad.Title.empty());
        QVERIFY(QUrl(Unicode(ad.Link), QUrl::StrictMode).isValid());
        QVERIFY(ad.Hint.find("\r\n") != std::string::npos);
    }
    // One entry alone is expected: the next ad is due 8000 ms after the response.
    QCOMPARE(rig.Display.Shown, QStringList{QStringLiteral("0:火车票转让信息，每日更新上千条")});
    // The text handed to OnGetContent is the GB2312 file as code page 936 text.
    QVERIFY(Unicode(rig.LastText).contains(QStringLiteral("学生返乡购票指南")));
}

void TestAdManager::destroyedManagerWithRequestInFlight() {
    TSampleSite site;
    QVERIFY(site.Start("127.0.0.1", 0) > 0);
    TTestDisplay display;
    // Counts both events of the destroyed manager, so it must still be 0 at the end.
    int reached = 0;
    auto doomed = std::make_unique<TZarnAdMgr>();
    doomed->SetAdLabel(&display);
    doomed->SetXmlPath("adinfo");
    doomed->OnGetContent = [&](QObject*, const std::string&, bool&) { ++reached; };
    doomed->OnError = [&](QObject*) { ++reached; };
    TAdListServer unused;
    TRig survivor(unused);
    // The site keeps both answers back until Release, so neither manager can be finished before
    // doomed is destroyed.
    doomed->LoadFromUrl(site.Root() + "hold/adlist.xml", "get");
    survivor.Mgr.LoadFromUrl(site.Root() + "hold/slow/500/adlist.xml", "get");
    // Waits until both requests have reached the site. Otherwise doomed might be destroyed before
    // its request had gone out, and nothing would be in flight.
    QVERIFY(QTest::qWaitFor([&] { return site.Requests().size() >= 2; }, 30000));
    // This must come before Release, or the answer could reach a manager that still exists.
    doomed.reset();
    site.Release();
    // The survivor's answer leaves the site half a second after the other
    // one's; once it is in, the other would have been handled too.
    QVERIFY(QTest::qWaitFor([&] { return survivor.Responses > 0; }, 30000));
    QCOMPARE(survivor.Display.Shown.size(), 1);
    QCOMPARE(reached, 0);
    QVERIFY(display.Shown.isEmpty());
}

// The displays are widgets and need a QApplication, which this macro sets up. The moc include
// after it is required because classes with Q_OBJECT are defined in a .cpp file.
QTEST_MAIN(TestAdManager)
#include "tst_ad_manager.moc"
