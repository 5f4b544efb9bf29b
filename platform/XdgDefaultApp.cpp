/*
 * Looks up a MIME type's default application in the desktop's own text files. DesktopEntryFor
 * builds the candidate lists from the XDG folders, reads the IDs listed for the type and returns
 * the first that findEntry can locate on disk. A caller can pass that path to ExecOf for the
 * command line, and its result to SplitExec for the arguments. ExecOf has to come before
 * SplitExec, because the file's general escapes are decoded before the quoting rules apply.
 * Nothing is cached, so each call reads the files again.
 */
#include "XdgDefaultApp.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTextStream>

#include <functional>

namespace {

// A variable set to an empty string counts as unset.
QString envOr(const char* name, const QString& fallback) {
    const QString value = qEnvironmentVariable(name);
    return value.isEmpty() ? fallback : value;
}

QStringList pathList(const char* name, const QString& fallback) {
    return envOr(name, fallback).split(QLatin1Char(':'), Qt::SkipEmptyParts);
}

// The user's own folder comes first, so its choices win over the system-wide ones.
QStringList configDirs() {
    QStringList dirs{envOr("XDG_CONFIG_HOME", QDir::homePath() + QStringLiteral("/.config"))};
    dirs += pathList("XDG_CONFIG_DIRS", QStringLiteral("/etc/xdg"));
    return dirs;
}

// Folders holding desktop entries, most important first.
QStringList applicationDirs() {
    QStringList dirs{envOr("XDG_DATA_HOME", QDir::homePath() + QStringLiteral("/.local/share"))};
    dirs += pathList("XDG_DATA_DIRS", QStringLiteral("/usr/local/share:/usr/share"));
    for (QString& dir : dirs) dir += QStringLiteral("/applications");
    return dirs;
}

// The names mimeapps.list files go by in one folder: desktop-specific first.
QStringList mimeappsNames() {
    // With XDG_CURRENT_DESKTOP set to "ubuntu:GNOME" the names are ubuntu-mimeapps.list,
    // gnome-mimeapps.list and mimeapps.list, in that order.
    QStringList names;
    for (const QString& desktop : pathList("XDG_CURRENT_DESKTOP", QString()))
        names << desktop.toLower() + QStringLiteral("-mimeapps.list");
    names << QStringLiteral("mimeapps.list");
    return names;
}

// Value of key in group of a desktop-style key file, or a null string.
QString readKey(const QString& path, const QString& group, const QString& key) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return QString();
    QTextStream in(&file);
    QString current;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#'))) continue;
        if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
            current = line.mid(1, line.size() - 2);
            continue;
        }
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // The first matching line wins. Requiring eq > 0 skips lines without "=" or with nothing
        // before it, and the key must match exactly, so "Name[de]" is not taken for "Name".
        if (current == group && eq > 0 && line.left(eq).trimmed() == key)
            return line.mid(eq + 1).trimmed();
    }
    return QString();
}

QStringList readList(const QString& path, const QString& group, const QString& key) {
    // A missing file or key gives an empty list, so callers need no separate check.
    return readKey(path, group, key).split(QLatin1Char(';'), Qt::SkipEmptyParts);
}

// Where a desktop file ID is installed: "foo-bar.desktop" may also stand for
// applications/foo/bar.desktop. Empty when not installed.
QString findEntry(const QString& id) {
    for (const QString& dir : applicationDirs()) {
        const QString direct = dir + QLatin1Char('/') + id;
        if (QFileInfo(direct).isFile()) return direct;
        if (!id.contains(QLatin1Char('-'))) continue;
        // A hyphen may be part of a file name or stand for a folder, so the ID alone does not give
        // the path. The tree is walked and each relative path is turned into an ID:
        // kde/foo.desktop becomes "kde-foo.desktop".
        QDirIterator it(dir, {QStringLiteral("*.desktop")}, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString path = it.next();
            if (QDir(dir).relativeFilePath(path).replace(QLatin1Char('/'), QLatin1Char('-')) == id) return path;
        }
    }
    return QString();
}

// IDs whose application is no longer installed are passed over, and the next in the list gets its
// chance.
QString firstInstalled(const QStringList& ids) {
    for (const QString& id : ids) {
        const QString path = findEntry(id.trimmed());
        if (!path.isEmpty()) return path;
    }
    return QString();
}

}  // namespace

namespace XdgDefaultApp {

QString DesktopEntryFor(const QString& mimeType) {
    QStringList listFiles;
    // The folder is the outer loop: a generic list in an earlier folder comes before a
    // desktop-specific one in a later folder.
    for (const QString& dir : configDirs() + applicationDirs())
        for (const QString& name : mimeappsNames()) listFiles << dir + QLatin1Char('/') + name;

    for (const QString& list : listFiles) {
        const QString found = firstInstalled(readList(list, QStringLiteral("Default Applications"), mimeType));
        if (!found.isEmpty()) return found;
    }
    // Reached only when no mimeapps.list named an installed default. These caches list
    // applications that can open the type.
    for (const QString& dir : applicationDirs()) {
        const QString found = firstInstalled(
            readList(dir + QStringLiteral("/mimeinfo.cache"), QStringLiteral("MIME Cache"), mimeType));
        if (!found.isEmpty()) return found;
    }
    return QString();
}

QString ExecOf(const QString& desktopEntryPath) {
    const QString group = QStringLiteral("Desktop Entry");
    if (readKey(desktopEntryPath, group, QStringLiteral("Hidden")) == QStringLiteral("true")) return QString();
    const QString raw = readKey(desktopEntryPath, group, QStringLiteral("Exec"));
    QString value;
    // One pass from left to right, so a decoded backslash is not read again: two backslashes and
    // an "s" give a backslash and "s", not a space. A lone backslash at the end stays as it is.
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] != QLatin1Char('\\') || i + 1 == raw.size()) {
            value += raw[i];
            continue;
        }
        const QChar next = raw[++i];
        if (next == QLatin1Char('s')) value += QLatin1Char(' ');
        else if (next == QLatin1Char('n')) value += QLatin1Char('\n');
        else if (next == QLatin1Char('t')) value += QLatin1Char('\t');
        else if (next == QLatin1Char('r')) value += QLatin1Char('\r');
        else if (next == QLatin1Char('\\')) value += QLatin1Char('\\');
        else value += QLatin1Char('\\') + next;  // left for the Exec quoting rules
    }
    return value;
}

// For example, foo "a b"c "" gives three arguments: foo, a bc and an empty one. Field codes such
// as %u come through unchanged.
QStringList SplitExec(const QString& exec) {
    QStringList args;
    QString current;
    bool inArg = false;
    bool quoted = false;
    for (qsizetype i = 0; i < exec.size(); ++i) {
        const QChar c = exec[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < exec.size()) {
                current += exec[++i];
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inArg) args << current;
            current.clear();
            inArg = false;
        } else if (c == QLatin1Char('"')) {
            // Setting inArg at the quote is what lets "" count as an argument although it adds no
            // characters. A closing quote does not end the argument; only a blank or the end of
            // the text does.
            quoted = inArg = true;
        } else {
            current += c;
            inArg = true;
        }
    }
    // The last argument has no blank after it, so it is added here, even if its quote was never
    // closed.
    if (inArg) args << current;
    return args;
}

}  // namespace XdgDefaultApp
