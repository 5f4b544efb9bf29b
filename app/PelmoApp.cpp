#include "PelmoApp.h"

#include "LeaveWhenSearchesEnd.h"
#include "OfferStore.h"
#include "PelmoConfig.h"
#include "PelmoMain.h"
#include "SiteAddresses.h"
#include "ZarnHint.h"

#include <QApplication>

int RunMainWindow(std::unique_ptr<TForm_Tickets> form, bool hidden) {
    form->ShowAtStart(hidden);
    const int exitCode = QApplication::exec();
    // Destroying the window aborts the fetch and drops the effects of every
    // worker still running; they then end at once.
    form.reset();
    return LeaveWhenSearchesEnd(exitCode);
}

int RunWindow(int& argc, char** argv, const TSiteAddresses& site, bool hidden) {
    QApplication app(argc, argv);
    THintWin::Install(app);
    // The store outlives the window: it finishes the window's last writes.
    TOfferStore store;
    TPelmoConfig config;
    auto form = std::make_unique<TForm_Tickets>(site);
    form->Remember(config.Settings(), &store);
    return RunMainWindow(std::move(form), hidden);
}
