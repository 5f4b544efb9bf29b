#pragma once

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSet>
#include <QWidget>
#include <QtTest>

// A parent window of one known colour for see-through controls. Its font is
// drawn without anti-aliasing, so every text pixel has exactly the pen's colour.
class TBackdrop : public QWidget {
public:
    static inline const QColor Colour{240, 220, 160};

    TBackdrop() {
        setAutoFillBackground(true);
        QPalette colours = palette();
        colours.setColor(QPalette::Window, Colour);
        setPalette(colours);
        QFont text = font();
        text.setPixelSize(16);
        text.setStyleStrategy(QFont::NoAntialias);
        setFont(text);
        resize(320, 120);
    }

    // Shown and active, so shortcuts and mouse events reach the children.
    [[nodiscard]] bool ShowActive() {
        show();
        activateWindow();
        return QTest::qWaitForWindowActive(this);
    }

    // The window drawn afresh: its own background with its children over it.
    QImage Pixels() { return grab().toImage().convertToFormat(QImage::Format_RGB32); }

    // What the screen shows of the window, as its repaints left it.
    QImage OnScreen() {
        return QGuiApplication::primaryScreen()->grabWindow(winId()).toImage().convertToFormat(
            QImage::Format_RGB32);
    }
};

// How many pixels of area have exactly colour.
inline int CountPixels(const QImage& image, const QRect& area, const QColor& colour) {
    const QRgb wanted = colour.rgb();
    int count = 0;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) count += image.pixel(x, y) == wanted;
    return count;
}

// The pixels of area that have exactly colour.
inline QSet<QPoint> PixelsOf(const QImage& image, const QRect& area, const QColor& colour) {
    const QRgb wanted = colour.rgb();
    QSet<QPoint> found;
    const QRect inside = area & image.rect();
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (image.pixel(x, y) == wanted) found.insert(QPoint(x, y));
    return found;
}
