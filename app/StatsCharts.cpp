#include "app/StatsCharts.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>

#include "app/StatsChart.h"

namespace {

constexpr char kLibrary[] = "libpelmo_charts.so";

struct TLoaded {
    decltype(&PelmoMakeStatsChart) Make = nullptr;
    QString Error;
};

TLoaded load() {
    TLoaded loaded;
    // Already there where a program links it; else where it is installed,
    // relative to the program's folder (the build tree is laid out alike).
    void* library = dlopen(kLibrary, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        const QDir folder(QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral(PELMO_CHARTS_DIR)));
        library = dlopen(folder.filePath(QLatin1String(kLibrary)).toLocal8Bit().constData(),
                         RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) {
        loaded.Error = QString::fromLocal8Bit(dlerror());
        return loaded;
    }
    // Kept for the process's life: its charts may outlive any one dialog.
    loaded.Make =
        reinterpret_cast<decltype(&PelmoMakeStatsChart)>(dlsym(library, "PelmoMakeStatsChart"));
    if (loaded.Make == nullptr) loaded.Error = QString::fromLocal8Bit(dlerror());
    return loaded;
}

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
