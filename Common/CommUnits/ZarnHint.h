#pragma once

#include <QObject>
#include <QPainterPath>
#include <QPointer>
#include <QString>
#include <QWidget>

class QApplication;

// The balloon a hint shows in: a rounded box with a pointer towards the point
// it belongs to, an icon, a bold heading and the hint text (shown as it is:
// "&" is an ampersand, line breaks break lines).
class TBalloonTip : public QWidget {
    Q_OBJECT

public:
    enum TIcon { NoIcon = 0, InfoIcon = 1 };

    TBalloonTip(QWidget* target, int icon, const QString& title, const QString& text);

    QWidget* Target() const { return FTarget; }
    QString Title() const;
    QString Text() const;

    // Places the pointer's tip at globalPoint, the box below it (above when
    // the screen has no room below).
    void PointAt(const QPoint& globalPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    QPainterPath Outline() const;
    void SetMargins();

    QPointer<QWidget> FTarget;
    bool FPointerUp = true;  // the pointer sits on the top edge
    int FPointerX = 20;      // where along that edge
    int FSleepTimer = 0;
};

// Replaces Qt's tooltip for the whole program: a widget's hint shows as a
// balloon, headed with the application's title and an information icon, when
// the mouse rests on the widget (after the style's tooltip delay), once each
// time the mouse enters it. Install it once, before the first window exists.
class THintWin : public QObject {
    Q_OBJECT

public:
    static void Install(QApplication& app);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit THintWin(QObject* parent) : QObject(parent) {}
    // Shows text as widget's hint, the balloon's pointer at globalPos. The
    // balloon belongs to the widget whose hint it shows: for a plain label
    // without a hint of its own, the parent Qt passed the request on to.
    void ActivateHint(QWidget* widget, const QPoint& globalPos, const QString& text);

    QPointer<QWidget> FShownFor;  // whose hint has shown while the mouse is on it
};

// Discards the current balloon, if any, and shows a new one on target.
void ShowBalloonHint(QWidget* target, int icon, const QString& title, const QString& text,
                     const QPoint& globalPos);

// The program's one current balloon (null when none is showing).
TBalloonTip* CurrentBalloonHint();
