#include "Common/CommUnits/ZarnHint.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

constexpr int kPointerHeight = 12;
constexpr int kPointerWidth = 16;
constexpr int kRadius = 8;
constexpr int kPadding = 8;
constexpr int kSleepMs = 10000;  // as long as a platform tooltip stays

QPointer<TBalloonTip> HintTipWnd;

}  // namespace

TBalloonTip::TBalloonTip(QWidget* target, int icon, const QString& title, const QString& text)
    : QWidget(target, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus |
                          Qt::WindowTransparentForInput),
      FTarget(target) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("BalloonHint"));
    setPalette(QToolTip::palette());

    auto* heading = new QLabel(title, this);
    heading->setObjectName(QStringLiteral("BalloonTitle"));
    heading->setTextFormat(Qt::PlainText);
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);

    QString body = text;
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    auto* bodyLabel = new QLabel(body, this);
    bodyLabel->setObjectName(QStringLiteral("BalloonText"));
    bodyLabel->setTextFormat(Qt::PlainText);

    auto* headRow = new QHBoxLayout;
    headRow->setSpacing(6);
    if (icon == InfoIcon) {
        auto* iconLabel = new QLabel(this);
        iconLabel->setObjectName(QStringLiteral("BalloonIcon"));
        iconLabel->setPixmap(
            style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(16, 16));
        headRow->addWidget(iconLabel);
    }
    headRow->addWidget(heading, 1);

    auto* column = new QVBoxLayout(this);
    column->setSpacing(4);
    column->addLayout(headRow);
    column->addWidget(bodyLabel);
    SetMargins();

    // Hidden again the way a tooltip is: when the mouse leaves the widget or
    // clicks, a key is pressed, or after a while.
    if (target) target->installEventFilter(this);
    qApp->installEventFilter(this);
    FSleepTimer = startTimer(kSleepMs);
}

QString TBalloonTip::Title() const {
    return findChild<QLabel*>(QStringLiteral("BalloonTitle"))->text();
}

QString TBalloonTip::Text() const {
    return findChild<QLabel*>(QStringLiteral("BalloonText"))->text();
}

void TBalloonTip::SetMargins() {
    const int pointerUp = FPointerUp ? kPointerHeight : 0;
    const int pointerDown = FPointerUp ? 0 : kPointerHeight;
    layout()->setContentsMargins(kPadding + 2, kPadding + pointerUp, kPadding + 2,
                                 kPadding + pointerDown);
    adjustSize();
}

void TBalloonTip::PointAt(const QPoint& globalPoint) {
    const QScreen* screen = QGuiApplication::screenAt(globalPoint);
    const QRect area = screen ? screen->availableGeometry()
                              : QRect(globalPoint - QPoint(4000, 4000), QSize(8000, 8000));
    FPointerUp = true;
    SetMargins();
    if (globalPoint.y() + height() > area.bottom()) {
        FPointerUp = false;
        SetMargins();
    }
    int left = globalPoint.x() - 2 * kPointerWidth;
    left = std::clamp(left, area.left(), std::max(area.left(), area.right() - width()));
    FPointerX = std::clamp(globalPoint.x() - left, kPointerWidth + 1,
                           std::max(kPointerWidth + 1, width() - 2));
    const int top = FPointerUp ? globalPoint.y() : globalPoint.y() - height();
    move(left, top);
    setMask(QRegion(Outline().toFillPolygon().toPolygon()));
    update();
}

QPainterPath TBalloonTip::Outline() const {
    const QRectF box = QRectF(rect()).adjusted(0.5, FPointerUp ? kPointerHeight : 0.5, -0.5,
                                               FPointerUp ? -0.5 : -kPointerHeight);
    QPainterPath path;
    path.addRoundedRect(box, kRadius, kRadius);
    QPainterPath pointer;
    const qreal edge = FPointerUp ? box.top() + 1 : box.bottom() - 1;
    const qreal tip = FPointerUp ? 0.5 : height() - 0.5;
    pointer.moveTo(FPointerX - kPointerWidth, edge);
    pointer.lineTo(FPointerX, tip);
    pointer.lineTo(FPointerX, edge);
    pointer.closeSubpath();
    return path.united(pointer);
}

void TBalloonTip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    setMask(QRegion(Outline().toFillPolygon().toPolygon()));
}

void TBalloonTip::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(palette().color(QPalette::ToolTipText), 1));
    painter.setBrush(palette().color(QPalette::ToolTipBase));
    painter.drawPath(Outline());
}

bool TBalloonTip::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::Leave:
            if (watched == FTarget) close();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::KeyPress:
        case QEvent::Wheel:
        case QEvent::WindowDeactivate:
            close();
            break;
        default:
            break;
    }
    return false;
}

void TBalloonTip::timerEvent(QTimerEvent* event) {
    if (event->timerId() == FSleepTimer) close();
}

// The style's own tooltip delays stay: a balloon waits for the pointer to
// rest, so crossing the window shows none.
void THintWin::Install(QApplication& app) {
    app.installEventFilter(new THintWin(&app));
}

bool THintWin::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Leave) {
        // Leaving the control (not moving into a child of it) ends the visit.
        if (watched == FShownFor) FShownFor = nullptr;
        return false;
    }
    if (event->type() != QEvent::ToolTip || !watched->isWidgetType()) return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Qt offers the event to the widget under the mouse and then to its
    // parents: the first one with a hint takes it, Qt's own tooltip never.
    if (widget->toolTip().isEmpty()) return false;
    // Qt asks again after every pause of the pointer. The hint shows once a
    // visit: the balloon stays where it came up, and one hidden by a click, a
    // key or the time-out stays hidden until the pointer comes back.
    if (widget != FShownFor) {
        FShownFor = widget;
        ActivateHint(widget, static_cast<QHelpEvent*>(event)->globalPos(), widget->toolTip());
    }
    return true;
}

void THintWin::ActivateHint(QWidget* widget, const QPoint& globalPos, const QString& text) {
    ShowBalloonHint(widget, TBalloonTip::InfoIcon, QGuiApplication::applicationDisplayName(), text,
                    globalPos);
}

void ShowBalloonHint(QWidget* target, int icon, const QString& title, const QString& text,
                     const QPoint& globalPos) {
    // One balloon at a time: every activation replaces it, also on the same widget.
    delete HintTipWnd.data();
    HintTipWnd = new TBalloonTip(target, icon, title, text);
    HintTipWnd->PointAt(globalPos);
    HintTipWnd->show();
}

TBalloonTip* CurrentBalloonHint() {
    return HintTipWnd.data();
}
