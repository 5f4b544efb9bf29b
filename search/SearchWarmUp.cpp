// The code page tables, built before the first search needs them.
#include "search/SearchWarmUp.h"

#include <QThreadPool>
#include <mutex>

#include "platform/Cp936.h"
#include "platform/FreedMemory.h"

void PrepareSearches() {
    PrepareMemoryReturn();
    // Once per process, on Qt's shared pool, which the application waits for
    // on its way out.
    static std::once_flag started;
    std::call_once(started, [] {
        QThreadPool::globalInstance()->start([] {
            Cp936::UnitForms();
            Cp936::ToUnicode("\x81\x40");
        });
    });
}
