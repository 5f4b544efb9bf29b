#include "PelmoMain.h"
#include "SearchWorkers.h"

#include <QApplication>

#include <cstdlib>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    int exitCode = 0;
    {
        TForm_Tickets Form_Tickets;
        Form_Tickets.show();
        exitCode = QApplication::exec();
    }
    // The closed window has stopped its workers; give them a moment to wind
    // down, but never hang on the way out.
    if (!SearchWorkers::WaitForAll(QDeadlineTimer(10000))) std::_Exit(exitCode);
    return exitCode;
}
