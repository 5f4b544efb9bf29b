/*
 * Wraps the dynamic loader: the handle Open returns is what Find searches, and both write Error
 * only on failure.
 */
#include "platform/PluginLibrary.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QDir>

void* PluginLibrary::Open(const char* FileName, QString& Error) {
    // RTLD_NOLOAD loads nothing, so null here only means the library is not yet resident.
    void* library = dlopen(FileName, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        const QDir folder(QDir(QCoreApplication::applicationDirPath())
                              .filePath(QStringLiteral(PELMO_PLUGIN_DIR)));
        library = dlopen(folder.filePath(QLatin1String(FileName)).toLocal8Bit().constData(),
                         RTLD_NOW | RTLD_LOCAL);
    }
    if (library == nullptr) Error = QString::fromLocal8Bit(dlerror());
    return library;
}

void* PluginLibrary::Find(void* Library, const char* Name, QString& Error) {
    void* address = dlsym(Library, Name);
    // Reading dlerror clears it, so the message is taken once, straight after the failure.
    if (address == nullptr) Error = QString::fromLocal8Bit(dlerror());
    return address;
}
