/*
 * Loads the charts library on first use and passes chart requests on to the factory function found
 * in it.
 */
#include "app/StatsCharts.h"

#include "app/StatsChart.h"
#include "platform/PluginLibrary.h"

namespace {

struct TLoaded {
    decltype(&PelmoMakeStatsChart) Make = nullptr;
    QString Error;
};

// Make stays null if either step fails.
TLoaded load() {
    TLoaded loaded;
    // Kept for the process's life: its charts may outlive any one dialog.
    if (void* library = PluginLibrary::Open("libpelmo_charts.so", loaded.Error))
        loaded.Make = reinterpret_cast<decltype(&PelmoMakeStatsChart)>(
            PluginLibrary::Find(library, "PelmoMakeStatsChart", loaded.Error));
    return loaded;
}

// The static runs load() once, so a failure is kept as well: later calls get the same error
// without another try.
const TLoaded& loaded() {
    static const TLoaded once = load();
    return once;
}

}  // namespace

TStatsChart* StatsCharts::Make(const QString& Title, const QStringList& Categories,
                               const QStringList& Spoken, QWidget* Parent) {
    return loaded().Make ? loaded().Make(Title, Categories, Spoken, Parent) : nullptr;
}

QString StatsCharts::Error() {
    return loaded().Error;
}
