#include "app/display.h"

#include <dlfcn.h>

#include <cstdlib>

namespace plotwell {

namespace {

bool env_set(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr && *v != '\0';
}

// Tries to connect to the X server through libxcb, which Qt's X11 platform
// plugin loads anyway; loaded at run time so the program needs no X headers.
bool x_server_reachable() {
    void* lib = dlopen("libxcb.so.1", RTLD_LAZY | RTLD_LOCAL);
    if (lib == nullptr)
        return true; // cannot tell; let Qt decide
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "xcb_connect"));
    auto has_error = reinterpret_cast<HasError>(dlsym(lib, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "xcb_disconnect"));
    bool ok = true;
    if (connect && has_error && disconnect) {
        void* conn = connect(nullptr, nullptr);
        ok = conn != nullptr && has_error(conn) == 0;
        if (conn != nullptr)
            disconnect(conn);
    }
    dlclose(lib);
    return ok;
}

} // namespace

bool display_available() {
    if (env_set("QT_QPA_PLATFORM") || env_set("WAYLAND_DISPLAY"))
        return true;
    if (!env_set("DISPLAY"))
        return false;
    return x_server_reachable();
}

} // namespace plotwell
