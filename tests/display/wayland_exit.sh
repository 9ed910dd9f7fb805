# Ratix on Qt's Wayland plugins ends after File > Exit also when its threads run late. Qt 6.4's Wayland
# teardown could hang for good when the event thread had not yet run by the time the application object
# went. Here everything shares one CPU with two busy loops, which makes that thread late often: without the
# program's own round trip to the compositor at the end, about two in five of these runs hung on the wayland
# plugin and one in five on wayland-egl. Each plugin Debian installs gets its own runs: the round trip must
# not depend on which one Qt loaded.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/weston.sh"

RUNS=${WAYLAND_EXIT_RUNS:-30}
# A loaded CPU slows the start too; a hang still fails, only later.
WAIT_SECONDS=${DISPLAY_TEST_TIMEOUT:-20}

# This shell and everything it starts from here on run on the first CPU it may use.
cpu=$(taskset -pc $$ | sed 's/.*: //; s/[,-].*//')
taskset -pc "$cpu" $$ >/dev/null
for _ in 1 2; do
    yes >/dev/null &
    started $!
done

start_display
start_weston
export DISPLAY=$XVFB_DISPLAY
# Before Ratix starts: Weston takes the keyboard from its clients while its own window changes focus, and
# now and then gives it back to none of them.
focus "$WESTON_WINDOW"

for platform in wayland wayland-egl; do
    for ((run = 1; run <= RUNS; run++)); do
        prepare_app
        launch_ratix QT_QPA_PLATFORM=$platform WAYLAND_DEBUG=1
        wait_until "Ratix's Wayland window to take the keyboard ($platform, run $run)" wayland_window_has_keyboard
        wayland_exit_by_menu
    done
    ok "Ratix on Qt's $platform plugin ended after File > Exit in each of $RUNS runs on one loaded CPU"
done
