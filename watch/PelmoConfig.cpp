/*
 * Turns the loosely typed values QSettings hands back into the types the settings want, and
 * removes and flushes keys of the INI file. Each ReadStored overload checks the variant's type
 * before converting, and its false makes TPelmoConfig's Value fall back to the key's default.
 */
#include "watch/PelmoConfig.h"

#include <QStandardPaths>

bool ReadStored(const QVariant& stored, QString& value) {
    // An INI value with an unquoted comma reads back as a list: not a text.
    if (stored.typeId() != QMetaType::QString) return false;
    value = stored.toString();
    return !value.isEmpty();
}

bool ReadStored(const QVariant& stored, bool& value) {
    if (stored.typeId() == QMetaType::Bool) {
        value = stored.toBool();
        return true;
    }
    if (stored.typeId() != QMetaType::QString) return false;
    const QString text = stored.toString().trimmed().toLower();
    // Other text, such as "yes", reads as false yet still counts as stored, so the default is not
    // used.
    value = text == QStringLiteral("true") || text == QStringLiteral("1");
    return true;
}

bool ReadStored(const QVariant& stored, int& value) {
    // A number loaded from an INI file comes back as text, while one set during this run is still
    // an int.
    if (stored.typeId() != QMetaType::QString && stored.typeId() != QMetaType::Int) return false;
    bool ok = false;
    value = stored.toInt(&ok);
    return ok;
}

bool ReadStored(const QVariant& stored, QByteArray& value) {
    if (stored.typeId() != QMetaType::QByteArray) return false;
    value = stored.toByteArray();
    return true;
}

bool ReadStored(const QVariant& stored, QStringList& value) {
    // A list of one entry comes back from an INI file as plain text; toStringList makes it a list
    // again.
    if (stored.typeId() != QMetaType::QStringList && stored.typeId() != QMetaType::QString)
        return false;
    value = stored.toStringList();
    return true;
}

QString TPelmoConfig::DefaultFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/PelmoSearch.ini");
}

TPelmoConfig::TPelmoConfig(const QString& fileName, QObject* parent)
    : QObject(parent), FSettings(fileName, QSettings::IniFormat) {}

void TPelmoConfig::Remove(const char* key) {
    const QString name = QString::fromLatin1(key);
    // Removing a key the file lacks emits nothing.
    if (!FSettings.contains(name)) return;
    FSettings.remove(name);
    emit Changed(name);
}

bool TPelmoConfig::Sync() {
    FSettings.sync();
    return FSettings.status() == QSettings::NoError;
}
