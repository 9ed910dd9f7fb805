# The calculator window on a real X server: its size, that it cannot be resized, File > Exit by keyboard,
# command-line arguments that change nothing, and missing pictures that stop nothing, not even the icon.
source "$(dirname "$0")/lib.sh" "$@"

# The sizes of the icon images a window offers the desktop (_NET_WM_ICON), "16x16 20x20 ...".
icon_sizes()
{
    # xprop reads only the first quarter megabyte of a property unless told otherwise.
    xprop -len 1000000 -id "$1" _NET_WM_ICON | sed -n 's/.*Icon (\([0-9]*\) x \([0-9]*\)):.*/\1x\2/p' | xargs
}

# The sizes task bars and switchers use must be there; others may come along.
expect_program_icon()
{
    local sizes side
    sizes=$(icon_sizes "$1")
    for side in 16 32 48; do
        [[ " $sizes " == *" ${side}x$side "* ]] ||
            fail "the $2 window offers the icon sizes '$sizes', none of ${side}x$side"
    done
    ok "the $2 window carries the program's icon: $sizes"
}

start_display

# --- size and shape
prepare_app
start_ratix
[[ $(window_width "$MAIN") == 373 ]] || fail "the window is $(window_width "$MAIN") wide, expected 373"
((MENU_H >= 15 && MENU_H <= 40)) || fail "the window is $(window_height "$MAIN") high: no room for a menu bar above 149"
ok "client area 373 x $(window_height "$MAIN"): a $MENU_H-pixel menu bar above the 149-pixel content"

# The content area starts right below the menu bar: clicks on the first and the last pixel of stAmount
# (234,44 .. 352,63 in the content) both reach it; one pixel off either way and one would miss.
for corner in 234,44 352,63; do
    set_clipboard "$SENTINEL"
    click_content "${corner%,*}" "${corner#*,}"
    expect_clipboard 21.00 "click on stAmount's corner $corner"
done

hints=$(xprop -id "$MAIN" WM_NORMAL_HINTS)
min=$(sed -n 's/.*minimum size: //p' <<<"$hints")
max=$(sed -n 's/.*maximum size: //p' <<<"$hints")
[[ -n $min && $min == "$max" && $min == "373 by $(window_height "$MAIN")" ]] ||
    fail "the window can be resized: WM_NORMAL_HINTS minimum '$min', maximum '$max'"
ok "not resizable: minimum = maximum = $min"

# --- File > Exit by keyboard writes the settings file: the position replaces the first run's -1
read -r left top < <(client_origin "$MAIN")
exit_by_menu
ok "File > Exit (Alt+F, x) ends Ratix with status 0"
expect_prefs "after File > Exit" "X=$left" "Y=$top" What=17.5 Value=119.99
cp "$PREFS" "$TMP/prefs-without-arguments"

# --- arguments Qt does not know change nothing: same window, same settings file
prepare_app
start_ratix --what=5 -Y=7 /tmp/nothing extra.txt
[[ $(window_width "$MAIN") == 373 && $MENU_H -ge 15 && $MENU_H -le 40 ]] ||
    fail "with arguments the window is $(window_width "$MAIN") x $(window_height "$MAIN")"
read -r left2 top2 < <(client_origin "$MAIN")
[[ "$left2 $top2" == "$left $top" ]] || fail "with arguments the window is at $left2,$top2, without at $left,$top"
expect_copy share 21.00
keys alt+f x
wait_exit
[[ $RATIX_STATUS == 0 ]] || fail "with arguments Ratix ended with status $RATIX_STATUS, expected 0"
cmp -s "$PREFS" "$TMP/prefs-without-arguments" ||
    fail "with arguments the settings file differs: $(cat "$PREFS") / $(cat "$TMP/prefs-without-arguments")"
ok "with arguments: same window, same settings file"

# --- missing pictures stop nothing
prepare_app
rm "$APP/002.png" "$APP/Icon-48.png"
start_ratix
expect_program_icon "$MAIN" calculator
keys ctrl+l
note=$(wait_window Fractilo "$MAIN")
expect_program_icon "$note" notification
focus "$note"
keys Return
wait_closed "$note" notification
keys alt+f Down Return
about=$(wait_window About)
expect_program_icon "$about" About
focus "$about"
click_in "$about" 178 171
wait_closed "$about" About
ok "without its pictures Ratix starts, and About opens and closes"
drain_events
ok "without its pictures the notification opens and closes"
keys alt+f x
wait_exit
[[ $RATIX_STATUS == 0 ]] || fail "without pictures Ratix ended with status $RATIX_STATUS, expected 0"
ok "without its pictures Ratix exits with status 0"
