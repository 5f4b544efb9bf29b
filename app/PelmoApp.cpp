#include "PelmoApp.h"

#include "LeaveWhenSearchesEnd.h"
#include "PelmoMain.h"
#include "SiteAddresses.h"
#include "ZarnHint.h"

#include <QApplication>

int RunMainWindow(std::unique_ptr<TForm_Tickets> form) {
    form->show();
    const int exitCode = QApplication::exec();
    // Destroying the window aborts the fetch and drops the effects of every
    // worker still running; they then end at once.
    form.reset();
    return LeaveWhenSearchesEnd(exitCode);
}

int RunWindow(int& argc, char** argv, const TSiteAddresses& site) {
    QApplication app(argc, argv);
    THintWin::Install(app);
    return RunMainWindow(std::make_unique<TForm_Tickets>(site));
}
