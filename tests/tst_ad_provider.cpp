/*
 * Checks TZarnAdProvider on its own: which requests it sends, which it refuses, and what document
 * and text it hands to OnResponse. Bodies come from a sample site shared by the whole class or
 * from a small server built per test, over loopback HTTP. TResponses attaches to a provider and
 * copies what a test needs out of the document during the callback. FetchOnce wraps the usual path
 * of one provider, one request and one response. The servers' request logs show what really went
 * out, which is how refused requests and entities that must not be loaded are checked.
 */
#include <QStringEncoder>
#include <QtTest>
#include <memory>
#include <optional>
#include <stdexcept>

#include "AdListServer.h"
#include "Common/CommUnits/ZarnAdList.h"
#include "Common/CommUnits/ZarnAdProvider.h"
#include "DeadPort.h"
#include "ProcessUse.h"
#include "RawHttpServer.h"
#include "platform/Cp936.h"
#include "sample-site/SampleSite.h"

namespace {

// What one provider's responses brought, read while the document still lived.
struct TResponses {
    // Counts responses over the life of the object. The other fields describe the latest response
    // alone.
    int Count = 0;
    QObject* Sender = nullptr;
    std::string Text;
    bool HasDoc = false;
    bool HasRoot = false;
    bool Leaked = false;  // some text of the document holds what /etc/passwd starts with
    std::vector<TZarnAdInfo> Ads;

    // The handler captures this, so the object must stay in place and exist for as long as the
    // provider can still deliver a response.
    void Attach(TZarnAdProvider& provider) {
        provider.OnResponse = [this](QObject* sender, const std::string& text,
                                     const TXmlDocument* doc) {
            ++Count;
            Sender = sender;
            Text = text;
            HasDoc = doc != nullptr;
            // A null document stops the expression before the query, so the result is false both
            // without a document and without an "adinfo" root.
            HasRoot = doc && doc->SelectSingleNode("adinfo");
            // The string value of an element joins the text of everything below it, so a match
            // deep in the tree is found as well.
            Leaked = doc && doc->SelectSingleNode("//node()[contains(., 'root:')]");
            // Cleared before the early return, so a response without a document does not leave the
            // ads of the one before.
            Ads.clear();
            if (!doc) return;
            if (const auto nodes = doc->SelectNodes("adinfo/ad"))
                for (const TXmlNode& node : *nodes) Ads.push_back(AdInfoOf(node));
        };
    }
    // The argument is a total, not a further number: after WaitFor(3), one more response is
    // awaited with WaitFor(4).
    bool WaitFor(int count) const {
        return QTest::qWaitFor([&] { return Count >= count; }, 30000);
    }
};

// One request from a provider of its own; false when no response came.
bool FetchOnce(TResponses& seen, const std::string& address, const std::string& method = "get") {
    // An empty default address, so the address passed in is the one that counts. The provider ends
    // with this function, after which seen.Sender points to an object that is gone and must not be
    // dereferenced.
    TZarnAdProvider provider{std::string()};
    seen.Attach(provider);
    provider.Request(address, method);
    return seen.WaitFor(1);
}

// Response text and ad fields are code page 936 bytes, whatever encoding the body was served in.
QString Unicode(const std::string& gbk) {
    return Cp936::ToUnicode(gbk);
}

QByteArray Encoded(const QString& text, const char* encoding) {
    QStringEncoder encoder(encoding);
    // encode gives an object that does its work when converted and still refers to the encoder.
    // The QByteArray return type forces that conversion while the local encoder exists.
    return encoder.encode(text);
}

}  // namespace

