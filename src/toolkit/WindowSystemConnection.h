#pragma once

namespace tk {

// Waits until the window system has answered every request the program sent it, where the platform's own
// teardown needs that; elsewhere does nothing. The wait for something to read ends after about a second.
// A read, once something came, waits for the reads that other threads of the program prepared; Qt's event
// threads always make or cancel theirs as soon as something comes, so a window system that does not answer
// holds it for about a second. Called once, after the event loop and before the application object goes.
//
// Qt 6.4's Wayland plugins can hang for good while they shut down: a read that one of them prepared for one
// of its event threads is never made when that thread is told to stop before it ran, and the other thread
// then waits on it. A round trip to the compositor lets the prepared read happen first.
void SettleWindowSystemConnection();

} // namespace tk
