# Ratix in a Wayland session: Weston (nested in the private Xvfb through its X11 back end) with XWayland, and
# the variables a GNOME Wayland session sets. Left to choose, Ratix runs as an X client of XWayland, where its
# place is set and read like anywhere on X; forced onto the native Wayland plugin it cannot learn its place,
# so File > Exit keeps the stored one and stores the inputs as always.
source "$(dirname "$0")/lib.sh" "$@"

WESTON_PID=
WESTON_LOG=$TMP/weston.log
WESTON_WINDOW=
WAYLAND_SOCKET=wayland-ratix
XVFB_DISPLAY=
XWAYLAND_DISPLAY=
# Weston's frame window also holds a shadow this wide around the visible border and title bar.
WESTON_SHADOW=32

# The session without lib.sh's platform choice: here nobody chooses unless a case says so.
WAYLAND_SESSION_ENV=(-u QT_QPA_PLATFORM -u WAYLAND_DISPLAY -u WAYLAND_SOCKET)
for setting in "${SESSION_ENV[@]}"; do
    [[ $setting == QT_QPA_PLATFORM=* ]] || WAYLAND_SESSION_ENV+=("$setting")
done

# --- Weston --------------------------------------------------------------------------------------------

stop_weston()
{
    [[ -n $WESTON_PID ]] || return 0
    kill "$WESTON_PID" 2>/dev/null
    local _
    for _ in {1..100}; do
        process_ended "$WESTON_PID" && break
        sleep 0.05
    done
    process_ended "$WESTON_PID" || kill -9 "$WESTON_PID" 2>/dev/null
    wait "$WESTON_PID" 2>/dev/null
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
# meets the Xvfb displays of tests running beside it; its log names the number it took.
start_weston()
{
    command -v weston >/dev/null || fail "weston is not installed (apt-get install weston xwayland qt6-wayland)"
    command -v Xwayland >/dev/null || fail "Xwayland is not installed (apt-get install xwayland)"
    XVFB_DISPLAY=$DISPLAY
    env "${WAYLAND_SESSION_ENV[@]}" weston --backend=x11-backend.so --xwayland --no-config --idle-time=0 \
        --use-pixman --width=1024 --height=768 --socket="$WAYLAND_SOCKET" --log="$WESTON_LOG" \
        >"$TMP/weston.out" 2>&1 &
    WESTON_PID=$!
    wait_until "Weston's window on $XVFB_DISPLAY" weston_logged 'x11 output .*window id [0-9]'
    wait_until "Weston's XWayland display" weston_logged 'xserver listening on display :[0-9]'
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

# Ratix's window on the XWayland display (DISPLAY is that display).
wait_x_client_window()
{
    local deadline=$((SECONDS + WAIT_SECONDS)) id
    until id=$(visible_windows Fractilo | head -n 1) && [[ -n $id ]]; do
        ((SECONDS < deadline)) ||
            fail "no window titled 'Fractilo' on XWayland's display $DISPLAY after ${WAIT_SECONDS}s: Ratix did not run as an X client"
        sleep 0.05
    done
    echo "$id"
}

# The outer top-left corner of the visible frame Weston draws around an X client: "X Y". Where a window
# manager announces its frame (_NET_FRAME_EXTENTS) that counts; Weston announces none, so its frame is
# read from the window it puts the client in, less the shadow.
weston_frame_origin()
{
    if xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '='; then
        frame_origin "$1"
        return
    fi
    local parent root x y
    parent=$(xwininfo -children -id "$1" | awk '/Parent window id:/ {print $4}')
    root=$(xwininfo -root | awk '/Window id:/ {print $4}')
    [[ $parent != "$root" ]] || fail "Weston put no frame around Ratix"
    read -r x y < <(client_origin "$parent")
    echo $((x + WESTON_SHADOW)) $((y + WESTON_SHADOW))
}

frame_at()
{
    local x y
    read -r x y < <(weston_frame_origin "$1")
    ((x >= $2 - 1 && x <= $2 + 1 && y >= $3 - 1 && y <= $3 + 1))
}

# The native Wayland window is up and holds the keyboard: in Ratix's protocol log (WAYLAND_DEBUG) the
# keyboard enters a surface after the calculator's toplevel got its title.
wayland_window_has_keyboard()
{
    awk '/xdg_toplevel@[0-9]+\.set_title\("Fractilo"\)/ {titled = 1}
         titled && /wl_keyboard@[0-9]+\.enter\(/ {entered = 1}
         END {exit !entered}' "$TMP/ratix.log"
}

stored_place()
{
    printf '%s\n' X=300 Y=200 What=8 Value=250 >"$PREFS"
}

start_display
start_weston

# --- left to choose, Ratix is an X client of XWayland: it opens where it was and stores that place
prepare_app
stored_place
launch_ratix
export DISPLAY=$XWAYLAND_DISPLAY
MAIN=$(wait_x_client_window)
ok "Ratix runs as an X client of XWayland"
deadline=$((SECONDS + WAIT_SECONDS))
until frame_at "$MAIN" 300 200; do
    ((SECONDS < deadline)) || break
    sleep 0.05
done
read -r left top < <(weston_frame_origin "$MAIN")
expect_near "frame's left edge on XWayland" "$left" 300
expect_near "frame's top edge on XWayland" "$top" 200
# Weston is the window manager here: activation gives Ratix the keyboard.
WM_PID=$WESTON_PID
focus "$MAIN"
# The programs it starts see the user's environment: the platform chosen for Ratix is not passed on.
cat >"$TMP/bin/xdg-open" <<EOF
#!/bin/sh
printf 'QT_QPA_PLATFORM=%s\n' "\${QT_QPA_PLATFORM-unset}" >>"$OPENED"
EOF
keys alt+e Right Return
expect_opened "the URL opener's environment" QT_QPA_PLATFORM=unset
exit_by_menu
expect_near "stored X" "$(pref X)" 300
expect_near "stored Y" "$(pref Y)" 200
expect_prefs "X client, after File > Exit" "X=$(pref X)" "Y=$(pref Y)" What=8 Value=250

# --- forced onto the native Wayland plugin: the stored place stays, the inputs are stored
prepare_app
stored_place
launch_ratix QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1
wait_until "Ratix's Wayland window to take the keyboard" wayland_window_has_keyboard
ok "Ratix runs as a native Wayland client"
# Its keys come from Weston's own window on the Xvfb display.
export DISPLAY=$XVFB_DISPLAY
WM_PID=
focus "$WESTON_WINDOW"
keys ctrl+a 9 alt+f x
wait_exit
[[ $RATIX_STATUS == 0 ]] || fail "Ratix ended with status $RATIX_STATUS after File > Exit, expected 0"
expect_prefs "native Wayland, after typing 9 and File > Exit" X=300 Y=200 What=9 Value=250