// The ad provider: one asynchronous fetch per request, the body read as XML
// whatever it was served as, without ever reaching out while parsing.
class TestAdProvider : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs initTestCase once before the tests and cleanupTestCase once after them, so one
    // running site serves the whole class.
    void initTestCase();
    void cleanupTestCase() { FSite.Stop(); }
    void eachResponseGivesItsDocumentOrNone_data();
    void eachResponseGivesItsDocumentOrNone();
    void statusIsNotExamined_data();
    void statusIsNotExamined();
    void listReadsInTheEncodingItDeclares_data();
    void listReadsInTheEncodingItDeclares();
    void externalEntitiesAreNeverLoaded_data();
    void externalEntitiesAreNeverLoaded();
    void methodNameGoesOutInCapitals_data();
    void methodNameGoesOutInCapitals();
    void refusedRequestsSendNothing_data();
    void refusedRequestsSendNothing();
    void emptyAddressUsesTheDefault();
    void oneResponsePerRequest();
    void hugeListKeepsMemoryBounded();

private:
    TSampleSite FSite;
    std::string FDeadRoot;  // a loopback address nobody listens on
};

void TestAdProvider::initTestCase() {
    // A failure in initTestCase makes Qt Test skip the tests, so they can rely on the site being
    // up.
    QVERIFY(FSite.Start("127.0.0.1", 0) > 0);
    FDeadRoot = DeadRoot();
}

// Three outcomes are told apart: a document with a list, a document without an "adinfo" root, and
// no document at all. A failed transfer gives the last one, an unsuitable body the second.
void TestAdProvider::eachResponseGivesItsDocumentOrNone_data() {
    QTest::addColumn<QString>("path");     // below the sample site
    QTest::addColumn<bool>("serverGone");  // then the path goes to a port nobody listens on
    QTest::addColumn<bool>("hasDoc");
    QTest::addColumn<int>("ads");  // -1: the document has no "adinfo" root
    QTest::addColumn<QString>("textHas");
    const QString title = QStringLiteral("火车票转让信息，每日更新上千条");
    QTest::newRow("the site's list") << QStringLiteral("adlist.xml") << false << true << 7 << title;
    QTest::newRow("served as text/plain")
        << QStringLiteral("type/text_plain/adlist.xml") << false << true << 7 << title;
    QTest::newRow("served as text/html")
        << QStringLiteral("type/text_html/adlist.xml") << false << true << 7 << title;
    QTest::newRow("after a redirect")
        << QStringLiteral("moved/adlist.xml") << false << true << 7 << title;
    QTest::newRow("padded to 1 MB")
        << QStringLiteral("big/1/adlist.xml") << false << true << 7 << title;
    // An error status is no failure of its own: the page is handed over as text, and the document
    // merely lacks the root.
    QTest::newRow("HTTP 500 with an HTML page")
        << QStringLiteral("status/500/") << false << true << -1 << QStringLiteral("HTTP 500");
    // An empty body still gives a document, unlike a body that breaks off.
    QTest::newRow("empty body") << QStringLiteral("empty/") << false << true << -1 << QString();
    // Nothing of a partial body is passed on, neither as a document nor as text.
    QTest::newRow("cut off mid-body")
        << QStringLiteral("cut/adlist.xml") << false << false << -1 << QString();
    // The 1 MB row above is accepted and this one refused, so the limit lies between the two
    // sizes.
    QTest::newRow("beyond the size limit")
        << QStringLiteral("big/5/adlist.xml") << false << false << -1 << QString();
    QTest::newRow("server gone") << QStringLiteral("adlist.xml") << true << false << -1
                                 << QString();
}

void TestAdProvider::eachResponseGivesItsDocumentOrNone() {
    QFETCH(QString, path);
    QFETCH(bool, serverGone);
    QFETCH(bool, hasDoc);
    QFETCH(int, ads);
    QFETCH(QString, textHas);
    const std::string address = (serverGone ? FDeadRoot : FSite.Root()) + path.toStdString();
    TResponses seen;
    QVERIFY(FetchOnce(seen, address));
    QCOMPARE(seen.HasDoc, hasDoc);
    // A count of 0 or more means a root is expected; -1 means there must be none.
    QCOMPARE(seen.HasRoot, ads >= 0);
    if (ads >= 0) QCOMPARE(int(seen.Ads.size()), ads);
    // An empty expectation demands an empty text; it does not mean that the text goes unchecked.
    if (textHas.isEmpty())
        QVERIFY(seen.Text.empty());
    else
        QVERIFY2(Unicode(seen.Text).contains(textHas), seen.Text.c_str());
}

