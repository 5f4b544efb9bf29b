#pragma once

#include <QString>
#include <optional>

// The ntfy token of a watch without a window on a machine without a secret
// store: the first line of a file that only its owner may read or write.
// Nothing when the file cannot be read or others may read it; Error says why.
std::optional<QString> ReadPushTokenFile(const QString& Path, QString* Error);
