# Under a window manager (openbox) the stored position means the frame's outer corner, read and set alike:
# a window moved, closed and started again sits exactly where it was.
source "$(dirname "$0")/lib.sh" "$@"

start_display
start_wm
prepare_app
start_ratix
xprop -id "$MAIN" _NET_FRAME_EXTENTS 2>/dev/null | grep -q '=' || fail "openbox put no frame around Ratix"

xdotool windowmove --sync "$MAIN" 100 200
read -r left top < <(frame_origin "$MAIN")
expect_near "frame's left edge after the move" "$left" 100
expect_near "frame's top edge after the move" "$top" 200
exit_by_menu
expect_near "stored X" "$(pref X)" "$left"
expect_near "stored Y" "$(pref Y)" "$top"

start_ratix
read -r left2 top2 < <(frame_origin "$MAIN")
expect_near "restored frame's left edge" "$left2" "$left"
expect_near "restored frame's top edge" "$top2" "$top"
keys alt+f x
wait_exit
expect_near "X stored again" "$(pref X)" "$left"
expect_near "Y stored again" "$(pref Y)" "$top"