void TestAdProvider::statusIsNotExamined_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("200") << 200;
    QTest::newRow("404") << 404;
    QTest::newRow("500") << 500;
}

// The same two ads are served under each status, so a result that differed could come from the
// status alone.
void TestAdProvider::statusIsNotExamined() {
    QFETCH(int, status);
    TAdListServer server;
    server.Serve("<adinfo interval=\"1000\"><ad title=\"a0\"/><ad title=\"a1\"/></adinfo>",
                 "text/xml", status);
    TResponses seen;
    QVERIFY(FetchOnce(seen, server.Url()));
    QVERIFY(seen.HasRoot);
    QCOMPARE(int(seen.Ads.size()), 2);
}

// Each body holds one ad whose title must survive the way from the served bytes through the parser
// to code page 936.
void TestAdProvider::listReadsInTheEncodingItDeclares_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");  // null: the body reads as no list
    // With an empty second argument the XML declaration is left out, and the parser falls back to
    // UTF-8.
    const auto list = [](const QString& title, const QString& declared) -> QString {
        const QString decl =
            declared.isEmpty()
                ? QString()
                : QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>").arg(declared);
        return decl +
               QStringLiteral("<adinfo interval=\"1000\"><ad title=\"%1\"/></adinfo>").arg(title);
    };
    const QString dot = QStringLiteral("车票·转让");  // the dot is A1A4 in the GB codes
    const QString gbkOnly = QStringLiteral("堃喆");   // in GBK, not in GB2312
    QTest::newRow("UTF-8 declared") << list(dot, QStringLiteral("UTF-8")).toUtf8() << dot;
    QTest::newRow("no declaration") << list(dot, QString()).toUtf8() << dot;
    // GB18030 writes these characters with the same bytes as GBK, so one encoder can make the
    // bodies for the whole GB family; only the declared name differs.
    QTest::newRow("gb2312, middle dot")
        << Encoded(list(dot, QStringLiteral("gb2312")), "GB18030") << dot;
    // The name declared is narrower than the bytes: these characters do not exist in GB2312. The
    // title must still come through, so gb2312 has to be read as its superset.
    QTest::newRow("gb2312, GBK-only characters")
        << Encoded(list(gbkOnly, QStringLiteral("gb2312")), "GB18030") << gbkOnly;
    QTest::newRow("GB2312 in capitals")
        << Encoded(list(dot, QStringLiteral("GB2312")), "GB18030") << dot;
    QTest::newRow("gbk") << Encoded(list(gbkOnly, QStringLiteral("gbk")), "GB18030") << gbkOnly;
    QTest::newRow("cp936") << Encoded(list(dot, QStringLiteral("cp936")), "GB18030") << dot;
    // Outside code page 936 a character becomes "?" in the program's text.
    QTest::newRow("gb18030, four-byte character")
        << Encoded(list(QStringLiteral("票å"), QStringLiteral("gb18030")), "GB18030")
        << QStringLiteral("票?");
    // These traditional characters are in code page 936 as well, so they are not turned into
    // question marks.
    QTest::newRow("big5") << Encoded(list(QStringLiteral("車票"), QStringLiteral("big5")), "Big5")
                          << QStringLiteral("車票");
    QTest::newRow("ISO-8859-1") << Encoded(
                                       list(QStringLiteral("café"), QStringLiteral("ISO-8859-1")),
                                       "ISO-8859-1")
                                << QStringLiteral("café");
    // The byte order mark tells the parser the byte order, which the name UTF-16 leaves open.
    QStringEncoder utf16(QStringConverter::Utf16LE, QStringConverter::Flag::WriteBom);
    QTest::newRow("UTF-16 with byte order mark")
        << QByteArray(utf16.encode(list(dot, QStringLiteral("UTF-16")))) << dot;
    // The list is built with an empty title, and the replacement puts two 0xFF bytes inside its
    // quotes. No GB character starts with 0xFF, so the body cannot be decoded.
    QTest::newRow("gb2312 declared, bytes are not")
        << (list(QString(), QStringLiteral("gb2312")).toUtf8().replace("\"/>", "\xFF\xFF\"/>"))
        << QString();
    QTest::newRow("unknown encoding")
        << list(dot, QStringLiteral("x-no-such")).toUtf8() << QString();
}

