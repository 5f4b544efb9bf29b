#include "app/SingleInstance.h"

#include <QDBusConnection>
#include <QDBusMessage>

namespace {
// The running program answers at once; one that hangs is not waited on for long.
constexpr int kAnswerMs = 10000;
}  // namespace

const QString TSingleInstance::ServiceName = QStringLiteral("com.fernlow.PelmoSearch");
const QString TSingleInstance::ObjectPath = QStringLiteral("/com/fernlow/PelmoSearch");

bool TSingleInstance::HandedToRunning(const QString& Text) {
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    // The object is there before the name is, so a start that sees the name
    // finds the object behind it.
    bus.registerObject(ObjectPath, this, QDBusConnection::ExportScriptableSlots);
    if (bus.registerService(ServiceName)) return false;
    bus.unregisterObject(ObjectPath);
    QDBusMessage call = QDBusMessage::createMethodCall(ServiceName, ObjectPath, ServiceName,
                                                       QStringLiteral("Activate"));
    call << Text;
    // The owner gone or hanging since: this start runs after all.
    return bus.call(call, QDBus::Block, kAnswerMs).type() == QDBusMessage::ReplyMessage;
}

void TSingleInstance::Activate(const QString& Text) {
    if (Activated) Activated(Text);
}
