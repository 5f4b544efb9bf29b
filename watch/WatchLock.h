#pragma once

#include <QLockFile>
#include <QString>
#include <memory>

// Who watches a store: a lock file beside it (the store's path and
// ".watching") holds the process that refreshes its watches. One process
// at a time; the lock of a process that has died is taken over.
class TWatchLock {
public:
    explicit TWatchLock(const QString& StorePath);
    ~TWatchLock();

    // Takes the lock if no living process holds it; true while this holds it.
    bool TryTake();
    bool IsHeld() const { return FHeld; }
    // The process holding it when TryTake last failed; 0 when unknown.
    qint64 OtherPid() const { return FOtherPid; }
    QString FilePath() const { return FPath; }

private:
    QString FPath;
    std::unique_ptr<QLockFile> FLock;
    bool FHeld = false;
    qint64 FOtherPid = 0;
};
