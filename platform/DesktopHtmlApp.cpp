#include "platform/DesktopHtmlApp.h"

// No Qt header here: GIO's headers use names that Qt defines as macros.
#include <dlfcn.h>
#include <gio/gio.h>

#include <memory>

namespace {

// GIO is loaded when a page is first opened, not with the program: it and
// the libraries it pulls in would otherwise be loaded at every start, before
// the window shows, for a double-click that may never come. Its types come
// from its headers; its functions from the library, once, kept for the
// process's life.
struct TGio {
    decltype(&g_app_info_get_default_for_type) DefaultForType = nullptr;
    decltype(&g_app_info_launch_uris) LaunchUris = nullptr;
    decltype(&g_object_unref) ObjectUnref = nullptr;
    decltype(&g_error_free) ErrorFree = nullptr;

    bool Loaded() const { return DefaultForType && LaunchUris && ObjectUnref && ErrorFree; }
};

template <typename TFunction>
void find(void* library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(dlsym(library, name));
}

const TGio& gio() {
    static const TGio loaded = [] {
        TGio functions;
        void* library = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        if (library == nullptr) return functions;
        // The library's own dependencies (GObject, GLib) answer through it.
        find(library, "g_app_info_get_default_for_type", functions.DefaultForType);
        find(library, "g_app_info_launch_uris", functions.LaunchUris);
        find(library, "g_object_unref", functions.ObjectUnref);
        find(library, "g_error_free", functions.ErrorFree);
        return functions;
    }();
    return loaded;
}

struct TObjectUnref {
    void operator()(gpointer object) const { gio().ObjectUnref(object); }
};
using TAppInfo = std::unique_ptr<GAppInfo, TObjectUnref>;

TAppInfo defaultFor(const char* contentType) {
    return TAppInfo(gio().DefaultForType(contentType, FALSE));
}

}  // namespace

void DesktopHtmlApp::Launch(const std::string& uri) {
    if (!gio().Loaded()) return;
    TAppInfo app = defaultFor("text/html");
    if (!app) app = defaultFor("x-scheme-handler/http");
    if (!app) return;
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    gio().LaunchUris(app.get(), &uris, nullptr, &error);
    if (error != nullptr) gio().ErrorFree(error);
}
