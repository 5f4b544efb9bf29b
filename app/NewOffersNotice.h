#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <string>

// Tells the desktop that the watch found new offers: one notification through
// org.freedesktop.Notifications on the session bus, with a default action
// that comes back through OnActivated. Without a bus or a notification
// service nothing happens; the window's status bar says it all the same.
class TNewOffersNotice : public QObject {
    Q_OBJECT

public:
    explicit TNewOffersNotice(QObject* parent = nullptr,
                              const QDBusConnection& bus = QDBusConnection::sessionBus());

    // Called with the Key of the notification whose default action the user took.
    std::function<void(const std::string& Key)> OnActivated;

    // Count new offers of the watched text; their first titles go in the body.
    void Show(int Count, const QString& WatchedText, const QStringList& FirstTitles,
              const std::string& Key);

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    void Notify(int count, const QString& watchedText, QStringList titles, const std::string& key,
                bool bodyMarkup);

    QDBusConnection FBus;
    std::map<uint, std::string> FShown;  // notifications out, by id, with their keys
};
