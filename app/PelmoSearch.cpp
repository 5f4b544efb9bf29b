#include "PelmoApp.h"
#include "PelmoMain.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    return RunMainWindow(std::make_unique<TForm_Tickets>());
}
