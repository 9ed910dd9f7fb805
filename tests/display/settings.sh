# The settings file beside the executable: first-run defaults and centring, what File > Exit stores, what
# the next start restores, and that a killed process leaves the last stored settings alone.
source "$(dirname "$0")/lib.sh" "$@"

start_display
prepare_app

# --- first run: defaults, centred on the usable area (without a window manager: the whole screen)
start_ratix
expect_prefs "first run" X=-1 Y=-1 What=17.5 Value=119.99
read -r left top < <(client_origin "$MAIN")
expect_near "first run, left edge" "$left" $(((1280 - 373) / 2))
expect_near "first run, top edge" "$top" $(((1024 - $(window_height "$MAIN")) / 2))

# --- new inputs and a new place, stored by File > Exit
type_field rate 8
type_field amount 250
keys Return
expect_copy share 20.00
xdotool windowmove --sync "$MAIN" 100 200
exit_by_menu
expect_near "stored X" "$(pref X)" 100
expect_near "stored Y" "$(pref Y)" 200
expect_prefs "after moving and File > Exit" "X=$(pref X)" "Y=$(pref Y)" What=8 Value=250

# --- the next start restores place, inputs and results
start_ratix
read -r left top < <(client_origin "$MAIN")
expect_near "restored left edge" "$left" "$(pref X)"
expect_near "restored top edge" "$top" "$(pref Y)"
expect_copy share 20.00
for field in rate:8 amount:250; do
    set_clipboard "$SENTINEL"
    click_field "${field%%:*}"
    keys ctrl+a ctrl+c
    expect_clipboard "${field#*:}" "restored ${field%%:*} field"
done

# --- SIGKILL after new inputs: the file stays as the last close left it
cp "$PREFS" "$TMP/prefs-before-kill"
type_field rate 3
type_field amount 7
keys Return
expect_copy share 0.21
kill -9 "$(ratix_process)"
wait_exit
cmp "$PREFS" "$TMP/prefs-before-kill" >/dev/null ||
    fail "after SIGKILL the settings file changed: $(cat "$PREFS")"
ok "SIGKILL leaves the settings file byte-identical"
