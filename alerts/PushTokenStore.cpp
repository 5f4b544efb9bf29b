/*
 * Keeps the token through QtKeychain jobs and remembers the last answer in FToken. An unset FToken
 * means the store has given no usable answer yet, an empty one that it holds no token. Read starts
 * a job only while FToken is unset, and Write changes it only after the store has agreed.
 */
#include "alerts/PushTokenStore.h"

#include <qt6keychain/keychain.h>

namespace {

// This name and the key below identify the stored entry; with either changed, a token kept earlier
// is no longer found.
const QString kService = QStringLiteral("com.fernlow.PelmoSearch");
const QString kKey = QStringLiteral("ntfy-token");

}  // namespace

TPushTokenStore::TPushTokenStore(QObject* parent) : QObject(parent) {}

void TPushTokenStore::Read(std::function<void(const TRead& Result)> Done) {
    if (FToken) {
        // Answered from memory, before Read returns.
        Done({FToken->isEmpty() ? TState::NotFound : TState::Found, *FToken, QString()});
        return;
    }
    auto* job = new QKeychain::ReadPasswordJob(kService, this);
    job->setKey(kKey);
    job->setInsecureFallback(false);  // never a plain file in place of the store
    connect(job, &QKeychain::Job::finished, this, [this, job, Done = std::move(Done)] {
        TRead result;
        if (job->error() == QKeychain::NoError) {
            FToken = job->textData();
            result = {FToken->isEmpty() ? TState::NotFound : TState::Found, *FToken, QString()};
        } else if (job->error() == QKeychain::EntryNotFound) {
            FToken = QString();
            result = {TState::NotFound, QString(), QString()};
        } else {
            // FToken stays unset, so the next Read asks the store again.
            result = {TState::Unavailable, QString(), job->errorString()};
        }
        Done(result);
    });
    job->start();
}

void TPushTokenStore::Write(const QString& Token, std::function<void(const QString& Error)> Done) {
    QKeychain::Job* job = nullptr;
    if (Token.isEmpty()) {
        job = new QKeychain::DeletePasswordJob(kService, this);
    } else {
        auto* write = new QKeychain::WritePasswordJob(kService, this);
        write->setTextData(Token);
        job = write;
    }
    job->setKey(kKey);
    job->setInsecureFallback(false);
    connect(job, &QKeychain::Job::finished, this, [this, job, Token, Done = std::move(Done)] {
        // Removing a token that was not there is a success: the wanted state is reached.
        const bool gone = Token.isEmpty() && job->error() == QKeychain::EntryNotFound;
        if (job->error() == QKeychain::NoError || gone) {
            FToken = Token;
            Done(QString());
            return;
        }
        // An empty text would tell the caller of success, so a failure without one gets a general
        // message.
        Done(job->errorString().isEmpty() ? QStringLiteral("密钥环出错") : job->errorString());
    });
    job->start();
}
