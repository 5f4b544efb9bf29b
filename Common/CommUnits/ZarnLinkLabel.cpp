#include "Common/CommUnits/ZarnLinkLabel.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QPainter>
#include <QStyle>

#include "Common/CommUnits/ZarnWebUtils.h"
#include "platform/Cp936.h"

namespace {

// The caption as read aloud: accelerator marks dropped, "&&" read as '&'.
QString WithoutAccelMarks(const QString& caption) {
    QString out;
    out.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && ++i == caption.size()) break;
        out += caption[i];
    }
    return out;
}

// Screen readers meet the label as a link named by what it paints and
// described by its hint. The accessible name and description set on the
// widget stand in while it paints nothing or has no hint (an ad label before
// its list arrives, an ad without a hint).
class TLinkLabelAccessible : public QAccessibleWidget {
public:
    explicit TLinkLabelAccessible(TZarnLinkLabel* label)
        : QAccessibleWidget(label, QAccessible::Link) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            const QString caption =
                WithoutAccelMarks(static_cast<TZarnLinkLabel*>(widget())->Caption());
            return caption.isEmpty() ? widget()->accessibleName() : caption;
        }
        if (t == QAccessible::Description) {
            const QString hint = widget()->toolTip();
            return hint.isEmpty() ? widget()->accessibleDescription() : hint;
        }
        return QAccessibleWidget::text(t);
    }
};

QAccessibleInterface* LinkLabelAccessible(const QString& key, QObject* object) {
    auto* label = qobject_cast<TZarnLinkLabel*>(object);
    if (!label || key != QLatin1String(TZarnLinkLabel::staticMetaObject.className()))
        return nullptr;
    return new TLinkLabelAccessible(label);
}

// Stores value in field; false when it was there already.
template <typename T>
bool Changed(T& field, const T& value) {
    if (field == value) return false;
    field = value;
    return true;
}

bool IsEnterKey(const QKeyEvent* event) {
    return event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
}

}  // namespace

TZarnLinkLabel::TZarnLinkLabel(QWidget* parent) : TZarnCustomCtrl(parent) {
    static const bool accessibleInstalled = [] {
        QAccessible::installFactory(&LinkLabelAccessible);
        return true;
    }();
    Q_UNUSED(accessibleInstalled);
    setFocusPolicy(Qt::StrongFocus);  // a tab stop
}

void TZarnLinkLabel::setAlignment(Qt::Alignment Value) {
    if (Changed(FAlignment, Value)) Invalidate();
}

void TZarnLinkLabel::setOverColor(const QColor& Value) {
    if (Changed(FOverColor, Value)) Invalidate();
}

// Always taken, even the same picture again.
void TZarnLinkLabel::setBitmap(const QPixmap& Value) {
    FBitmap = Value;
    RecalcBounds();
}

void TZarnLinkLabel::setBmpLeft(int Value) {
    if (Changed(FBmpLeft, Value)) RecalcBounds();
}

void TZarnLinkLabel::setAutoBmpPos(bool Value) {
    if (Changed(FAutoBmpPos, Value)) RecalcBounds();
}

void TZarnLinkLabel::setDownColor(const QColor& Value) {
    if (Changed(FDownColor, Value)) Invalidate();
}

void TZarnLinkLabel::setUnderLineType(TZarnUnderLineType Value) {
    if (Changed(FUnderLineType, Value)) Invalidate();
}

// Switching it off leaves size and picture as they are.
void TZarnLinkLabel::setAutoSize(bool Value) {
    if (Changed(FAutoSize, Value) && FAutoSize) RecalcBounds();
}

QString TZarnLinkLabel::LinkUrl() const {
    return Cp936::ToUnicode(FLinkUrl);
}

void TZarnLinkLabel::setLinkUrl(const QString& Value) {
    setLinkUrl(Cp936::FromUnicode(Value));
}

void TZarnLinkLabel::setLinkUrl(const std::string& Value) {
    FLinkUrl = Value;
}

void TZarnLinkLabel::ShowAd(int /*Index*/, const std::string& Text, const std::string& Link,
                            const std::string& Hint) {
    FLinkUrl = Link;
    setToolTip(Cp936::ToUnicode(Hint));
    RecalcBounds();
    // Last, so the size follows the new caption.
    setCaption(Cp936::ToUnicode(Text));
}

void TZarnLinkLabel::KeyClick() {
    Click();
}

void TZarnLinkLabel::TextChanged() {
    RecalcBounds();
    TZarnCustomCtrl::TextChanged();
    QAccessibleEvent nameChanged(this, QAccessible::NameChanged);
    QAccessible::updateAccessibility(&nameChanged);
}

