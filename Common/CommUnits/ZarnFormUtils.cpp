/*
 * A main window base that takes Qt's menu font on request.
 */
#include "Common/CommUnits/ZarnFormUtils.h"

#include <QApplication>
#include <QMenu>

TZarnForm::TZarnForm(QWidget* parent) : QMainWindow(parent) {}

void TZarnForm::ApplySystemMenuFont() {
    setFont(QApplication::font("QMenu"));
}
