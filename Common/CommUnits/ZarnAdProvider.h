#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/HttpFetch.h"
#include "platform/XmlDocument.h"

// Fetches the ad list over HTTP without blocking: Request returns at once and
// the response comes back later on the thread that made the request (the UI
// thread), through OnResponse, once per request.
class TZarnAdProvider : public QObject {
    Q_OBJECT

public:
    // Sender is the provider; Text is the response body as code page 936
    // text; Doc is the body parsed as XML whatever its content type (a body
    // that is not XML gives a document without elements), or null when no
    // body could be read (the server was not reached, the transfer broke off).
    using TAdResponseEvent =
        std::function<void(QObject* Sender, const std::string& Text, const TXmlDocument* Doc)>;

    explicit TZarnAdProvider(std::string DefaultAddress, QObject* Owner = nullptr);
    // A request still running is dropped: its completion reaches no one.
    ~TZarnAdProvider() override;

    // Starts one request (an empty Address means the default one). The
    // standard method names go out upper-cased ("get" as GET). The status code
    // of the answer is not looked at: an error page is a body like any other.
    // Throws std::invalid_argument when the method is no HTTP method name or
    // the address is no absolute http or https address; then nothing is sent.
    void Request(const std::string& Address, const std::string& Method);

    TAdResponseEvent OnResponse;

private:
    void Complete(THttpFetch* Fetch);

    std::unique_ptr<TXmlDocument> FLastDoc;  // the last completed response's body
    std::string FDefaultAddress;
};
