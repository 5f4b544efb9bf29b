#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class QLocalServer;
class QLockFile;

// One window program at a time on a desktop session: the first start owns a
// name on the session bus; a later one hands its search text to the owner
// and ends. Without a session bus every start runs on its own.
//
// On Windows: the first start holds a lock file of the user's and answers on
// a local socket (a named pipe only the user may open) named after the user;
// a later one sends its text there.
class TSingleInstance : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.fernlow.PelmoSearch")

public:
    static const QString ServiceName;  // com.fernlow.PelmoSearch
    static const QString ObjectPath;   // /com/fernlow/PelmoSearch

    // True when a program already running took Text (it may be empty): this
    // one should end. False when this one is to run, having taken the name
    // where there is a session bus.
    bool HandedToRunning(const QString& Text);

    // What a later start asks of this one: come to the front, search Text.
    std::function<void(const QString& Text)> Activated;

public slots:
    Q_SCRIPTABLE void Activate(const QString& Text);

#ifdef Q_OS_WIN
public:
    TSingleInstance();
    ~TSingleInstance() override;

private:
    void Answer();

    std::unique_ptr<QLockFile> FLock;
    QLocalServer* FServer = nullptr;
#endif
};