void TestAdProvider::listReadsInTheEncodingItDeclares() {
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    TAdListServer server;
    server.Serve(body.toStdString());
    TResponses seen;
    QVERIFY(FetchOnce(seen, server.Url()));
    // A body that cannot be decoded still gives a document; it is the root that is missing.
    QVERIFY(seen.HasDoc);
    // isNull separates the rows that must fail from those with a title to compare.
    QCOMPARE(seen.HasRoot, !title.isNull());
    if (title.isNull()) return;
    QCOMPARE(int(seen.Ads.size()), 1);
    QCOMPARE(Unicode(seen.Ads[0].Title), title);
    // The response text is read in the same encoding.
    QVERIFY2(Unicode(seen.Text).contains(title), seen.Text.c_str());
}

// hasRoot tells whether the list is still usable. A reference in content can be left unresolved
// without harm to the ad around it.
void TestAdProvider::externalEntitiesAreNeverLoaded_data() {
    QTest::addColumn<QString>("body");  // %1: "http://127.0.0.1:PORT/" of the test server
    QTest::addColumn<bool>("hasRoot");
    QTest::newRow("file entity in content")
        << QStringLiteral(
               "<?xml version=\"1.0\"?><!DOCTYPE adinfo [<!ENTITY x SYSTEM "
               "\"file:///etc/passwd\">]>"
               "<adinfo interval=\"1000\"><ad title=\"safe\" hint=\"h\">&x;</ad></adinfo>")
        << true;
    QTest::newRow("http entity in content")
        << QStringLiteral(
               "<!DOCTYPE adinfo [<!ENTITY x SYSTEM \"%1leak\">]>"
               "<adinfo interval=\"1000\"><ad title=\"safe\">&x;</ad></adinfo>")
        << true;
    // XML forbids references to external entities in attribute values, so the document is not
    // well-formed and no list comes of it.
    QTest::newRow("file entity in an attribute")
        << QStringLiteral(
               "<!DOCTYPE adinfo [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
               "<adinfo interval=\"1000\"><ad title=\"&x;\"/></adinfo>")
        << false;
    QTest::newRow("external DTD") << QStringLiteral(
                                         "<!DOCTYPE adinfo SYSTEM \"%1dtd\"><adinfo "
                                         "interval=\"1000\"><ad title=\"safe\"/></adinfo>")
                                  << true;
    QTest::newRow("external parameter entity")
        << QStringLiteral(
               "<!DOCTYPE adinfo [<!ENTITY % p SYSTEM \"%1param\"> %p;]>"
               "<adinfo interval=\"1000\"><ad title=\"safe\"/></adinfo>")
        << true;
    // e0 is plain text and each further entity refers ten times to the one before. Expanding &e9;
    // would give 10^9 copies of e0, so the parser must give up on it.
    QString bomb = QStringLiteral("<!DOCTYPE adinfo [<!ENTITY e0 \"lollollollollollollollollol\">");
    for (int i = 1; i <= 9; ++i) {
        bomb += QStringLiteral("<!ENTITY e%1 \"").arg(i);
        for (int k = 0; k < 10; ++k) bomb += QStringLiteral("&e%1;").arg(i - 1);
        bomb += QStringLiteral("\">");
    }
    bomb += QStringLiteral("]><adinfo interval=\"1000\"><ad title=\"&e9;\"/></adinfo>");
    QTest::newRow("entity expansion bomb") << bomb << false;
}

