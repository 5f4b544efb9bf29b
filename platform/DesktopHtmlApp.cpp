#include "platform/DesktopHtmlApp.h"

// No Qt header here: GIO's headers use names that Qt defines as macros.
#include <gio/gio.h>

#include <memory>

namespace {

struct TObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
using TAppInfo = std::unique_ptr<GAppInfo, TObjectUnref>;

TAppInfo defaultFor(const char* contentType) {
    return TAppInfo(g_app_info_get_default_for_type(contentType, FALSE));
}

}  // namespace

void DesktopHtmlApp::Launch(const std::string& uri) {
    TAppInfo app = defaultFor("text/html");
    if (!app) app = defaultFor("x-scheme-handler/http");
    if (!app) return;
    GList uris{const_cast<char*>(uri.c_str()), nullptr, nullptr};
    GError* error = nullptr;
    g_app_info_launch_uris(app.get(), &uris, nullptr, &error);
    g_clear_error(&error);
}
