#include "Common/CommUnits/ZarnAdProvider.h"

#include <QStringDecoder>
#include <QUrl>
#include <algorithm>
#include <array>
#include <cstdint>
#include <stdexcept>

#include "platform/Cp936.h"

namespace {

// An ad list is a few kilobytes; a server that sends far more does not get to
// hold the program's memory.
constexpr qint64 kMaxBodyBytes = 4 * 1024 * 1024;

bool isMethodName(const std::string& method) {
    // An HTTP token: anything else would break the request line.
    constexpr std::string_view kSymbols = "!#$%&'*+-.^_`|~";
    return !method.empty() && std::all_of(method.begin(), method.end(), [&](char c) {
        return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') ||
               kSymbols.find(c) != std::string_view::npos;
    });
}

// The standard method names in any letter case go out upper-cased; others unchanged.
QByteArray normalisedMethod(const std::string& method) {
    static constexpr std::array<std::string_view, 6> kStandard = {"DELETE",  "GET",  "HEAD",
                                                                  "OPTIONS", "POST", "PUT"};
    const QByteArray upper = QByteArray::fromStdString(method).toUpper();
    for (std::string_view name : kStandard)
        if (upper == QByteArrayView(name)) return upper;
    return QByteArray::fromStdString(method);
}

// A byte order mark decides; else the encoding the document declared; else UTF-8.
std::string responseText(const QByteArray& body, const TXmlDocument* doc) {
    std::optional<QStringConverter::Encoding> marked = QStringConverter::encodingForData(body);
    const std::string declared = doc ? doc->Encoding() : std::string();
    QStringDecoder decoder = marked             ? QStringDecoder(*marked)
                             : declared.empty() ? QStringDecoder(QStringConverter::Utf8)
                                                : QStringDecoder(declared.c_str());
    if (!decoder.isValid()) decoder = QStringDecoder(QStringConverter::Utf8);
    return Cp936::FromUnicode(decoder.decode(body));
}

}  // namespace

TZarnAdProvider::TZarnAdProvider(std::string DefaultAddress, QObject* Owner)
    : QObject(Owner), FDefaultAddress(std::move(DefaultAddress)) {}

TZarnAdProvider::~TZarnAdProvider() {
    // Running requests end here without completing: their owner is going away.
    qDeleteAll(findChildren<THttpFetch*>(Qt::FindDirectChildrenOnly));
}

void TZarnAdProvider::Request(const std::string& Address, const std::string& Method) {
    // Parsed tolerantly, as the ad list address was always taken, but it must
    // name a host: it is fetched at once, unlike a link or a listing address.
    const QUrl url(Cp936::ToUnicode(Address.empty() ? FDefaultAddress : Address));
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || url.host().isEmpty() ||
        (scheme != QStringLiteral("http") && scheme != QStringLiteral("https")))
        throw std::invalid_argument("ad list address is not an http or https address");
    if (!isMethodName(Method)) throw std::invalid_argument("not an HTTP method name");

    THttpGetOptions options;
    options.Method = normalisedMethod(Method);
    options.Policy.MaxBodyBytes = kMaxBodyBytes;
    // On the program's network thread; the answer comes back to this one.
    auto* fetch = new THttpFetch(url, options, this);
    connect(fetch, &THttpFetch::Finished, this, [this, fetch] { Complete(fetch); });
    fetch->Start();
}

void TZarnAdProvider::Complete(THttpFetch* Fetch) {
    Fetch->deleteLater();
    const THttpGetResult result = Fetch->TakeResult();
    const bool answered = result.Answered;
    const QByteArray& body = result.Body;
    FLastDoc =
        answered ? TXmlDocument::Parse(std::string_view(body.constData(), body.size())) : nullptr;
    if (!OnResponse) return;
    const std::string text = responseText(body, FLastDoc.get());
    // Whatever goes wrong in the owner's handling stays there; it never
    // unwinds into the network layer.
    try {
        OnResponse(this, text, FLastDoc.get());
    } catch (...) {
    }
}
