#pragma once

#include <QDateTime>
#include <QString>

#include "watch/OfferDatabase.h"

// How opening the store went.
struct TStoreOpening {
    bool OnDisk = false;  // false: what is recorded lasts only while the program runs
    QString StatusText;   // what to tell the user once; empty when all went well
};

// Opens the store file at Path on Db, ready for use: made if missing (whole,
// under another name first, so no other program meets it half made), set
// aside as Path.broken-YYYYMMDD-HHMMSS and made anew if it cannot be read as
// ours, pruned (Now is when its 90 days end). Where nothing can be written
// the store goes on in memory, holding what the file holds if it is readable.
// A file of a newer version of the program is neither moved nor written: the
// store starts empty in memory, and the file is there for that version again.
TStoreOpening OpenOfferStore(TOfferDatabase& Db, const QString& Path, const QDateTime& Now);

// After a write to the file at Path failed: the store in memory from now on,
// starting with what the file holds.
TStoreOpening GoOnInMemory(TOfferDatabase& Db, const QString& Path, const QDateTime& Now);
