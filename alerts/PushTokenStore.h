#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>

// The ntfy access token, kept in the desktop's secret store (the Secret
// Service, through QtKeychain; on Windows the credential store), never in
// the settings file. Where no secret
// store answers, nothing is kept anywhere. Every call answers through its
// callback, on this object's thread, once the store has.
class TPushTokenStore : public QObject {
    Q_OBJECT

public:
    enum class TState { Found, NotFound, Unavailable };
    struct TRead {
        TState State = TState::Unavailable;
        QString Token;
        QString Error;  // why the store could not be used
    };

    explicit TPushTokenStore(QObject* parent = nullptr);

    // The token kept; once read or written, the one held from then on.
    void Read(std::function<void(const TRead& Result)> Done);
    // Keeps Token (an empty one takes the kept one away); Error is empty on success.
    void Write(const QString& Token, std::function<void(const QString& Error)> Done);

private:
    std::optional<QString> FToken;  // as the store last said
};
