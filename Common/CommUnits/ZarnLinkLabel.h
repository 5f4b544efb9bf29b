#pragma once

#include <QColor>
#include <QPixmap>
#include <string>

#include "Common/CommUnits/ZarnAdDisplay.h"
#include "Common/CommUnits/ZarnClassBase.h"

// A clickable text label drawn over its parent: an optional small picture,
// then the caption, whose colour follows the mouse (OverColor while hovered,
// DownColor while pressed). A left click inside opens LinkUrl in the browser.
// It can size itself to its caption, and it shows text ads as an IAdDisplay.
// The properties are in the order a stored form design lists them.
class TZarnLinkLabel : public TZarnCustomCtrl, public IAdDisplay {
    Q_OBJECT
    Q_INTERFACES(IAdDisplay)
    Q_PROPERTY(Qt::Alignment Alignment READ Alignment WRITE setAlignment)
    Q_PROPERTY(QColor OverColor READ OverColor WRITE setOverColor)
    Q_PROPERTY(QPixmap Bitmap READ Bitmap WRITE setBitmap)
    Q_PROPERTY(int BmpLeft READ BmpLeft WRITE setBmpLeft)
    Q_PROPERTY(bool AutoBmpPos READ AutoBmpPos WRITE setAutoBmpPos)
    Q_PROPERTY(QColor DownColor READ DownColor WRITE setDownColor)
    Q_PROPERTY(TZarnUnderLineType UnderLineType READ UnderLineType WRITE setUnderLineType)
    Q_PROPERTY(bool AutoSize READ AutoSize WRITE setAutoSize)
    Q_PROPERTY(QString Caption READ Caption WRITE setCaption)
    Q_PROPERTY(QString LinkUrl READ LinkUrl WRITE setLinkUrl)

public:
    // Stored with the design; no drawing reads it (the underline is the font's).
    enum TZarnUnderLineType { ultAddUnderLine, ultRemoveUnderLine, ultDoNothing };
    Q_ENUM(TZarnUnderLineType)

    explicit TZarnLinkLabel(QWidget* parent = nullptr);

    // Which edge automatic sizing keeps: the right edge for Qt::AlignRight
    // (Qt::AlignLeft under right-to-left reading), else the left edge.
    Qt::Alignment Alignment() const { return FAlignment; }
    void setAlignment(Qt::Alignment Value);
    QColor OverColor() const { return FOverColor; }
    void setOverColor(const QColor& Value);
    // Drawn before the caption; every pixel of its bottom-left pixel's colour
    // is transparent.
    QPixmap Bitmap() const { return FBitmap; }
    void setBitmap(const QPixmap& Value);
    // The picture's left edge when AutoBmpPos is off.
    int BmpLeft() const { return FBmpLeft; }
    void setBmpLeft(int Value);
    // Centres picture and caption together instead of using BmpLeft.
    bool AutoBmpPos() const { return FAutoBmpPos; }
    void setAutoBmpPos(bool Value);
    QColor DownColor() const { return FDownColor; }
    void setDownColor(const QColor& Value);
    TZarnUnderLineType UnderLineType() const { return FUnderLineType; }
    void setUnderLineType(TZarnUnderLineType Value);
    // Sizes the label to its caption (and picture) on every change.
    bool AutoSize() const { return FAutoSize; }
    void setAutoSize(bool Value);
    // The address a left click opens; held as code page 936 text.
    QString LinkUrl() const;
    void setLinkUrl(const QString& Value);
    void setLinkUrl(const std::string& Value);

    // IAdDisplay: one ad position; Index is ignored.
    void ShowAd(int Index, const std::string& Text, const std::string& Link,
                const std::string& Hint) override;
    int GetAdCount() override { return 1; }

protected:
    // Enter's click: raises OnClick, never opens LinkUrl.
    virtual void KeyClick();

    void TextChanged() override;
    void paintEvent(QPaintEvent* Event) override;
    void changeEvent(QEvent* Event) override;
    void resizeEvent(QResizeEvent* Event) override;
    void showEvent(QShowEvent* Event) override;
    void enterEvent(QEnterEvent* Event) override;
    void leaveEvent(QEvent* Event) override;
    void keyPressEvent(QKeyEvent* Event) override;
    void keyReleaseEvent(QKeyEvent* Event) override;
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void RecalcBounds();
    QPoint GetBitmapPos();
    void DrawBitmap(QPainter& Canvas, int X, int Y);

    bool FAutoSize = false;
    std::string FLinkUrl;
    QColor FOverColor = Qt::black;
    QPixmap FBitmap;
    int FBmpLeft = 5;
    bool FAutoBmpPos = true;
    QColor FDownColor = Qt::black;
    TZarnUnderLineType FUnderLineType = ultAddUnderLine;
    Qt::Alignment FAlignment = Qt::AlignLeft;
    bool FPressed = false;    // the left button or Enter is down on the label
    bool FMouseOver = false;  // the mouse is over the label
};
