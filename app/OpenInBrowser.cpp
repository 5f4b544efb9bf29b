#include "app/OpenInBrowser.h"

#include "platform/Cp936.h"

#ifdef Q_OS_WIN
#include <QProcess>

#include "platform/HtmlFileCommand.h"
#else
#include "platform/DesktopHtmlApp.h"
#endif

namespace {

// A listing's address comes from a page off the network: any other scheme
// could name a local file, a script or some custom handler. This also keeps
// out an address starting with "-", which a browser would take for an option.
// A prefix test, not a QUrl parse: the address is handed on as the page
// wrote it, and only its start decides what may receive it.
bool isWebAddress(const QString& address) {
    return address.startsWith(QLatin1StringView("http:"), Qt::CaseInsensitive) ||
           address.startsWith(QLatin1StringView("https:"), Qt::CaseInsensitive);
}

}  // namespace

void OpenInBrowser(const std::string& Address) {
    const QString address = Cp936::ToUnicode(Address);
    if (!isWebAddress(address)) return;
#ifdef Q_OS_WIN
    // An argument vector, no shell: the address arrives as exactly one argument.
    const QString program = ProgramPathOfCommand(HtmlFileCommand());
    if (!program.isEmpty()) QProcess::startDetached(program, {address});
#else
    DesktopHtmlApp::Launch(address.toStdString());
#endif
}
