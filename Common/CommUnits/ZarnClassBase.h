#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class QPainter;

// Base of the maker's light controls. A control built on it has no background
// of its own: the parent shows through, and every repaint request repaints the
// parent's area under the control. It paints nothing by itself; a descendant
// draws in paintEvent with DrawCaption and DrawFocus.
class TZarnCustomCtrl : public QWidget {
    Q_OBJECT

public:
    // Caption layout flags for DrawCaption, named after the system's
    // text-drawing flags. DT_LEFT stays left in either reading direction.
    static constexpr int DT_LEFT = int(Qt::AlignLeft) | int(Qt::AlignAbsolute);
    static constexpr int DT_VCENTER = int(Qt::AlignVCenter);
    static constexpr int DT_SINGLELINE = int(Qt::TextSingleLine);
    static constexpr int DT_EXPANDTABS = int(Qt::TextExpandTabs);
    // Measure only: no Qt alignment or text flag uses this bit.
    static constexpr int DT_CALCRECT = 0x20000000;

    explicit TZarnCustomCtrl(QWidget* parent = nullptr);

    // The caption; an '&' marks the next letter as the accelerator ("&&" is
    // a plain '&').
    QString Caption() const { return FCaption; }
    void setCaption(const QString& Value);

    // Repaints the parent's area under the control (and so the control over
    // it), then each child control. Without a parent nothing happens.
    virtual void Invalidate();

    // Raised by a left click, Enter on some descendants, and the accelerator.
    std::function<void(QObject* Sender)> OnClick;

protected:
    // Draws the caption into R on Canvas with the painter's font and pen
    // colour, or, with DT_CALCRECT, draws nothing and returns the text's
    // rectangle in R (top-left kept), measured in Canvas's font or, without a
    // Canvas, the control's. A disabled control is drawn embossed.
    virtual void DrawCaption(QRect& R, int Flags, QPainter* Canvas = nullptr);
    // A dotted frame 2 pixels inside Canvas's clip rectangle (the whole
    // control when the painter has no clip).
    virtual void DrawFocus(QPainter& Canvas);

    // The caption's text extent under Flags, the accelerator mark not counted.
    static QSize TextExtent(const QFontMetrics& Metrics, const QString& Text, int Flags);

    // Runs after the caption changed.
    virtual void TextChanged();
    // The control's click: raises OnClick.
    virtual void Click();

    bool event(QEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void focusInEvent(QFocusEvent* Event) override;
    void focusOutEvent(QFocusEvent* Event) override;
    void moveEvent(QMoveEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void GrabAccelerator();

    QString FCaption;
    int FAccelId = 0;          // shortcut id of Alt + the accelerator letter, 0 for none
    bool FClickArmed = false;  // a left press on the control awaits its release
};
