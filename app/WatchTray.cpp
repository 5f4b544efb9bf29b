/*
 * Keeps a tray icon, its tooltip and its menu in step with the watch list. Signals from the list
 * and from the watches added to it all end in Update, which works everything out afresh from the
 * list instead of tracking single changes. Update also decides whether closing the last window
 * ends the program. The menu's actions are passed on as signals, except pausing, which acts on the
 * list directly.
 */
#include "app/WatchTray.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPainter>
#include <QSystemTrayIcon>

#include "watch/TicketSearch.h"
#include "watch/WatchList.h"

namespace {

const QString kAppId = QStringLiteral("com.fernlow.PelmoSearch");

}  // namespace

TWatchTray::TWatchTray(TWatchList* Watches, QObject* parent) : QObject(parent), FWatches(Watches) {
    // Made without a parent, since a QMenu takes only a widget as one; the destructor deletes it.
    FMenu = new QMenu;
    Action_ShowWindow = FMenu->addAction(QStringLiteral("显示窗口"));
    Action_Pause = FMenu->addAction(QStringLiteral("暂停自动刷新"));
    Action_Settings = FMenu->addAction(QStringLiteral("设置..."));
    FMenu->addSeparator();
    Action_Quit = FMenu->addAction(QStringLiteral("退出"));
    connect(Action_ShowWindow, &QAction::triggered, this, &TWatchTray::ShowWindowAsked);
    connect(Action_Settings, &QAction::triggered, this, &TWatchTray::SettingsAsked);
    connect(Action_Quit, &QAction::triggered, this, &TWatchTray::QuitAsked);
    // The action's text isn't touched here: it follows when PausedChanged runs Update.
    connect(Action_Pause, &QAction::triggered, this,
            [this] { FWatches->SetPaused(!FWatches->IsPaused()); });

    connect(FWatches, &TWatchList::WatchAdded, this, [this](TTicketSearch* watch) {
        connect(watch, &TTicketSearch::EntryChanged, this, &TWatchTray::Update);
        Update();
    });
    connect(FWatches, &TWatchList::WatchRemoved, this, [this](TTicketSearch* watch) {
        // Drops every connection from this watch to the tray, so a removed watch can't cause
        // further updates.
        disconnect(watch, nullptr, this, nullptr);
        Update();
    });
    connect(FWatches, &TWatchList::PausedChanged, this, &TWatchTray::Update);
    Update();
}

TWatchTray::~TWatchTray() {
    // The icon goes before the menu it was given, as setContextMenu takes no ownership.
    delete FIcon;
    delete FMenu;
}

bool TWatchTray::IsShown() const {
    return FIcon && FIcon->isVisible();
}

int TWatchTray::UnseenCount() const {
    int count = 0;
    for (int i = 0; i < FWatches->Count(); ++i) count += FWatches->At(i)->UnseenCount();
    return count;
}

QString TWatchTray::ToolTip() const {
    QString tip = QStringLiteral("火车票转让信息查询: 关注%1个查询").arg(FWatches->Count());
    const int unseen = UnseenCount();
    tip += unseen > 0 ? QStringLiteral(", %1条新信息未查看").arg(unseen)
                      : QStringLiteral(", 无未查看的新信息");
    if (FWatches->IsPaused()) tip += QStringLiteral(" (已暂停自动刷新)");
    return tip;
}

void TWatchTray::Update() {
    Action_Pause->setText(FWatches->IsPaused() ? QStringLiteral("继续自动刷新")
                                               : QStringLiteral("暂停自动刷新"));
    // Only while watching, and only where the desktop has a tray: without
    // one the window closes as it always has.
    const bool wanted = FWatches->Count() > 0 && QSystemTrayIcon::isSystemTrayAvailable();
    // The icon is hidden, not deleted, so a later watch shows the same one again with its
    // connections intact.
    if (!wanted) {
        if (FIcon) FIcon->hide();
        QApplication::setQuitOnLastWindowClosed(true);
        return;
    }
    if (!FIcon) {
        FIcon = new QSystemTrayIcon;
        FIcon->setContextMenu(FMenu);
        connect(FIcon, &QSystemTrayIcon::messageClicked, this, &TWatchTray::MessageClicked);
        connect(
            FIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) {
                // Other reasons, such as the right click that opens the menu, must not bring up
                // the window.
                if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
                    emit ShowWindowAsked();
            });
    }
    const int unseen = UnseenCount();
    // Redrawn only when the number changes; FIconCount starts at -1, so the first pass draws an
    // icon even for 0 unseen.
    if (unseen != FIconCount) {
        FIcon->setIcon(CountedIcon(unseen));
        FIconCount = unseen;
    }
    FIcon->setToolTip(ToolTip());
    FIcon->show();
    // The window hidden in the tray is no reason to end; the tray's 退出 is.
    QApplication::setQuitOnLastWindowClosed(false);
}

QIcon TWatchTray::CountedIcon(int count) const {
    // The program's icon, with the count on a red badge in its corner.
    constexpr int size = 64;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QIcon themed = QIcon::fromTheme(kAppId);
    if (!themed.isNull()) {
        themed.paint(&painter, pixmap.rect());
    } else {
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x1e, 0x6f, 0xc8));
        painter.drawRoundedRect(QRectF(4, 4, size - 8, size - 8), 10, 10);
        QFont face = painter.font();
        face.setPixelSize(38);
        painter.setFont(face);
        painter.setPen(Qt::white);
        painter.drawText(pixmap.rect(), Qt::AlignCenter, QStringLiteral("票"));
    }
    if (count > 0) {
        // 99 stays "99" in 22 pixel type; 100 becomes "99+", whose three characters need the 15
        // pixel size to fit the 36 pixel badge.
        const QString text = count > 99 ? QStringLiteral("99+") : QString::number(count);
        const QRectF badge(size - 36, 0, 36, 30);
        // The fallback drawing leaves a white pen behind, which would outline the badge.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xd9, 0x30, 0x25));
        painter.drawRoundedRect(badge, 15, 15);
        QFont face = painter.font();
        face.setPixelSize(text.size() > 2 ? 15 : 22);
        face.setBold(true);
        painter.setFont(face);
        painter.setPen(Qt::white);
        painter.drawText(badge, Qt::AlignCenter, text);
    }
    // Painting has to end before the pixmap is handed to the icon.
    painter.end();
    return QIcon(pixmap);
}
