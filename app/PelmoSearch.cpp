#include "PelmoApp.h"
#include "PelmoMain.h"
#include "ZarnHint.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    THintWin::Install(app);
    return RunMainWindow(std::make_unique<TForm_Tickets>());
}
