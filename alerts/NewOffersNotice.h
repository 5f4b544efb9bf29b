#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <optional>
#include <string>

#ifndef Q_OS_WIN
#include <QDBusConnection>
#endif

// Tells the desktop that the watch found new offers: one notification through
// org.freedesktop.Notifications on the session bus, with a default action and
// a button of its own, which come back through OnActivated. Without a bus or a
// notification service nothing happens; the window's status bar says it all
// the same.
//
// On Windows the notifications are the tray icon's messages: one shows at a
// time, a new one takes the place of the last, and a click on it is the
// default action; they have no buttons.
class TNewOffersNotice : public QObject {
    Q_OBJECT

public:
    // The button beside the default action: "打开" (one offer's listing) or
    // "查看" (the watch); each comes back under its own action key.
    enum class TAction { Open, View };
    static inline const QString DefaultAction = QStringLiteral("default");
    static inline const QString OpenAction = QStringLiteral("open");
    static inline const QString ViewAction = QStringLiteral("view");

#ifdef Q_OS_WIN
    explicit TNewOffersNotice(QObject* parent = nullptr);

    // Shows a message by the tray icon; false when no icon shows. Set by the
    // window, which owns the icon; unset, nothing is shown.
    std::function<bool(const QString& Summary, const QString& Body, bool Urgent)> ShowInTray;
    // The user clicked the message shown last.
    void TrayMessageClicked();
#else
    explicit TNewOffersNotice(QObject* parent = nullptr,
                              const QDBusConnection& bus = QDBusConnection::sessionBus());
#endif

    // Called with the Key of the notification whose action the user took, and
    // the action's key (DefaultAction, OpenAction, ViewAction; what the
    // service sends, which may be another).
    std::function<void(const std::string& Key, const QString& Action)> OnActivated;
    // Called with the Key of a notification that is gone: closed, expired, or
    // never shown (no service, or it refused it). Its action can come no more.
    std::function<void(const std::string& Key)> OnClosed;

    // New offers: the summary, and the body's lines (each one line whatever it holds).
    void Show(const QString& Summary, const QStringList& Lines, TAction Action,
              const std::string& Key);
    // A message of the program's own, without an action; Done, if given,
    // hears whether the service took it.
    void ShowMessage(const QString& Summary, const QString& Body, bool Urgent,
                     std::function<void(bool Delivered)> Done = {});

    // Urgent offers stay until dismissed and ask for the new-message sound.
    void SetUrgent(bool Urgent) {
        FUrgent = Urgent;
    }
    bool Urgent() const {
        return FUrgent;
    }

#ifndef Q_OS_WIN
private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);
#endif

private:
    struct TNotification {
        QString Summary;
        QStringList Lines;  // of the body, each one line whatever it holds
        bool Urgent = false;
        std::optional<TAction> Action;  // none: a message without actions
        std::string Key;
        std::function<void(bool Delivered)> Done;
    };
    void Send(TNotification notification);
    void NotShown(const TNotification& notification);

    bool FUrgent = false;
#ifdef Q_OS_WIN
    std::string FShownKey;  // of the message by the tray icon; empty: none with a key
#else
    void Notify(TNotification notification, bool bodyMarkup);

    QDBusConnection FBus;
    std::map<uint, std::string> FShown;  // notifications out, by id, with their keys
#endif
};
