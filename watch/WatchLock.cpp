#include "watch/WatchLock.h"

#include <QDir>
#include <QFileInfo>

TWatchLock::TWatchLock(const QString& StorePath)
    : FPath(StorePath + QStringLiteral(".watching")), FLock(std::make_unique<QLockFile>(FPath)) {
    // Only a holder that is no longer running lets go: a watch runs for days.
    FLock->setStaleLockTime(0);
    QDir().mkpath(QFileInfo(FPath).absolutePath());
}

TWatchLock::~TWatchLock() = default;

bool TWatchLock::TryTake() {
    if (FHeld) return true;
    FHeld = FLock->tryLock(0);
    FOtherPid = 0;
    // A folder where no lock can be made (read-only, gone): nobody can hold
    // it, and the program watches all the same, as it did before locks.
    if (!FHeld && FLock->error() != QLockFile::LockFailedError) return true;
    if (!FHeld) {
        QString host;
        QString app;
        FLock->getLockInfo(&FOtherPid, &host, &app);
    }
    return FHeld;
}
