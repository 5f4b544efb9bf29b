#include "watch/OfferStoreOpening.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>
#include <QtDebug>
#include <optional>

#include "watch/StatusTexts.h"

namespace {

using TFileState = TOfferDatabase::TFileState;

// The files SQLite keeps beside a store while it is used.
const QStringList kCompanions = {QStringLiteral("-wal"), QStringLiteral("-shm"),
                                 QStringLiteral("-journal")};

// A first look without opening: a folder or an empty file where the store
// should be cannot be ours; anything but a plain file is left alone.
std::optional<TFileState> StateByLook(const QFileInfo& File) {
    if (File.isDir() || (File.isFile() && File.size() == 0)) return TFileState::Broken;
    if (File.exists() && !File.isFile()) return TFileState::Unreadable;
    return std::nullopt;
}

TFileState LookAt(TOfferDatabase& Db, const QString& Path) {
    const QFileInfo file(Path);
    if (const auto state = StateByLook(file)) return *state;
    if (!file.exists()) return TFileState::Unreadable;
    return Db.OpenFile(Path) ? Db.CheckFile() : TFileState::Unreadable;
}

// Moves the file (and its journal) out of the way; the new name's file name,
// or nothing when it cannot be moved.
QString SetAside(const QString& Path) {
    const QString stem = Path + QStringLiteral(".broken-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = stem;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = stem + QLatin1Char('-') + QString::number(n);
    QDir dir;
    if (!dir.rename(Path, aside)) return {};
    for (const QString& companion : kCompanions)
        if (QFileInfo::exists(Path + companion)) dir.rename(Path + companion, aside + companion);
    qWarning("offer store %s could not be read; kept as %s", qPrintable(Path), qPrintable(aside));
    return QFileInfo(aside).fileName();
}

// A new store file at Path, made whole under a name of its own and then moved
// in place unless another program made one first.
bool MakeStoreFile(const QString& Path) {
    QTemporaryFile made(Path + QStringLiteral(".new-XXXXXX"));
    if (!made.open()) return false;
    made.close();
    {
        TOfferDatabase fresh;
        if (!fresh.OpenFile(made.fileName()) || !fresh.CreateSchema()) {
            qWarning("cannot make the offer store %s: %s", qPrintable(Path),
                     qPrintable(fresh.LastError()));
            return false;
        }
    }
    if (made.rename(Path)) made.setAutoRemove(false);
    return QFileInfo(Path).isFile();
}

// A store of a newer version: read by that version only, and never changed
// here, so going back to an older version for a while loses nothing.
TStoreOpening LeaveNewerAlone(TOfferDatabase& Db, const QString& Path) {
    qWarning(
        "offer store %s is of a newer version (%s): left as it is; what is seen is kept in "
        "memory",
        qPrintable(Path), qPrintable(Db.LastError()));
    Db.Close();
    if (Db.OpenInMemory() && Db.CreateSchema()) Db.PrepareForUse();
    return {false, StoreNewerText()};
}

}  // namespace

TStoreOpening GoOnInMemory(TOfferDatabase& Db, const QString& Path, const QDateTime& Now) {
    qWarning("offer store %s cannot be written (%s); what is seen is kept in memory",
             qPrintable(Path), qPrintable(Db.LastError()));
    Db.Close();
    if (Db.OpenInMemory() && Db.CreateSchema() && Db.PrepareForUse()) {
        if (!Path.isEmpty() && QFileInfo(Path).isFile()) Db.CopyFrom(Path);
        Db.Prune(Now);
    }
    return {false, StoreNotSavingText()};
}

TStoreOpening OpenOfferStore(TOfferDatabase& Db, const QString& Path, const QDateTime& Now) {
    if (Path.isEmpty() || !QDir().mkpath(QFileInfo(Path).absolutePath()))
        return GoOnInMemory(Db, Path, Now);
    QString asideName;
    TFileState state = LookAt(Db, Path);
    if (state == TFileState::Newer) return LeaveNewerAlone(Db, Path);
    if (state == TFileState::Broken) {
        qWarning("offer store %s: %s", qPrintable(Path), qPrintable(Db.LastError()));
        Db.Close();
        asideName = SetAside(Path);
        if (asideName.isEmpty()) return GoOnInMemory(Db, Path, Now);
    }
    if (!QFileInfo::exists(Path)) {
        if (!MakeStoreFile(Path)) return GoOnInMemory(Db, Path, Now);
        state = LookAt(Db, Path);
    }
    const QString status = asideName.isEmpty() ? QString() : StoreSetAsideText(asideName);
    switch (state) {
        case TFileState::Busy:
            return {true, status};  // another program is at it: use the file as it is
        case TFileState::Ours:
        case TFileState::Empty:
            break;
        default:
            return GoOnInMemory(Db, Path, Now);
    }
    if ((state == TFileState::Empty && !Db.CreateSchema()) || !Db.PrepareForUse() ||
        !Db.Prune(Now)) {
        if (Db.LastFailureIsBusy()) return {true, status};
        return GoOnInMemory(Db, Path, Now);
    }
    return {true, status};
}
