# The notification and About windows, and the addresses handed to the URL opener: Qt's generic Unix
# services run the first xdg-open on PATH, here a stand-in that records its arguments.
source "$(dirname "$0")/lib.sh" "$@"

need_probe
SHOTS=${DISPLAY_TEST_SHOTS:-}

# message_lines NOTE [HEIGHT]: the lines of text in the notification's message label (287 x 80 at 80,14), or in
# its top HEIGHT rows, as a person counts them on a screenshot.
message_lines()
{
    local x y args=()
    read -r x y < <(client_origin "$1")
    args=("stMsg=$((x + 80)),$((y + 14)),287,${2:-80}")
    [[ -z $SHOTS ]] || args=(--save "$SHOTS/$TEST_NAME-message.png" "${args[@]}")
    env "${SESSION_ENV[@]}" "$PROBE" "${args[@]}" | awk '{print $7}'
}

# Two lines, both whole within the 30 rows at the label's top: a message starts beside the top of the picture.
message_on_two_lines()
{
    [[ $(message_lines "$1") == 2 && $(message_lines "$1" 30) == 2 ]]
}

start_display
prepare_app
start_ratix

# --- Ctrl+L: the notification, a modal window without a close button; Return closes it
keys ctrl+l
note=$(wait_window Fractilo "$MAIN")
size="$(window_width "$note") x $(window_height "$note")"
[[ $size == "387 x 146" ]] || fail "the notification is $size, expected 387 x 146"
xprop -id "$note" _NET_WM_STATE | grep -q _NET_WM_STATE_MODAL || fail "the notification is not modal"
# _MOTIF_WM_HINTS: flags, functions, ...; with the functions flag (1) set, the close function is bit 0x20.
read -r flags functions _ < <(xprop -id "$note" _MOTIF_WM_HINTS | sed -n 's/.*= *//p' | tr ',' ' ')
((flags & 1 && !(functions & 0x20))) || fail "the notification offers a close button (_MOTIF_WM_HINTS $flags, $functions)"
ok "Ctrl+L shows the notification: $size, modal, no close button"

# Ctrl+L is File > Launch Calculator app; there is no Calculator.app among the system's applications. The
# message wraps in its design font: "...does not exist in the folder" over "/usr/share/applications" (shrunk
# to fit one line, it would be a single band of tiny text).
deadline=$((SECONDS + WAIT_SECONDS))
until message_on_two_lines "$note"; do
    ((SECONDS < deadline)) ||
        fail "the notification's message shows on $(message_lines "$note") lines, $(message_lines "$note" 30) of them in the label's top 30 rows; expected 2 at the top"
    sleep 0.05
done
ok "the notification's message stands on two lines at the top of its label"

# While it is up, the calculator takes no clicks (moved aside first, as it covers the calculator).
xdotool windowmove --sync "$note" 0 0
set_clipboard "$SENTINEL"
click_result share
focus "$note"
keys Return
wait_closed "$note" notification
ok "Return closes the notification"
drain_events
clipboard_is "$SENTINEL" || fail "a click on the calculator behind the notification copied '$(clipboard)'"
ok "the calculator ignores clicks while the notification is up"

# --- File > About (the second item): its links go to the URL opener, OK closes it
keys alt+f Down Return
about=$(wait_window About)
focus "$about"
click_in "$about" 60 110
expect_opened "e-mail link" mailto:support@fractilo.example
click_in "$about" 60 134
expect_opened "web link" mailto:support@fractilo.example http://fractilo.example
click_in "$about" 178 171
wait_closed "$about" About
ok "OK closes the About window"

# --- Help > User manual: Help has no access key, so Alt+E and then Right
keys alt+e Right Return
expect_opened "Help > User manual" mailto:support@fractilo.example http://fractilo.example \
    http://fractilo.example/manual
