#pragma once

#include <QObject>
#include <QString>
#include <functional>

// Requests to one server are handed to Qt one at a time: each once Qt has
// said that the one before it was sent, or that one ended unsent. Answers
// are not waited for, and several may come at once on connections of their
// own. So no two requests to a server are written at the same moment, and
// the connection each went out on can be told from what each connection
// sent (see RequestConnections). Per thread: a client's requests all come
// from the thread it lives on.
namespace SendTurns {

// Calls Send now when no request to Server is being sent from this thread,
// else once those before it have been.
void Take(const QString& Server, const QObject* Owner, std::function<void()> Send);
// Owner's request is sent, or will never be: the next one may go.
void Leave(const QString& Server, const QObject* Owner);

}  // namespace SendTurns
