#include "cli/PelmoConfig.h"

#include <QStandardPaths>

bool ReadStored(const QVariant& stored, QString& value) {
    // An INI value with an unquoted comma reads back as a list: not a text.
    if (stored.typeId() != QMetaType::QString) return false;
    value = stored.toString();
    return !value.isEmpty();
}

QString TPelmoConfig::DefaultFileName() {
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) +
           QStringLiteral("/PelmoSearch.ini");
}

TPelmoConfig::TPelmoConfig(const QString& fileName) : FSettings(fileName, QSettings::IniFormat) {}
