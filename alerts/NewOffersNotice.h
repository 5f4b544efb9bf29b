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
    // Called with the Key of a notification that is gone: closed, expired, or
    // never shown (no service, or it refused it). Its action can come no more.
    std::function<void(const std::string& Key)> OnClosed;

    // Count new offers of the watched text; their first titles go in the body.
    void Show(int Count, const QString& WatchedText, const QStringList& FirstTitles,
              const std::string& Key);
    // A message of the program's own, without an action; Done, if given,
    // hears whether the service took it.
    void ShowMessage(const QString& Summary, const QString& Body, bool Urgent,
                     std::function<void(bool Delivered)> Done = {});

    // Urgent offers stay until dismissed and ask for the new-message sound.
    void SetUrgent(bool Urgent) { FUrgent = Urgent; }
    bool Urgent() const { return FUrgent; }

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    struct TNotification {
        QString Summary;
        QStringList Lines;  // of the body, each one line whatever it holds
        bool Urgent = false;
        bool WithAction = false;
        std::string Key;
        std::function<void(bool Delivered)> Done;
    };
    void Send(TNotification notification);
    void NotShown(const TNotification& notification);
    void Notify(TNotification notification, bool bodyMarkup);

    QDBusConnection FBus;
    bool FUrgent = false;
    std::map<uint, std::string> FShown;  // notifications out, by id, with their keys
};
