#include "app/PelmoApp.h"

#include <QApplication>
#include <QLineEdit>
#include <QPointer>

#include "Common/CommUnits/ZarnHint.h"
#include "app/PelmoMain.h"
#include "app/SingleInstance.h"
#include "cli/LeaveWhenSearchesEnd.h"
#include "cli/SiteAddresses.h"
#include "watch/OfferStore.h"
#include "watch/PelmoConfig.h"

int RunMainWindow(std::unique_ptr<TForm_Tickets> form, bool hidden) {
    form->ShowAtStart(hidden);
    const int exitCode = QApplication::exec();
    // Destroying the window aborts the fetch and drops the effects of every
    // worker still running; they then end at once.
    form.reset();
    return LeaveWhenSearchesEnd(exitCode);
}

int RunWindow(int& argc, char** argv, const TSiteAddresses& site, const QString& text,
              bool hidden) {
    QApplication app(argc, argv);
    TSingleInstance instance;
    if (instance.HandedToRunning(text)) return 0;
    THintWin::Install(app);
    // The store outlives the window: it finishes the window's last writes.
    TOfferStore store;
    TPelmoConfig config;
    auto form = std::make_unique<TForm_Tickets>(site);
    form->Remember(config, &store);
    instance.Activated = [shown = QPointer<TForm_Tickets>(form.get())](const QString& handed) {
        if (shown) shown->Activate(handed);
    };
    // The text of the command line is searched as if typed; whether the
    // window shows at start is ShowAtStart's to say (--hidden).
    if (!text.isEmpty()) {
        form->Edit_Cc->setText(text);
        form->Btn_RefreshClick();
    }
    return RunMainWindow(std::move(form), hidden);
}
