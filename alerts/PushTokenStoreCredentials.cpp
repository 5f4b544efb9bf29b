// The token in the Windows credential store (Credential Manager), as a
// generic credential of the user's, kept on this machine.
#include <windows.h>
// After windows.h, which it needs.
#include <wincred.h>

#include <QTimer>

#include "alerts/PushTokenStore.h"

namespace {

const wchar_t kTarget[] = L"com.fernlow.PelmoSearch/ntfy-token";

QString lastError() {
    // The code must be read right after the failed call, since a later Windows call may replace
    // it.
    return QStringLiteral("凭据管理器出错 (%1)").arg(GetLastError());
}

}  // namespace

TPushTokenStore::TPushTokenStore(QObject* parent) : QObject(parent) {}

void TPushTokenStore::Read(std::function<void(const TRead& Result)> Done) {
    TRead result;
    if (FToken) {
        result = {FToken->isEmpty() ? TState::NotFound : TState::Found, *FToken, QString()};
    } else {
        PCREDENTIALW credential = nullptr;
        if (CredReadW(kTarget, CRED_TYPE_GENERIC, 0, &credential)) {
            // The length comes from the blob's size in bytes, as no terminating NUL is stored;
            // UTF-8 matches what Write puts there. fromUtf8 copies, so the credential can be freed
            // next.
            FToken = QString::fromUtf8(reinterpret_cast<const char*>(credential->CredentialBlob),
                                       credential->CredentialBlobSize);
            CredFree(credential);
            result = {FToken->isEmpty() ? TState::NotFound : TState::Found, *FToken, QString()};
        } else if (GetLastError() == ERROR_NOT_FOUND) {
            // An empty FToken records that there is no entry; later reads answer NotFound without
            // asking Windows.
            FToken = QString();
            result = {TState::NotFound, QString(), QString()};
        } else {
            // FToken stays unset here, so the next Read tries again.
            result = {TState::Unavailable, QString(), lastError()};
        }
    }
    // As the other stores do: the answer comes once this call has returned.
    QTimer::singleShot(0, this, [result, Done = std::move(Done)] { Done(result); });
}

void TPushTokenStore::Write(const QString& Token, std::function<void(const QString& Error)> Done) {
    QString error;
    if (Token.isEmpty()) {
        // A credential that was not there counts as removed.
        if (!CredDeleteW(kTarget, CRED_TYPE_GENERIC, 0) && GetLastError() != ERROR_NOT_FOUND)
            error = lastError();
    } else {
        // Must live until CredWriteW returns, as the credential points into it. Its size counts
        // UTF-8 bytes, not characters: "é" gives 2.
        QByteArray blob = Token.toUtf8();
        CREDENTIALW credential{};
        credential.Type = CRED_TYPE_GENERIC;
        credential.TargetName = const_cast<wchar_t*>(kTarget);
        credential.CredentialBlobSize = static_cast<DWORD>(blob.size());
        credential.CredentialBlob = reinterpret_cast<LPBYTE>(blob.data());
        credential.Persist = CRED_PERSIST_LOCAL_MACHINE;
        credential.UserName = const_cast<wchar_t*>(L"ntfy");
        if (!CredWriteW(&credential, 0)) error = lastError();
    }
    // After a failure the earlier value stays, so Read goes on answering what the store last
    // confirmed.
    if (error.isEmpty()) FToken = Token;
    // Done runs from the event loop, after Write has returned; if this object goes first, it is
    // not called.
    QTimer::singleShot(0, this, [error, Done = std::move(Done)] { Done(error); });
}
