#pragma once

// A desktop's tray host as Qt looks for it: org.kde.StatusNotifierWatcher on
// the session bus, saying a host is registered, and keeping the items that
// register with it. It answers from a thread of its own, since Qt asks it
// with a blocking call from the UI thread.
#include <QDBusConnection>
#include <QMutex>
#include <QObject>
#include <QStringList>
#include <QThread>

class TStatusNotifierWatcher : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierWatcher")
    Q_PROPERTY(bool IsStatusNotifierHostRegistered READ IsStatusNotifierHostRegistered)
    Q_PROPERTY(int ProtocolVersion READ ProtocolVersion)
    Q_PROPERTY(QStringList RegisteredStatusNotifierItems READ RegisteredStatusNotifierItems)

public:
    bool IsStatusNotifierHostRegistered() const { return true; }
    int ProtocolVersion() const { return 0; }
    QStringList RegisteredStatusNotifierItems() const {
        QMutexLocker lock(&FMutex);
        return FItems;
    }

public slots:
    void RegisterStatusNotifierItem(const QString& service) {
        QMutexLocker lock(&FMutex);
        FItems << service;
    }
    void RegisterStatusNotifierHost(const QString&) {}

signals:
    void StatusNotifierItemRegistered(const QString& service);
    void StatusNotifierItemUnregistered(const QString& service);
    void StatusNotifierHostRegistered();

private:
    mutable QMutex FMutex;
    QStringList FItems;
};

// The watcher on a thread and a bus connection of its own, made, registered
// and deleted on that thread.
class TTrayHost {
public:
    bool Start() {
        FThread.start();
        bool registered = false;
        QObject context;
        context.moveToThread(&FThread);
        QMetaObject::invokeMethod(
            &context,
            [this, &registered] {
                FWatcher = new TStatusNotifierWatcher;
                QDBusConnection bus =
                    QDBusConnection::connectToBus(QDBusConnection::SessionBus, kConnection);
                registered = bus.registerObject(QStringLiteral("/StatusNotifierWatcher"), FWatcher,
                                                QDBusConnection::ExportAllSlots |
                                                    QDBusConnection::ExportAllSignals |
                                                    QDBusConnection::ExportAllProperties) &&
                             bus.registerService(QStringLiteral("org.kde.StatusNotifierWatcher"));
            },
            Qt::BlockingQueuedConnection);
        return registered;
    }
    ~TTrayHost() {
        if (!FThread.isRunning()) return;
        QMetaObject::invokeMethod(
            FWatcher,
            [this] {
                QDBusConnection bus(kConnection);
                bus.unregisterService(QStringLiteral("org.kde.StatusNotifierWatcher"));
                bus.unregisterObject(QStringLiteral("/StatusNotifierWatcher"));
                delete FWatcher;
            },
            Qt::BlockingQueuedConnection);
        FThread.quit();
        FThread.wait();
    }
    QStringList RegisteredItems() const { return FWatcher->RegisteredStatusNotifierItems(); }

private:
    inline static const QString kConnection = QStringLiteral("status-notifier-watcher");
    QThread FThread;
    TStatusNotifierWatcher* FWatcher = nullptr;
};
