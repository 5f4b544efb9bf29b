/*
 * Reads an access token from the first line of a file, after checking the file's permissions. Each
 * failure sets Error, which must not be null, and returns nothing.
 */
#include "cli/PushTokenFile.h"

#include <QFile>
#include <QFileInfo>

std::optional<QString> ReadPushTokenFile(const QString& Path, QString* Error) {
    const QFileInfo info(Path);
    // A token others can read is no secret: refused before it is read.
    constexpr auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A missing file or a directory skips this check and gets the "cannot read" message below.
    if (info.exists() && info.isFile() && (info.permissions() & others)) {
        *Error = QStringLiteral(
                     "the token file %1 must be readable by its owner only "
                     "(chmod 600 %1)")
                     .arg(Path);
        return std::nullopt;
    }
    QFile file(Path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        *Error = QStringLiteral("cannot read the token file %1").arg(Path);
        return std::nullopt;
    }
    // At most 4096 bytes are read, and trimming drops the line end. A blank first line counts as
    // no token, even when text follows.
    const QString token = QString::fromUtf8(file.readLine(4096)).trimmed();
    if (token.isEmpty()) {
        *Error = QStringLiteral("the token file %1 holds no token").arg(Path);
        return std::nullopt;
    }
    return token;
}
