#include "Common/CommUnits/ZarnWebUtils.h"

#include <QDesktopServices>
#include <QUrl>

#include "platform/Cp936.h"

namespace {
// Addresses are handled in a buffer of 128 units with its terminating null.
constexpr qsizetype kMaxUnits = 127;

// Link addresses (the ads among them) come over plain http: a link may lead to
// a web page or a mail, never to a local file or some custom handler.
// Unlike the fetch rules elsewhere, mailto is allowed: the address goes to the
// desktop to open, it is never fetched by us.
bool isWebOrMailScheme(const QString& scheme) {
    return scheme == QLatin1StringView("http") || scheme == QLatin1StringView("https") ||
           scheme == QLatin1StringView("mailto");
}
}  // namespace

void NavigateUrl(const std::string& address) {
    const QString wide = Cp936::ToUnicode(address);
    if (wide.isEmpty() || wide.size() > kMaxUnits) return;
    const QUrl url(wide, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || !isWebOrMailScheme(url.scheme())) return;
    QDesktopServices::openUrl(url);
}
