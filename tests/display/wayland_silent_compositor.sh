# Ratix on native Wayland ends soon after File > Exit also where the compositor stops answering just then:
# the end of a run waits for the compositor only a moment, and the settings are saved before it.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/weston.sh"

# Ratix's wait is about a second; a wait without end fails here.
END_SECONDS=5

# The Ratix process itself, below dbus-run-session.
ratix_in_session()
{
    ps -o pid=,comm= --ppid "$RATIX_PID" | awk '$2 == "Ratix" {print $1}'
}

# Weston's protocol log (WAYLAND_DEBUG=server) holds the release of the key with this evdev code.
weston_sent_release()
{
    grep -Eq "wl_keyboard@[0-9]+\.key\([0-9]+, [0-9]+, $1, 0\)" "$TMP/weston.out"
}

# The compositor answered none of Ratix's syncs from the last one on: in Ratix's protocol log no
# wl_callback.done follows the request that made that callback.
last_sync_unanswered()
{
    awk 'match($0, /wl_display@[0-9]+\.sync\(new id wl_callback@[0-9]+\)/) {
             callback = substr($0, RSTART, RLENGTH); sub(/.*new id /, "", callback); sub(/\)$/, "", callback)
             answered = 0
         }
         callback != "" && index($0, callback ".done(") {answered = 1}
         END {exit callback == "" || answered}' "$TMP/ratix.log"
}

start_display
WESTON_ENV=(WAYLAND_DEBUG=server)
start_weston
export DISPLAY=$XVFB_DISPLAY
# Before Ratix starts: Weston takes the keyboard from its clients while its own window changes focus, and
# now and then gives it back to none of them.
focus "$WESTON_WINDOW"

prepare_app
printf '%s\n' X=300 Y=200 What=8 Value=250 >"$PREFS"
launch_ratix QT_QPA_PLATFORM=wayland WAYLAND_DEBUG=1
wait_until "Ratix's Wayland window to take the keyboard" wayland_window_has_keyboard
keys ctrl+a 9
wayland_open_file_menu

# Ratix stands still while Weston passes it the x that chooses Exit; then Weston stands still, and Ratix
# reads the x, saves, quits and meets a compositor that does not answer.
ratix=$(ratix_in_session)
[[ -n $ratix ]] || fail "no Ratix process below dbus-run-session $RATIX_PID"
kill -STOP "$ratix"
xdotool keyup alt+f
keys x
wait_until "Weston to pass the x to Ratix" weston_sent_release 45
# Weston writes what it logged before it next waits for input.
sleep 0.5
kill -STOP "$WESTON_PID"
kill -CONT "$ratix"
continued_at=${EPOCHREALTIME/./}
deadline=$((SECONDS + END_SECONDS))
until process_ended "$ratix"; do
    ((SECONDS < deadline)) || fail "Ratix still runs ${END_SECONDS}s after File > Exit with a silent compositor"
    sleep 0.05
done
ended_at=${EPOCHREALTIME/./}
wait_exit
[[ $RATIX_STATUS == 0 ]] || fail "Ratix ended with status $RATIX_STATUS after File > Exit, expected 0"
last_sync_unanswered || fail "the compositor answered Ratix's last sync: it was not silent at the end"
ok "Ratix ended $(((ended_at - continued_at) / 1000)) ms after File > Exit with a silent compositor"
expect_prefs "silent compositor, after typing 9 and File > Exit" X=300 Y=200 What=9 Value=250
kill -CONT "$WESTON_PID"
