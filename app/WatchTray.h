#pragma once

#include <QIcon>
#include <QObject>
#include <QString>

class QAction;
class QMenu;
class QSystemTrayIcon;
class TWatchList;

// The tray icon, shown while any watch is on and the desktop has a tray:
// its tooltip and icon tell how many new offers have not been looked at, its
// menu shows the window, pauses or resumes the watch list's rounds, opens
// the settings and quits. A click on it asks for the window.
class TWatchTray : public QObject {
    Q_OBJECT

public:
    explicit TWatchTray(TWatchList* Watches, QObject* parent = nullptr);
    ~TWatchTray() override;

    // Whether the icon shows: the window may then close into it.
    bool IsShown() const;
    // New offers not yet looked at, over every watch.
    int UnseenCount() const;
    QString ToolTip() const;
    QSystemTrayIcon* Icon() const { return FIcon; }

    QAction* Action_ShowWindow = nullptr;
    QAction* Action_Pause = nullptr;
    QAction* Action_Settings = nullptr;
    QAction* Action_Quit = nullptr;

signals:
    void ShowWindowAsked();
    void SettingsAsked();
    void QuitAsked();
    // The user clicked the message the icon showed last.
    void MessageClicked();

private:
    void Update();
    QIcon CountedIcon(int count) const;

    TWatchList* const FWatches;
    QMenu* FMenu = nullptr;
    QSystemTrayIcon* FIcon = nullptr;
    int FIconCount = -1;  // the count the icon was last drawn with
};
