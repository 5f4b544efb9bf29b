/*
 * Installs itself as an event filter on a widget, so the callback runs just before the widget
 * handles each paint event.
 */
#pragma once

#include <QEvent>
#include <QObject>
#include <QWidget>
#include <functional>

// Calls onPaint at each paint of the watched widget.
class TPaintWatch : public QObject {
public:
    TPaintWatch(QWidget* widget, std::function<void()> onPaint) : FOnPaint(std::move(onPaint)) {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) FOnPaint();
        // True would swallow the event and leave the widget unpainted.
        return false;
    }

private:
    std::function<void()> FOnPaint;
};
