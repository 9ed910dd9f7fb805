#include "WindowSystemConnection.h"

#include <QGuiApplication>

#ifdef FRACTILO_WAYLAND_CLIENT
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
    // Returns at once where the compositor has gone.
    if (display)
        wl_display_roundtrip(display);
#endif
}

} // namespace tk
