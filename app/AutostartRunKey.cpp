// Windows: the program starts at login through a value of the user's Run key.
#include <QDir>
#include <QSettings>

#include "app/AutostartEntry.h"

namespace {

const QString kRunKey =
    QStringLiteral("HKEY_CURRENT_USER\\Software\\Microsoft\\Windows\\CurrentVersion\\Run");
const QString kValueName = QStringLiteral("com.fernlow.PelmoSearch");

}  // namespace

namespace AutostartEntry {

QString Path() {
    return kRunKey + QLatin1Char('\\') + kValueName;
}

bool Exists() {
    return QSettings(kRunKey, QSettings::NativeFormat).contains(kValueName);
}

bool Write(const QString& Program) {
    QSettings run(kRunKey, QSettings::NativeFormat);
    // The path quoted, as Windows splits the command at spaces otherwise.
    const QString command =
        QLatin1Char('"') + QDir::toNativeSeparators(Program) + QStringLiteral("\" --hidden");
    run.setValue(kValueName, command);
    run.sync();
    return run.status() == QSettings::NoError;
}

bool Remove() {
    QSettings run(kRunKey, QSettings::NativeFormat);
    run.remove(kValueName);
    run.sync();
    return run.status() == QSettings::NoError && !run.contains(kValueName);
}

}  // namespace AutostartEntry
