/*
 * Reads the command registered for HTML files and, separately, cuts the quoted program path out of
 * such a text.
 */
#include "platform/HtmlFileCommand.h"

#ifdef Q_OS_WIN
#include <QSettings>
#endif

QString ProgramPathOfCommand(const QString& commandText) {
    const qsizetype open = commandText.indexOf(QLatin1Char('"'));
    if (open < 0) return QString();
    const qsizetype close = commandText.indexOf(QLatin1Char('"'), open + 1);
    if (close < 0) return QString();
    // For "C:\b.exe" -x the quotes are at 0 and 9, which leaves 8 characters from 1.
    return commandText.mid(open + 1, close - open - 1);
}

#ifdef Q_OS_WIN

QString HtmlFileCommand() {
    const QSettings key(QStringLiteral("HKEY_CLASSES_ROOT\\htmlfile\\shell\\open\\command"),
                        QSettings::NativeFormat);
    // QSettings reaches a key's unnamed value as "Default".
    const QVariant value = key.value(QStringLiteral("Default"));
    return value.typeId() == QMetaType::QString ? value.toString() : QString();
}

#endif
