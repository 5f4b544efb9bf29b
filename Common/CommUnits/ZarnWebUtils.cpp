#include "ZarnWebUtils.h"

#include "Cp936.h"

#include <QDesktopServices>
#include <QUrl>

namespace {
// Addresses are handled in a buffer of 128 units with its terminating null.
constexpr qsizetype kMaxUnits = 127;
}  // namespace

void NavigateUrl(const std::string& address) {
    const QString wide = Cp936::ToUnicode(address);
    if (wide.isEmpty() || wide.size() > kMaxUnits) return;
    const QUrl url(wide, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative()) return;
    QDesktopServices::openUrl(url);
}