void TestAdProvider::externalEntitiesAreNeverLoaded() {
    QFETCH(QString, body);
    QFETCH(bool, hasRoot);
    TAdListServer server;
    const QString root = QString::fromStdString(server.Url(std::string()));
    // A plain replace, not arg, because not every body holds the marker. The copy leaves the
    // fetched value as it was.
    server.Serve(QString(body).replace(QStringLiteral("%1"), root).toStdString());
    TResponses seen;
    QVERIFY(FetchOnce(seen, server.Url()));
    QCOMPARE(seen.HasRoot, hasRoot);
    if (hasRoot) {
        QCOMPARE(int(seen.Ads.size()), 1);
        // The ad next to the unresolved entity keeps its own title.
        QCOMPARE(seen.Ads[0].Title, std::string("safe"));
    }
    QVERIFY(!seen.Leaked);
    // Only the list itself was fetched.
    QCOMPARE(int(server.Requests().size()), 1);
    QCOMPARE(server.Requests()[0].Path, std::string("/adlist.xml"));
}

// Each name is sent in capitals, including one the row calls not standard, so no fixed list of
// methods decides what may go out.
void TestAdProvider::methodNameGoesOutInCapitals_data() {
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("sent");
    QTest::newRow("get") << QStringLiteral("get") << QStringLiteral("GET");
    QTest::newRow("Get") << QStringLiteral("Get") << QStringLiteral("GET");
    // The answer to HEAD carries no body, yet it must still raise OnResponse, or FetchOnce would
    // time out.
    QTest::newRow("head") << QStringLiteral("head") << QStringLiteral("HEAD");
    QTest::newRow("pOsT") << QStringLiteral("pOsT") << QStringLiteral("POST");
    QTest::newRow("put") << QStringLiteral("put") << QStringLiteral("PUT");
    QTest::newRow("delete") << QStringLiteral("delete") << QStringLiteral("DELETE");
    QTest::newRow("options") << QStringLiteral("options") << QStringLiteral("OPTIONS");
    QTest::newRow("PATCH, not standard") << QStringLiteral("PATCH") << QStringLiteral("PATCH");
}

void TestAdProvider::methodNameGoesOutInCapitals() {
    QFETCH(QString, given);
    QFETCH(QString, sent);
    TAdListServer server;
    server.Serve("<adinfo/>");
    TResponses seen;
    QVERIFY(FetchOnce(seen, server.Url(), given.toStdString()));
    QCOMPARE(int(server.Requests().size()), 1);
    QCOMPARE(QString::fromStdString(server.Requests()[0].Method), sent);
}

// The optional has three meanings: no value passes an empty address, an empty string stands for
// the test server's own list, and other text is used as it is.
void TestAdProvider::refusedRequestsSendNothing_data() {
    QTest::addColumn<std::optional<QString>>(
        "address");  // empty: the test server's list; none: no address at all
    QTest::addColumn<QString>("method");
    const auto given = [](const QString& address) { return std::optional(address); };
    QTest::newRow("no address, no default") << std::optional<QString>() << QStringLiteral("get");
    QTest::newRow("not an address")
        << given(QStringLiteral("::no address::")) << QStringLiteral("get");
    QTest::newRow("relative address")
        << given(QStringLiteral("adlist.xml")) << QStringLiteral("get");
    QTest::newRow("ftp address") << given(QStringLiteral("ftp://127.0.0.1/adlist.xml"))
                                 << QStringLiteral("get");
    QTest::newRow("file address") << given(QStringLiteral("file:///etc/passwd"))
                                  << QStringLiteral("get");
    // The rows from here on have a good address, so the method alone is the reason for the
    // refusal.
    QTest::newRow("empty method") << given(QString()) << QString();
    QTest::newRow("method with a blank") << given(QString()) << QStringLiteral("GET /x");
    // The method opens the request line. Sent as given, the line break would end that line early
    // and "X-Injected: 1" would follow as text of its own.
    QTest::newRow("method with a line break")
        << given(QString()) << QStringLiteral("GET\r\nX-Injected: 1");
}

