#include "NewOffersNotice.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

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

void TNewOffersNotice::Show(int Count, const QString& WatchedText, const QStringList& FirstTitles,
                            const std::string& Key) {
    if (!FBus.isConnected()) return;
    // Titles come from the listing site: where the service reads the body as
    // markup, they are escaped so that they show as written. Nothing waits for
    // the answers; a missing service just leaves them unanswered with an error.
    const QDBusMessage ask = QDBusMessage::createMethodCall(kService, kPath, kInterface,
                                                            QStringLiteral("GetCapabilities"));
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(ask), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, Count, WatchedText, FirstTitles, Key](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<QStringList> capabilities = *call;
                if (capabilities.isError()) return;
                Notify(Count, WatchedText, FirstTitles, Key,
                       capabilities.value().contains(QStringLiteral("body-markup")));
            });
}

namespace {

// A title from the site is one line of the body, whatever it holds: line
// breaks would add lines, and a NUL would cut the body and the titles after it.
QString oneLine(QString title) {
    for (QChar& ch : title)
        if (ch.category() == QChar::Other_Control || ch.category() == QChar::Separator_Line ||
            ch.category() == QChar::Separator_Paragraph)
            ch = QLatin1Char(' ');
    return title;
}

}  // namespace

void TNewOffersNotice::Notify(int count, const QString& watchedText, QStringList titles,
                              const std::string& key, bool bodyMarkup) {
    for (QString& title : titles) {
        title = oneLine(title);
        if (bodyMarkup) title = title.toHtmlEscaped();
    }
    QDBusMessage notify =
        QDBusMessage::createMethodCall(kService, kPath, kInterface, QStringLiteral("Notify"));
    const QVariantMap hints{{QStringLiteral("desktop-entry"), kAppId}};
    const QString summary = QStringLiteral("新增%1条转让信息: ").arg(count) + watchedText;
    // Notify(app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout)
    notify.setArguments({QStringLiteral("火车票转让信息查询"), uint(0), kAppId, summary,
                         titles.join(QLatin1Char('\n')),
                         QStringList{QStringLiteral("default"), QStringLiteral("查看")}, hints,
                         int(-1)});
    auto* watcher = new QDBusPendingCallWatcher(FBus.asyncCall(notify), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, key](QDBusPendingCallWatcher* call) {
                call->deleteLater();
                const QDBusPendingReply<uint> id = *call;
                if (!id.isError()) FShown[id.value()] = key;
            });
}

void TNewOffersNotice::ActionInvoked(uint id, const QString& action) {
    const auto shown = FShown.find(id);
    if (shown == FShown.end() || action != QStringLiteral("default")) return;
    const std::string key = shown->second;
    if (OnActivated) OnActivated(key);
}

void TNewOffersNotice::NotificationClosed(uint id, uint) {
    FShown.erase(id);
}
