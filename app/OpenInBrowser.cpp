#include "OpenInBrowser.h"

#include "Cp936.h"
#include "HtmlFileCommand.h"

#include <QProcess>

QString ProgramPathOfCommand(const QString& commandText) {
    const qsizetype open = commandText.indexOf(QLatin1Char('"'));
    if (open < 0) return QString();
    const qsizetype close = commandText.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0) return QString();
    return commandText.mid(open + 1, close - open - 1);
}

void OpenInBrowser(const std::string& Address) {
    const QString command = HtmlFileCommand();
    if (command.isEmpty()) return;
    const QString program = ProgramPathOfCommand(command);
    const QString address = Cp936::ToUnicode(Address);
    // An address that starts with "-" would reach the browser as an option.
    if (program.isEmpty() || address.startsWith(QLatin1Char('-'))) return;
    // An argument vector, no shell: the address arrives as exactly one argument.
    QProcess::startDetached(program, {address});
}
