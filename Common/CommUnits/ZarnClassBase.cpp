#include "Common/CommUnits/ZarnClassBase.h"

#include <QKeySequence>
#include <QMouseEvent>
#include <QPainter>
#include <QShortcutEvent>

TZarnCustomCtrl::TZarnCustomCtrl(QWidget* parent) : QWidget(parent) {
    // Nothing fills the control: the parent's pixels stay wherever it does not paint.
    setAttribute(Qt::WA_NoSystemBackground);
    setAutoFillBackground(false);
}

void TZarnCustomCtrl::setCaption(const QString& Value) {
    if (Value == FCaption) return;
    FCaption = Value;
    GrabAccelerator();
    TextChanged();
}

void TZarnCustomCtrl::Invalidate() {
    if (!parentWidget() || isWindow()) return;
    // The control has no background, so its own update repaints the area from
    // the window down: the parent and any sibling beneath, then the control.
    // (Updating only the parent's rectangle would leave an opaque sibling
    // beneath unpainted, and old text would show through.)
    update();
    for (QObject* child : children()) {
        if (auto* ctrl = qobject_cast<TZarnCustomCtrl*>(child)) {
            ctrl->Invalidate();
        } else if (child->isWidgetType()) {
            static_cast<QWidget*>(child)->update();
        }
    }
}

QSize TZarnCustomCtrl::TextExtent(const QFontMetrics& Metrics, const QString& Text, int Flags) {
    return Metrics.size((Flags & ~DT_CALCRECT) | Qt::TextShowMnemonic, Text);
}

void TZarnCustomCtrl::DrawCaption(QRect& R, int Flags, QPainter* Canvas) {
    QString text = FCaption;
    if (Flags & DT_CALCRECT) {
        // A lone accelerator mark still measures a width.
        if (text == QStringLiteral("&")) text += QLatin1Char(' ');
        const QFontMetrics metrics = Canvas ? Canvas->fontMetrics() : fontMetrics();
        R = QRect(R.topLeft(), TextExtent(metrics, text, Flags));
        return;
    }
    if (!Canvas) return;
    const int drawFlags = Flags | Qt::TextShowMnemonic;
    if (isEnabled()) {
        Canvas->drawText(R, drawFlags, text);
        return;
    }
    // Embossed, whatever colour the caller chose: a light copy one pixel down
    // and right, the dark text on top.
    Canvas->setPen(palette().color(QPalette::Light));
    Canvas->drawText(R.translated(1, 1), drawFlags, text);
    Canvas->setPen(palette().color(QPalette::Dark));
    Canvas->drawText(R, drawFlags, text);
}

void TZarnCustomCtrl::DrawFocus(QPainter& Canvas) {
    const QRect clip = Canvas.hasClipping() ? Canvas.clipBoundingRect().toAlignedRect() : rect();
    // drawRect strokes one pixel beyond the rectangle's right and bottom, so
    // this frame's last column and row lie 2 pixels inside the clip.
    const QRect frame = clip.adjusted(2, 2, -3, -3);
    if (frame.width() < 0 || frame.height() < 0) return;
    QPen dots(Qt::black, 0);
    dots.setDashPattern({1.0, 1.0});
    Canvas.save();
    Canvas.setRenderHint(QPainter::Antialiasing, false);
    Canvas.setPen(dots);
    Canvas.setBrush(Qt::NoBrush);
    Canvas.drawRect(frame);
    Canvas.restore();
}

void TZarnCustomCtrl::TextChanged() {
    Invalidate();
}

void TZarnCustomCtrl::Click() {
    if (OnClick) OnClick(this);
}

void TZarnCustomCtrl::GrabAccelerator() {
    if (FAccelId != 0) releaseShortcut(FAccelId);
    FAccelId = 0;
    const QKeySequence accel = QKeySequence::mnemonic(FCaption);
    if (!accel.isEmpty()) FAccelId = grabShortcut(accel);
}

bool TZarnCustomCtrl::event(QEvent* Event) {
    if (Event->type() == QEvent::Shortcut && FAccelId != 0 &&
        static_cast<QShortcutEvent*>(Event)->shortcutId() == FAccelId) {
        Click();
        return true;
    }
    return QWidget::event(Event);
}

void TZarnCustomCtrl::changeEvent(QEvent* Event) {
    QWidget::changeEvent(Event);
    if (Event->type() == QEvent::EnabledChange || Event->type() == QEvent::FontChange) Invalidate();
}

void TZarnCustomCtrl::focusInEvent(QFocusEvent* Event) {
    QWidget::focusInEvent(Event);
    Invalidate();
}

void TZarnCustomCtrl::focusOutEvent(QFocusEvent* Event) {
    QWidget::focusOutEvent(Event);
    Invalidate();
}

void TZarnCustomCtrl::moveEvent(QMoveEvent* Event) {
    QWidget::moveEvent(Event);
    Invalidate();
}

// Mouse presses stay with the control (not passed to the parent); a left
// press and release inside is a click.
void TZarnCustomCtrl::mousePressEvent(QMouseEvent* Event) {
    if (Event->button() == Qt::LeftButton) FClickArmed = true;
}

void TZarnCustomCtrl::mouseReleaseEvent(QMouseEvent* Event) {
    if (Event->button() != Qt::LeftButton || !FClickArmed) return;
    FClickArmed = false;
    if (rect().contains(Event->position().toPoint())) Click();
}
