#pragma once

// A notification service that keeps every call it gets, for tests on a D-Bus
// session of their own (CTest starts them under dbus-run-session). It has a
// connection to the bus of its own, so the program's calls really go over the bus.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QObject>
#include <QStringList>
#include <QVariantMap>
#include <QtTest>
#include <vector>

inline const QString kService = QStringLiteral("org.freedesktop.Notifications");
inline const QString kPath = QStringLiteral("/org/freedesktop/Notifications");

// A notification service that keeps every call it gets. It has a connection
// to the bus of its own, so the window's calls really go over the bus.
class TRecordingNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")

public:
    struct TNotice {
        QString AppName;
        QString Icon;
        QString Summary;
        QString Body;
        QStringList Actions;
        QVariantMap Hints;
        int ExpireTimeout = -1;
    };

    explicit TRecordingNotifications(QStringList capabilities)
        : FCapabilities(std::move(capabilities)),
          FBus(QDBusConnection::connectToBus(QDBusConnection::SessionBus,
                                             QStringLiteral("notifications"))) {}
    ~TRecordingNotifications() override {
        FBus.unregisterObject(kPath);
        FBus.unregisterService(kService);
        QDBusConnection::disconnectFromBus(QStringLiteral("notifications"));
    }

    bool Register() {
        return FBus.registerObject(
                   kPath, this,
                   QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals) &&
               FBus.registerService(kService);
    }

    QStringList Calls;
    std::vector<TNotice> Notices;

public slots:
    QStringList GetCapabilities() {
        Calls << QStringLiteral("GetCapabilities");
        return FCapabilities;
    }
    uint Notify(const QString& appName, uint, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int expireTimeout) {
        Calls << QStringLiteral("Notify");
        Notices.push_back({appName, icon, summary, body, actions, hints, expireTimeout});
        return uint(40 + Notices.size());
    }
    void CloseNotification(uint id) { emit NotificationClosed(id, 3); }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        Calls << QStringLiteral("GetServerInformation");
        vendor = QStringLiteral("test");
        version = specVersion = QStringLiteral("1.2");
        return QStringLiteral("recorder");
    }

signals:
    void ActionInvoked(uint id, const QString& actionKey);
    void NotificationClosed(uint id, uint reason);

private:
    QStringList FCapabilities;
    QDBusConnection FBus;
};

// Waits until everything the program has sent the bus so far has reached the
// service: one bus connection's messages arrive in the order they were sent.
inline bool busCaughtUp(TRecordingNotifications& service) {
    const QDBusMessage ping = QDBusMessage::createMethodCall(
        kService, kPath, kService, QStringLiteral("GetServerInformation"));
    QDBusConnection::sessionBus().asyncCall(ping);
    const int before = service.Calls.count(QStringLiteral("GetServerInformation"));
    return QTest::qWaitFor(
        [&] { return service.Calls.count(QStringLiteral("GetServerInformation")) > before; },
        30000);
}
