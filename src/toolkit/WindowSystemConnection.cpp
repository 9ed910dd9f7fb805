#include "WindowSystemConnection.h"

#include <QGuiApplication>

#ifdef FRACTILO_WAYLAND_CLIENT
#include <dlfcn.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-core.h>
#endif

namespace tk {

void SettleWindowSystemConnection()
{
#ifdef FRACTILO_WAYLAND_CLIENT
    if (QGuiApplication::platformName() != u"wayland")
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    // The Wayland client library that Qt's plugin loaded, reached without linking it: a start on X11 loads
    // nothing for this.
    void* library = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (!library)
        return;
    const auto roundtrip =
        reinterpret_cast<decltype(&wl_display_roundtrip)>(::dlsym(library, "wl_display_roundtrip"));
    // Returns at once where the compositor has gone.
    if (display && roundtrip)
        roundtrip(display);
    ::dlclose(library);
#endif
}

} // namespace tk
