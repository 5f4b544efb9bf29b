#include "alerts/NewOffersNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

#include "alerts/NoticeTexts.h"

namespace {

const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
const QString kInterface = QStringLiteral("org.freedesktop.Notifications");
// The icon the program installs in the hicolor theme, and its desktop entry.
const QString kAppId = QStringLiteral("com.fernlow.PelmoSearch");

}  // namespace

TNewOffersNotice::TNewOffersNotice(QObject* parent, const QDBusConnection& bus)
    : QObject(parent), FBus(bus) {
    if (!FBus.isConnected()) return;
    FBus.connect(kService, kPath, kInterface, QStringLiteral("ActionInvoked"), this,
                 SLOT(ActionInvoked(uint, QString)));
    FBus.connect(kService, kPath, kInterface, QStringLiteral("NotificationClosed"), this,
                 SLOT(NotificationClosed(uint, uint)));
}

void TNewOffersNotice::Send(TNotification notification) {
    if (!FBus.isConnected()) {
        NotShown(notification);
        return;
    }
    // Titles come from the listing site: where the service reads the body as
    // markup, they are escaped so that they show as written. Nothing waits for
    // the answers; a missing service just leaves them unanswered with an error.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, notification = std::move(notification)](QDBusPendingCallWatcher* call) mutable {
                call->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *call;
                if (capabilities.isError()) {
                    NotShown(notification);
                    return;
                }
                Notify(std::move(notification),
                       capabilities.value().contains(QStringLiteral("body-markup")));
            });
}

void TNewOffersNotice::Notify(TNotification notification, bool bodyMarkup) {
    for (QString& line : notification.Lines) {
        line = OneLine(line);
        if (bodyMarkup) line = line.toHtmlEscaped();
    }
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    QVariantMap hints{{QStringLiteral("desktop-entry"), kAppId}};
    // Urgent: critical, which the desktop keeps until dismissed, with no
    // expiry of its own, and the sound of a message that just came in.
    if (notification.Urgent) {
        hints.insert(QStringLiteral("urgency"), QVariant::fromValue(uchar(2)));
        hints.insert(QStringLiteral("sound-name"), QStringLiteral("message-new-instant"));
    }
    // Pairs of key and label. The default action is taken by a click on the
    // notification, which many services show no button for: the second pair is the button.
    QStringList actions;
    if (notification.Action == TAction::Open)
        actions = {DefaultAction, QStringLiteral("查看"), OpenAction, QStringLiteral("打开")};
    else if (notification.Action == TAction::View)
        actions = {DefaultAction, QStringLiteral("查看"), ViewAction, QStringLiteral("查看")};
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    notify.setArguments({QStringLiteral("火车票转让信息查询"), uint(0), kAppId,
                         notification.Summary, notification.Lines.join(QLatin1Char('\n')), actions,
                         hints, int(notification.Urgent ? 0 : -1)});
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key = notification.Key,
             done = std::move(notification.Done)](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> id = *call;
                if (!key.empty()) {
                    if (!id.isError())
                        FShown[id.value()] = key;
                    else if (OnClosed)
                        OnClosed(key);
                }
                if (done) done(!id.isError());
            });
}

void TNewOffersNotice::ActionInvoked(uint id, const QString& action) {
    const auto shown = FShown.find(id);
    if (shown == FShown.end()) return;
    const std::string key = shown->second;
    if (OnActivated) OnActivated(key, action);
}

void TNewOffersNotice::NotificationClosed(uint id, uint) {
    const auto shown = FShown.find(id);
    if (shown == FShown.end()) return;  // another program's, or not ours any more
    const std::string key = shown->second;
    FShown.erase(shown);
    if (OnClosed) OnClosed(key);
}
