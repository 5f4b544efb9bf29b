#pragma once

// A secret store of the test's own: gnome-keyring-daemon on the test's
// private session bus, its keyrings in a scratch folder, its login keyring
// created and unlocked with a test password fed on its standard input.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TKeyringDaemon {
public:
    bool Start() {
        if (!FHome.isValid()) return false;
        const QString run = FHome.filePath(QStringLiteral("run"));
        QDir().mkpath(run);
        QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HOME"), FHome.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), FHome.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
        FDaemon.setProcessEnvironment(env);
        FDaemon.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        FDaemon.start(QStringLiteral("gnome-keyring-daemon"),
                      {QStringLiteral("--unlock"), QStringLiteral("--components=secrets"),
                       QStringLiteral("--foreground")});
        if (!FDaemon.waitForStarted(30000)) return false;
        FDaemon.write("test-password");
        FDaemon.closeWriteChannel();
        return QTest::qWaitFor(
            [] {
                return QDBusConnection::sessionBus().interface()->isServiceRegistered(
                    QStringLiteral("org.freedesktop.secrets"));
            },
            30000);
    }
    ~TKeyringDaemon() {
        if (FDaemon.state() == QProcess::NotRunning) return;
        FDaemon.terminate();
        if (!FDaemon.waitForFinished(30000)) FDaemon.kill();
    }

private:
    QTemporaryDir FHome;
    QProcess FDaemon;
};
