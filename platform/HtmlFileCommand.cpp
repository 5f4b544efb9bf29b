#include "HtmlFileCommand.h"

#ifdef Q_OS_WIN
#include <QSettings>
#else
#include "XdgDefaultApp.h"
#endif

#ifdef Q_OS_WIN

QString HtmlFileCommand() {
    const QSettings key(QStringLiteral("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command"),
                        QSettings::NativeFormat);
    const QVariant value = key.value(QStringLiteral("Default"));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

#else

QString HtmlFileCommand() {
    QString entry = XdgDefaultApp::DesktopEntryFor(QStringLiteral("text/html"));
    if (entry.isEmpty()) entry = XdgDefaultApp::DesktopEntryFor(QStringLiteral("x-scheme-handler/http"));
    if (entry.isEmpty()) return QString();
    const QStringList args = XdgDefaultApp::SplitExec(XdgDefaultApp::ExecOf(entry));
    if (args.isEmpty()) return QString();
    QString command = QLatin1Char('"') + args.front() + QLatin1Char('"');
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& arg = args[i];
        const bool needsQuotes = arg.isEmpty() || arg.contains(QLatin1Char(' '));
        command += QLatin1Char(' ') + (needsQuotes ? QLatin1Char('"') + arg + QLatin1Char('"') : arg);
    }
    return command;
}

#endif
