/*
 * Manages the desktop entry that starts the program at login; the file in the autostart folder is
 * the whole state. Path is worked out anew on each call, so Exists, Write and Remove agree on the
 * place as long as the environment stays the same. Write replaces the file as a whole, with
 * ExecArgument making the program's path fit for the Exec line.
 */
#include "app/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace AutostartEntry {

QString Path() {
    // XDG folders are absolute: a relative XDG_CONFIG_HOME is ignored.
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (config.isEmpty() || QDir::isRelativePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/autostart/com.fernlow.PelmoSearch.desktop");
}

bool Exists() {
    return QFile::exists(Path());
}

QString ExecArgument(const QString& Program) {
    // Quoted where the Exec rules reserve a character, with the quote, the
    // backtick, the dollar and the backslash escaped inside the quotes; then
    // the file's own escapes for backslashes, percent signs and line breaks.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    // An empty program is quoted too, so it remains an argument, "", rather than vanishing.
    bool quote = Program.isEmpty();
    for (const QChar ch : Program) quote = quote || reserved.contains(ch);
    QString argument;
    if (quote) {
        argument += QLatin1Char('"');
        for (const QChar ch : Program) {
            if (ch == QLatin1Char('"') || ch == QLatin1Char('`') || ch == QLatin1Char('$') ||
                ch == QLatin1Char('\\'))
                argument += QLatin1Char('\\');
            argument += ch;
        }
        argument += QLatin1Char('"');
    } else {
        argument = Program;
    }
    // Backslashes go first, or those added below for line breaks and tabs would be doubled. A
    // dollar shows both layers: /opt/a$b becomes "/opt/a\$b" with its quotes, then "/opt/a\\$b" in
    // the file.
    argument.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // A single percent sign would begin a field code such as %f.
    argument.replace(QLatin1Char('%'), QStringLiteral("%%"));
    argument.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    argument.replace(QLatin1Char('\t'), QStringLiteral("\\t"));
    argument.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    return argument;
}

bool Write(const QString& Program) {
    const QString path = Path();
    // The autostart folder may not exist yet; mkpath also succeeds when it does.
    if (!QDir().mkpath(QFileInfo(path).absolutePath())) return false;
    // QSaveFile writes to a temporary file and puts it in place at commit, so a failure leaves an
    // earlier entry as it was. commit also returns false after a failed write, so the result of
    // write needs no check of its own.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    const QString entry =
        QStringLiteral(
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=火车票转让信息查询\n"
            "Name[en]=Train Ticket Resale Search\n"
            "Comment=登录后在托盘中继续关注转让信息\n"
            "Comment[en]=Keeps watching for resale tickets in the tray after login\n"
            "Exec=") +
        ExecArgument(Program) +
        QStringLiteral(
            " --hidden\n"
            "Icon=com.fernlow.PelmoSearch\n"
            "Terminal=false\n"
            "X-GNOME-Autostart-enabled=true\n");
    file.write(entry.toUtf8());
    return file.commit();
}

bool Remove() {
    const QString path = Path();
    // No file is already the wanted result, so it counts as success.
    return !QFile::exists(path) || QFile::remove(path);
}

}  // namespace AutostartEntry
