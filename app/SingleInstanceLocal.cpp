#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include "app/SingleInstance.h"

namespace {

// The running program answers at once; one that hangs is not waited on for long.
constexpr int kAnswerMs = 10000;
const QByteArray kTaken = QByteArrayLiteral("ok\n");
constexpr qint64 kLongestLine = 64 * 1024;

QString userPart() {
    QString user = qEnvironmentVariable("USERNAME");
    if (user.isEmpty()) user = QStringLiteral("user");
    return QString::fromLatin1(user.toUtf8().toPercentEncoding());
}

QString socketName() {
    return TSingleInstance::ServiceName + QLatin1Char('-') + userPart();
}

}  // namespace

const QString TSingleInstance::ServiceName = QStringLiteral("com.fernlow.PelmoSearch");
const QString TSingleInstance::ObjectPath = QStringLiteral("/com/fernlow/PelmoSearch");

TSingleInstance::TSingleInstance() = default;
TSingleInstance::~TSingleInstance() = default;

bool TSingleInstance::HandedToRunning(const QString& Text) {
    // The lock decides who answers; a lock left by a program that died is
    // taken over (QLockFile sees that its process is gone).
    FLock =
        std::make_unique<QLockFile>(QDir::temp().filePath(socketName() + QStringLiteral(".lock")));
    if (FLock->tryLock(0)) {
        FServer = new QLocalServer(this);
        FServer->setSocketOptions(QLocalServer::UserAccessOption);
        connect(FServer, &QLocalServer::newConnection, this, &TSingleInstance::Answer);
        FServer->listen(socketName());
        return false;
    }
    FLock.reset();
    // One line: the text, percent-encoded so that a line break in it stays in it.
    QLocalSocket socket;
    socket.connectToServer(socketName());
    if (!socket.waitForConnected(kAnswerMs)) return false;
    socket.write(Text.toUtf8().toPercentEncoding() + '\n');
    if (!socket.waitForBytesWritten(kAnswerMs)) return false;
    while (!socket.canReadLine())
        if (!socket.waitForReadyRead(kAnswerMs)) return false;
    return socket.readLine() == kTaken;
}

void TSingleInstance::Answer() {
    while (QLocalSocket* socket = FServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const auto read = [this, socket] {
            if (!socket->canReadLine()) {
                // A search text is short: whoever sends more is not a start of ours.
                if (socket->bytesAvailable() > kLongestLine) socket->abort();
                return;
            }
            const QString text =
                QString::fromUtf8(QByteArray::fromPercentEncoding(socket->readLine().chopped(1)));
            socket->write(kTaken);
            socket->disconnectFromServer();
            Activate(text);
        };
        connect(socket, &QLocalSocket::readyRead, this, read);
        read();
    }
}

void TSingleInstance::Activate(const QString& Text) {
    if (Activated) Activated(Text);
}
