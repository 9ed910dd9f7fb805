#include "WindowSystemConnection.h"

#include <QGuiApplication>

#ifdef FRACTILO_WAYLAND_CLIENT
#include <cerrno>
#include <chrono>
#include <dlfcn.h>
#include <memory>
#include <poll.h>
#include <qpa/qplatformnativeinterface.h>
#include <wayland-client-protocol.h>
#endif

namespace tk {

#ifdef FRACTILO_WAYLAND_CLIENT
namespace {

// A compositor that does not answer holds the end of a run no longer than this; Qt's own teardown then goes
// on as it would without the round trip.
constexpr std::chrono::milliseconds AnswerLimit{1000};

// The calls of the Wayland client library that the round trip takes, from the copy Qt's plugin loaded: it is
// not linked, so a start on X11 loads nothing for it.
struct WaylandClient
{
    decltype(&wl_display_create_queue) createQueue;
    decltype(&wl_event_queue_destroy) destroyQueue;
    decltype(&wl_proxy_create_wrapper) createWrapper;
    decltype(&wl_proxy_wrapper_destroy) destroyWrapper;
    decltype(&wl_proxy_set_queue) setQueue;
    decltype(&wl_proxy_marshal_constructor) marshalConstructor;
    decltype(&wl_proxy_add_listener) addListener;
    decltype(&wl_proxy_destroy) destroyProxy;
    decltype(&wl_display_prepare_read_queue) prepareRead;
    decltype(&wl_display_read_events) readEvents;
    decltype(&wl_display_cancel_read) cancelRead;
    decltype(&wl_display_dispatch_queue_pending) dispatchPending;
    decltype(&wl_display_flush) flush;
    decltype(&wl_display_get_fd) fd;
    const wl_interface* callbackInterface;
};

template <typename Symbol> bool Find(void* library, const char* name, Symbol*& symbol)
{
    symbol = reinterpret_cast<Symbol*>(::dlsym(library, name));
    return symbol != nullptr;
}

bool FindCalls(void* library, WaylandClient& wl)
{
    return Find(library, "wl_display_create_queue", wl.createQueue) &&
           Find(library, "wl_event_queue_destroy", wl.destroyQueue) &&
           Find(library, "wl_proxy_create_wrapper", wl.createWrapper) &&
           Find(library, "wl_proxy_wrapper_destroy", wl.destroyWrapper) &&
           Find(library, "wl_proxy_set_queue", wl.setQueue) &&
           Find(library, "wl_proxy_marshal_constructor", wl.marshalConstructor) &&
           Find(library, "wl_proxy_add_listener", wl.addListener) &&
           Find(library, "wl_proxy_destroy", wl.destroyProxy) &&
           Find(library, "wl_display_prepare_read_queue", wl.prepareRead) &&
           Find(library, "wl_display_read_events", wl.readEvents) &&
           Find(library, "wl_display_cancel_read", wl.cancelRead) &&
           Find(library, "wl_display_dispatch_queue_pending", wl.dispatchPending) &&
           Find(library, "wl_display_flush", wl.flush) && Find(library, "wl_display_get_fd", wl.fd) &&
           Find(library, "wl_callback_interface", wl.callbackInterface);
}

void Answered(void* answered, wl_callback*, uint32_t)
{
    *static_cast<bool*>(answered) = true;
}

const wl_callback_listener AnswerListener{Answered};

// Sends a sync request and reads until its answer comes, for at most AnswerLimit. The answer comes on a queue
// of its own, so none of Qt's events is dispatched here. Reading lets a read that one of Qt's event threads
// prepared happen first: the read here waits for that one, which comes as soon as there is something to read,
// since that thread polls the same connection. Where nothing comes, nothing is read and nobody waits.
void RoundTrip(const WaylandClient& wl, wl_display* display)
{
    const auto deadline = std::chrono::steady_clock::now() + AnswerLimit;
    const std::unique_ptr<wl_event_queue, void (*)(wl_event_queue*)> queue(wl.createQueue(display),
                                                                           wl.destroyQueue);
    const std::unique_ptr<void, void (*)(void*)> wrapper(queue ? wl.createWrapper(display) : nullptr,
                                                         wl.destroyWrapper);
    if (!wrapper)
        return;
    auto* const displayOnQueue = static_cast<wl_proxy*>(wrapper.get());
    wl.setQueue(displayOnQueue, queue.get());
    bool answered = false;
    const std::unique_ptr<wl_proxy, void (*)(wl_proxy*)> callback(
        wl.marshalConstructor(displayOnQueue, WL_DISPLAY_SYNC, wl.callbackInterface, nullptr),
        wl.destroyProxy);
    auto* const listener = reinterpret_cast<void (**)()>(const_cast<wl_callback_listener*>(&AnswerListener));
    if (!callback || wl.addListener(callback.get(), listener, &answered) != 0)
        return;

    while (!answered) {
        if (wl.prepareRead(display, queue.get()) != 0) {
            if (wl.dispatchPending(display, queue.get()) < 0)
                return;
            continue;
        }
        pollfd connection{wl.fd(display), POLLIN, 0};
        // A full socket takes the request once the compositor reads again.
        if (wl.flush(display) < 0 && errno == EAGAIN)
            connection.events |= POLLOUT;
        const auto left =
            std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        const int ready = left > 0 ? ::poll(&connection, 1, static_cast<int>(left)) : 0;
        if (ready > 0 && (connection.revents & (POLLIN | POLLHUP | POLLERR))) {
            // Fails where the compositor has gone.
            if (wl.readEvents(display) < 0)
                return;
        } else {
            wl.cancelRead(display);
            if (ready == 0 || (ready < 0 && errno != EINTR))
                return;
        }
        if (wl.dispatchPending(display, queue.get()) < 0)
            return;
    }
}

} // namespace
#endif

void SettleWindowSystemConnection()
{
#ifdef FRACTILO_WAYLAND_CLIENT
    // Every plugin of Qt's Wayland client goes by a name of this family: wayland, wayland-egl, wayland-brcm,
    // wayland-xcomposite-egl, wayland-xcomposite-glx.
    if (!QGuiApplication::platformName().startsWith(u"wayland"))
        return;
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display")) : nullptr;
    if (!display)
        return;
    void* const loaded = ::dlopen("libwayland-client.so.0", RTLD_LAZY | RTLD_NOLOAD);
    const std::unique_ptr<void, int (*)(void*)> library(loaded, ::dlclose);
    WaylandClient wl{};
    if (library && FindCalls(library.get(), wl))
        RoundTrip(wl, display);
#endif
}

} // namespace tk