void TestAdProvider::refusedRequestsSendNothing() {
    QFETCH(std::optional<QString>, address);
    QFETCH(QString, method);
    TAdListServer server;
    server.Serve("<adinfo/>");
    // Without a default address an empty target has nothing to fall back on, which the first row
    // depends on.
    TZarnAdProvider provider{std::string()};
    TResponses seen;
    seen.Attach(provider);
    const std::string target = !address             ? std::string()
                               : address->isEmpty() ? server.Url()
                                                    : address->toStdString();
    // The refusal is thrown from Request itself, so the caller learns of it at once and not
    // through OnResponse.
    QVERIFY_THROWS_EXCEPTION(std::invalid_argument, provider.Request(target, method.toStdString()));
    // A good request afterwards is the only one that goes out and comes back.
    provider.Request(server.Url(), "get");
    QVERIFY(seen.WaitFor(1));
    QVERIFY(seen.HasDoc);
    QCOMPARE(int(server.Requests().size()), 1);
    // A single response, together with the single logged request above, shows that the refused
    // call left nothing pending that could be delivered later.
    QCOMPARE(seen.Count, 1);
}

void TestAdProvider::emptyAddressUsesTheDefault() {
    TAdListServer server;
    server.Serve("<adinfo/>");
    // The two file names differ so that the server's log shows which address was used.
    TZarnAdProvider provider{server.Url("default.xml")};
    TResponses seen;
    seen.Attach(provider);
    provider.Request(std::string(), "get");
    QVERIFY(seen.WaitFor(1));
    // Sent after the first response has arrived, so the order of the log entries below is certain.
    provider.Request(server.Url("given.xml"), "get");
    QVERIFY(seen.WaitFor(2));
    const auto requests = server.Requests();
    QCOMPARE(int(requests.size()), 2);
    QCOMPARE(requests[0].Path, std::string("/default.xml"));
    QCOMPARE(requests[1].Path, std::string("/given.xml"));
}

// A provider can have several requests open at a time, and each must give exactly one response.
void TestAdProvider::oneResponsePerRequest() {
    TAdListServer server;
    server.Serve("<adinfo interval=\"1000\"><ad title=\"a0\"/></adinfo>");
    TZarnAdProvider provider{std::string()};
    TResponses seen;
    seen.Attach(provider);
    // Three at once; the requests run side by side and each completes once.
    for (int i = 0; i < 3; ++i) provider.Request(server.Url(), "get");
    QVERIFY(seen.WaitFor(3));
    // One more, as a fence: it comes back after anything left over from the first three.
    provider.Request(server.Url(), "get");
    // WaitFor returns once there are at least four responses. A request that completed twice would
    // push Count beyond four, which the last check catches.
    QVERIFY(seen.WaitFor(4));
    QCOMPARE(seen.Sender, &provider);
    QTRY_COMPARE(int(server.Requests().size()), 4);
    QCOMPARE(seen.Count, 4);
}

void TestAdProvider::hugeListKeepsMemoryBounded() {
    // 300 MiB without a length, coming while the thread of the window is
    // busy painting: what Qt reads of it ahead of the provider stays small.
    TRawHttpServer server(TRawHttpServer::TAnswer::Chunked, qint64(300) << 20);
    const TLookAwayWhileAnswering busy(server, qint64(128) << 20);
    // Created after the server and right before the fetch, so that what was allocated earlier is
    // not part of the growth.
    ProcessUse::TPeakGrowth peak;
    if (!peak.Valid()) QSKIP("the peak of resident memory cannot be reset here");
    TResponses seen;
    // FetchOnce must return true for the next check to mean anything, as HasDoc is false from the
    // start.
    QVERIFY(FetchOnce(seen, server.Url().toString().toStdString()));
    QVERIFY(!seen.HasDoc);  // over the cap: nothing was kept to read
    // 48 MB lies far below the 300 MiB sent, so the test fails if the body is collected before the
    // limit is applied.
    QVERIFY2(peak.Megabytes() < 48,
             qPrintable(QStringLiteral("peak grew %1 MB").arg(peak.Megabytes())));
}

// No widget is used here, so an application object without a GUI is enough.
QTEST_GUILESS_MAIN(TestAdProvider)
#include "tst_ad_provider.moc"
