#pragma once

namespace tk {

// Waits until the window system has answered every request the program sent it, where the platform's own
// teardown needs that; elsewhere does nothing. Called once, after the event loop and before the application
// object goes.
//
// Qt 6.4's Wayland plugin can hang for good while it shuts down: a read that it prepared for one of its
// event threads is never made when that thread is told to stop before it ran, and the other thread then
// waits on it. A round trip to the compositor lets the prepared read happen first.
void SettleWindowSystemConnection();

} // namespace tk
