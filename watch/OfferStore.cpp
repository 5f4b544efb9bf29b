/*
 * Gives callers on one thread a queue of database work done on another. Each public call becomes a
 * job posted to an object living on the store's thread, whose event loop runs the jobs one at a
 * time in posting order, so the connection needs no lock. Reads and refreshes send their answer
 * back through a second queued call. Writes also go through a step that can swap the file for a
 * database in memory. The job that opens the store is posted first and the one that closes it
 * last, so jobs between them find the state in place.
 */
#include "watch/OfferStore.h"

#include <QPointer>
#include <QStandardPaths>

#include "watch/OfferDatabase.h"
#include "watch/OfferStoreOpening.h"

// What the store's thread holds: the connection and where it leads.
struct TOfferStore::TOnThread {
    TOfferDatabase Db;
    QString Path;
    // Goes from true to false at most once: after a move into memory the file is not tried again
    // in this run.
    bool OnDisk = false;
};

// An empty path is a valid answer: opening then goes on in memory.
QString TOfferStore::DefaultFilePath() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    return folder.isEmpty() ? QString() : folder + QStringLiteral("/offers.sqlite");
}

TOfferStore::TOfferStore(const QString& FilePath, QObject* Parent)
    : QObject(Parent), FFilePath(FilePath), FOnThread(new QObject) {
    FThread.setObjectName(QStringLiteral("offer store"));
    // Works only because the object was made without a parent; Qt refuses to move one that has a
    // parent.
    FOnThread->moveToThread(&FThread);
    connect(&FThread, &QThread::finished, FOnThread, &QObject::deleteLater);
    FThread.start();
    PostToThread([this, FilePath] {
        FState = std::make_unique<TOnThread>();
        FState->Path = FilePath;
        const TStoreOpening opening =
            OpenOfferStore(FState->Db, FilePath, QDateTime::currentDateTimeUtc());
        FState->OnDisk = opening.OnDisk;
        // Queued, so a caller that connects to StatusText right after constructing the store still
        // gets the text.
        Tell(opening.StatusText);
    });
}

TOfferStore::~TOfferStore() {
    // Quitting from inside the last job lets the earlier ones run first; a direct quit() could end
    // the event loop with jobs still waiting. The connection is closed on the thread that used it.
    PostToThread([this] {
        FState.reset();
        FThread.quit();
    });
    FThread.wait();
}

void TOfferStore::PostToThread(std::function<void()> Job) {
    QMetaObject::invokeMethod(FOnThread, std::move(Job), Qt::QueuedConnection);
}

void TOfferStore::Post(std::function<void(TOnThread&)> Job) {
    PostToThread([this, Job = std::move(Job)] { Job(*FState); });
}

void TOfferStore::Tell(const QString& Text) {
    if (Text.isEmpty()) return;
    QMetaObject::invokeMethod(
        this, [this, Text] { emit StatusText(Text); }, Qt::QueuedConnection);
}

template <typename TAnswer>
void TOfferStore::Ask(const QObject* Receiver, std::function<TAnswer(TOnThread&)> Query,
                      std::function<void(const TAnswer&)> Done) {
    // Made, checked and called on this thread; the store's thread only passes it on.
    struct TReply {
        QPointer<const QObject> Receiver;
        std::function<void(const TAnswer&)> Done;
    };
    auto reply = std::make_shared<TReply>(TReply{Receiver ? Receiver : this, std::move(Done)});
    // The reply is moved onward, not copied, so the store's thread keeps no reference and whatever
    // Done captured is not destroyed there. Query runs while the inner lambda is being built,
    // hence still on the store's thread.
    Post([this, Query = std::move(Query), reply](TOnThread& State) mutable {
        QMetaObject::invokeMethod(
            this,
            [reply = std::move(reply), answer = Query(State)] {
                if (reply->Receiver && reply->Done) reply->Done(answer);
            },
            Qt::QueuedConnection);
    });
}

void TOfferStore::Write(TOnThread& State, const std::function<bool()>& Attempt) {
    // A write that fails because another program holds the file longer than
    // the busy time-out is lost; the file itself is still good.
    if (Attempt() || !State.OnDisk || State.Db.LastFailureIsBusy()) return;
    State.OnDisk = false;
    Tell(GoOnInMemory(State.Db, State.Path, QDateTime::currentDateTimeUtc()).StatusText);
    Attempt();
}

void TOfferStore::LoadWatch(const QString& Text, const QObject* Receiver,
                            std::function<void(const TStoredWatch&)> Done) {
    Ask<TStoredWatch>(
        Receiver, [Text](TOnThread& State) { return State.Db.LoadWatch(Text, false); },
        std::move(Done));
}

void TOfferStore::LoadHistory(const QString& Text, const QObject* Receiver,
                              std::function<void(const TStoredWatch&)> Done) {
    Ask<TStoredWatch>(
        Receiver, [Text](TOnThread& State) { return State.Db.LoadWatch(Text, true); },
        std::move(Done));
}

void TOfferStore::LoadStats(const QString& Text, const QDateTime& Now, int IntervalMinutes,
                            const QObject* Receiver, std::function<void(const TWatchStats&)> Done) {
    Ask<TWatchStats>(
        Receiver,
        [Text, Now, IntervalMinutes](TOnThread& State) {
            // Gone listings are loaded too, and only the computed figures cross back, not the
            // whole history.
            return ComputeWatchStats(State.Db.LoadWatch(Text, true).Offers, Now, IntervalMinutes);
        },
        std::move(Done));
}

void TOfferStore::RecordRefresh(const QString& Text, std::vector<TTicketListing> Page,
                                const QDateTime& At, const QObject* Receiver,
                                std::function<void(const TRecordedRefresh&)> Done) {
    Ask<TRecordedRefresh>(
        Receiver,
        [this, Text, Page = std::move(Page), At](TOnThread& State) {
            TRecordedRefresh recorded;
            Write(State, [&] {
                // May run twice, so Page is only read, and the second run's answer replaces the
                // first's.
                recorded = State.Db.RecordRefresh(Text, Page, At);
                return recorded.Saved;
            });
            return recorded;
        },
        std::move(Done));
}

void TOfferStore::RecordUnchanged(const QString& Text, const QDateTime& At) {
    Post([this, Text, At](TOnThread& State) {
        Write(State, [&] { return State.Db.RecordUnchanged(Text, At); });
    });
}

void TOfferStore::RemoveWatch(const QString& Text) {
    Post([this, Text](TOnThread& State) {
        Write(State, [&] { return State.Db.RemoveWatch(Text); });
    });
}