void TZarnLinkLabel::RecalcBounds() {
    if (FAutoSize) {
        // Line breaks count in the measured height, though the caption is
        // drawn on one line.
        QRect R(0, 0, width(), height());
        DrawCaption(R, DT_CALCRECT | DT_EXPANDTABS);
        int w = R.width() + 4;
        int h = R.height() + 2;
        int x = this->x();
        // A right-justified label grows to the left: its right edge stays.
        if (QStyle::visualAlignment(layoutDirection(), FAlignment) & Qt::AlignRight)
            x += width() - w;
        const QPoint P = GetBitmapPos();
        if (!FBitmap.isNull()) {
            w += FBitmap.width() + 4 + P.x();
            if (FBitmap.height() > h) h = FBitmap.height() + 2;
        }
        // The size constraints cap the result. The resize this causes runs
        // this again; with a centred picture the width then settles in a few
        // passes.
        setGeometry(x, y(), w, h);
    }
    Invalidate();
}

QPoint TZarnLinkLabel::GetBitmapPos() {
    const int textWidth =
        TextExtent(fontMetrics(), Caption(), DT_EXPANDTABS | DT_SINGLELINE | DT_VCENTER).width();
    QPoint P((width() - (FBitmap.width() + 4 + textWidth)) / 2, (height() - FBitmap.height()) / 2);
    if (!FAutoBmpPos) P.setX(FBmpLeft);
    return P;
}

void TZarnLinkLabel::DrawBitmap(QPainter& Canvas, int X, int Y) {
    if (FBitmap.isNull()) return;
    const QColor transparent = FBitmap.toImage().pixelColor(0, FBitmap.height() - 1);
    QPixmap shown = FBitmap;
    shown.setMask(FBitmap.createMaskFromColor(transparent, Qt::MaskInColor));
    Canvas.drawPixmap(X, Y, shown);
}

void TZarnLinkLabel::paintEvent(QPaintEvent* Event) {
    QPainter Canvas(this);
    Canvas.setClipRect(Event->rect());
    const QPoint P = GetBitmapPos();
    DrawBitmap(Canvas, P.x(), P.y());
    Canvas.setFont(font());
    QRect R = rect();
    R.setLeft(FBitmap.width() == 0 ? 2 : FBitmap.width() + P.x() + 4);
    QColor colour = palette().color(foregroundRole());
    if (FPressed) {
        colour = FDownColor;
    } else if (FMouseOver) {
        colour = FOverColor;
    }
    Canvas.setPen(colour);
    DrawCaption(R, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_EXPANDTABS, &Canvas);
    if (hasFocus()) DrawFocus(Canvas);
}

void TZarnLinkLabel::changeEvent(QEvent* Event) {
    TZarnCustomCtrl::changeEvent(Event);
    if (Event->type() == QEvent::FontChange) {
        RecalcBounds();
    } else if (Event->type() == QEvent::ToolTipChange) {
        QAccessibleEvent hintChanged(this, QAccessible::DescriptionChanged);
        QAccessible::updateAccessibility(&hintChanged);
    }
}

void TZarnLinkLabel::resizeEvent(QResizeEvent* Event) {
    TZarnCustomCtrl::resizeEvent(Event);
    RecalcBounds();
}

// Sizing while hidden takes one step per change; shown, the label settles at
// once (a resize made while visible sizes it again right away).
void TZarnLinkLabel::showEvent(QShowEvent* Event) {
    TZarnCustomCtrl::showEvent(Event);
    RecalcBounds();
}

void TZarnLinkLabel::enterEvent(QEnterEvent* /*Event*/) {
    FMouseOver = true;
    Invalidate();
}

void TZarnLinkLabel::leaveEvent(QEvent* /*Event*/) {
    FMouseOver = false;
    Invalidate();
}

// Enter is taken here (not passed to the parent); an auto-repeated Enter
// clicks again. Other keys take their usual way.
void TZarnLinkLabel::keyPressEvent(QKeyEvent* Event) {
    if (!IsEnterKey(Event)) {
        TZarnCustomCtrl::keyPressEvent(Event);
        return;
    }
    FPressed = true;
    KeyClick();
    Invalidate();
}

// A held key repeats as release and press pairs (X11, Wayland); only the real
// key-up ends the press, so the pressed colour does not flicker.
void TZarnLinkLabel::keyReleaseEvent(QKeyEvent* Event) {
    if (!IsEnterKey(Event)) {
        TZarnCustomCtrl::keyReleaseEvent(Event);
        return;
    }
    if (Event->isAutoRepeat()) return;
    FPressed = false;
    Invalidate();
}

void TZarnLinkLabel::mousePressEvent(QMouseEvent* Event) {
    TZarnCustomCtrl::mousePressEvent(Event);
    if ((focusPolicy() & Qt::TabFocus) != 0 && isEnabled()) setFocus(Qt::MouseFocusReason);
    if (Event->button() == Qt::LeftButton) FPressed = true;
    Invalidate();
}

void TZarnLinkLabel::mouseReleaseEvent(QMouseEvent* Event) {
    TZarnCustomCtrl::mouseReleaseEvent(Event);  // the click comes first
    if (FPressed && Event->button() == Qt::LeftButton &&
        rect().contains(Event->position().toPoint()) && !FLinkUrl.empty())
        NavigateUrl(FLinkUrl);
    FPressed = false;  // any button's release ends the press
    Invalidate();
}
