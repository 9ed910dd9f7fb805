# A Wayland session for the display tests: Weston nested in the private Xvfb through its X11 back end, with
# XWayland. Source it after lib.sh; start_display, then start_weston.

WESTON_ENV=()
WESTON_PID=
WESTON_LOG=$TMP/weston.log
WESTON_WINDOW=
WAYLAND_SOCKET=wayland-ratix
XVFB_DISPLAY=
XWAYLAND_DISPLAY=

# The session without lib.sh's platform choice: here nobody chooses unless a case says so.
WAYLAND_SESSION_ENV=(-u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u WAYLAND_SOCKET)
for setting in "${SESSION_ENV[@]}"; do
    [[ $setting == QT_QPA_PLATFORM=* ]] || WAYLAND_SESSION_ENV+=("$setting")
done

# --- Weston --------------------------------------------------------------------------------------------

stop_weston()
{
    [[ -n $WESTON_PID ]] || return 0
    # A test may have stopped it; stopped, it would not hear the request to end.
    kill -CONT "$WESTON_PID" 2>/dev/null
    stop_process "$WESTON_PID"
    WESTON_PID=
}

# Weston ends first: its XWayland, its helper clients and a Ratix still connected end with it.
end_session()
{
    local status=$?
    set +e
    stop_weston
    (exit "$status")
    cleanup
}
trap end_session EXIT

# weston_logged PATTERN: Weston's log holds a line matching PATTERN; a Weston that died fails the test.
weston_logged()
{
    grep -q -- "$1" "$WESTON_LOG" 2>/dev/null && return
    if process_ended "$WESTON_PID"; then
        echo "--- Weston's log:" >&2
        tail -n 20 "$WESTON_LOG" "$TMP/weston.out" >&2
        fail "Weston ended before it logged '$1'"
    fi
    return 1
}

weston_logged_value()
{
    sed -n "s/.*$1.*/\\1/p" "$WESTON_LOG" | head -n 1
}

# Weston takes its XWayland display number the way X servers do (lock file, then sockets), so it never
# meets the Xvfb displays of tests running beside it; its log names the number it took. It runs with the
# session's variables and those of WESTON_ENV (NAME=VALUE...).
start_weston()
{
    command -v weston >/dev/null || fail "weston is not installed (apt-get install weston xwayland qt6-wayland)"
    command -v Xwayland >/dev/null || fail "Xwayland is not installed (apt-get install xwayland)"
    XVFB_DISPLAY=$DISPLAY
    env "${WAYLAND_SESSION_ENV[@]}" "${WESTON_ENV[@]}" weston --backend=x11-backend.so --xwayland --no-config --idle-time=0 \
        --use-pixman --width=1024 --height=768 --socket="$WAYLAND_SOCKET" --log="$WESTON_LOG" \
        >"$TMP/weston.out" 2>&1 &
    WESTON_PID=$!
    wait_until "Weston's window on $XVFB_DISPLAY" weston_logged 'x11 output .*window id [0-9]'
    wait_until "Weston's XWayland display" weston_logged 'xserver listening on display :[0-9]'
    # shellcheck disable=SC2034 # read by the tests
    WESTON_WINDOW=$(weston_logged_value 'x11 output .*window id \([0-9]*\)')
    XWAYLAND_DISPLAY=$(weston_logged_value 'xserver listening on display \(:[0-9]*\)')
    wait_until "Weston's socket $WAYLAND_SOCKET" test -S "$TMP/runtime/$WAYLAND_SOCKET"
    ok "Weston runs on $XVFB_DISPLAY with XWayland on $XWAYLAND_DISPLAY"
}

# --- Ratix in the session ------------------------------------------------------------------------------

# launch_ratix [NAME=VALUE...]: starts Ratix from the copy with the session's variables and the given ones.
launch_ratix()
{
    (cd "$APP" && exec env "${WAYLAND_SESSION_ENV[@]}" XDG_SESSION_TYPE=wayland \
        WAYLAND_DISPLAY="$WAYLAND_SOCKET" DISPLAY="$XWAYLAND_DISPLAY" "$@" dbus-run-session -- ./Ratix) \
        >"$TMP/ratix.log" 2>&1 &
    RATIX_PID=$!
}

# The native Wayland window is up and holds the keyboard: in Ratix's protocol log (WAYLAND_DEBUG) the
# keyboard enters a surface after the calculator's toplevel got its title.
wayland_window_has_keyboard()
{
    awk '/xdg_toplevel@[0-9]+\.set_title\("Fractilo"\)/ {titled = 1}
         titled && /wl_keyboard@[0-9]+\.enter\(/ {entered = 1}
         END {exit !entered}' "$TMP/ratix.log"
}

# The File menu of the native window is open and Weston took its grab: the popup's first configure comes
# only after the grab request sent before it. A refused grab closes the popup first, and Qt logs the
# configure behind it as discarded.
wayland_file_menu_open()
{
    awk '/xdg_popup@[0-9]+\.configure\(/ && !/discarded/ {open = 1}
         END {exit !open}' "$TMP/ratix.log"
}

# Opens the File menu of the native window by keyboard and leaves Alt+F held. Weston refuses a popup's grab
# once any key event, a release too, came after the key that opened it, and then the menu closes before
# the next key. So Alt+F stays held until the menu is open, as a slow hand holds it. On a loaded machine
# Weston now and then misses the press, or still holds an Alt released before: the keys are then let go
# and pressed again, as a user would.
wayland_open_file_menu()
{
    local attempt deadline
    for attempt in 1 2 3; do
        xdotool keyup alt+f keydown alt+f
        deadline=$((SECONDS + WAIT_SECONDS / 2))
        until wayland_file_menu_open || ((SECONDS >= deadline)); do
            sleep 0.05
        done
        wayland_file_menu_open && break
        xdotool keyup alt+f
        ((attempt < 3)) || fail "the File menu did not open after Alt+F three times"
        echo "the File menu did not open; Alt+F again"
    done
}

# File > Exit by keyboard on the native window; Ratix must end with status 0.
wayland_exit_by_menu()
{
    wayland_open_file_menu
    xdotool keyup alt+f
    keys x
    wait_exit
    [[ $RATIX_STATUS == 0 ]] || fail "Ratix ended with status $RATIX_STATUS after File > Exit, expected 0"
}
