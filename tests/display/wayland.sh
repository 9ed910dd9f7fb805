# Ratix in a Wayland session: Weston (nested in the private Xvfb through its X11 back end) with XWayland, and
# the variables a GNOME Wayland session sets. Left to choose, Ratix runs as an X client of XWayland, where its
# place is set and read like anywhere on X; forced onto the native Wayland plugin it cannot learn its place,
# so File > Exit keeps the stored one and stores the inputs as always.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/weston.sh"

# Weston's frame window also holds a shadow this wide around the visible border and title bar.
WESTON_SHADOW=32

# --- Ratix in the session ------------------------------------------------------------------------------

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
# Its keys come from Weston's own window on the Xvfb display, focused before Ratix starts: Weston takes the
# keyboard from its clients while its own window changes focus, and now and then gives it back to none.
export DISPLAY=$XVFB_DISPLAY
WM_PID=
focus "$WESTON_WINDOW"
launch_ratix QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1
wait_until "Ratix's Wayland window to take the keyboard" wayland_window_has_keyboard
ok "Ratix runs as a native Wayland client"
keys ctrl+a 9
wayland_exit_by_menu
expect_prefs "native Wayland, after typing 9 and File > Exit" X=300 Y=200 What=9 Value=250
