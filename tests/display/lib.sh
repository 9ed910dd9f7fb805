# Shared helpers for the real-display tests: a private X server, a throw-away copy of Ratix beside its
# pictures, input as a user gives it, and waits that give up after a bounded time with a clear message.
# Each test starts with: source "$(dirname "$0")/lib.sh" "$@"   (first argument: the built Ratix).

set -euo pipefail

RATIX_BUILT=$(realpath "${1:?usage: $0 path/to/built/Ratix}")
WAIT_SECONDS=${DISPLAY_TEST_TIMEOUT:-10}
TEST_NAME=$(basename "$0" .sh)

TMP=$(mktemp -d "${TMPDIR:-/tmp}/ratix-$TEST_NAME.XXXXXX")
APP=$TMP/app
PREFS=$APP/Ratix.prefs
OPENED=$TMP/opened-urls
SENTINEL=sentinel-not-from-ratix
MAIN=
MENU_H=0
RATIX_PID=
RATIX_STATUS=
XVFB_PID=
WM_PID=

# A desktop-less session of its own: no real home, settings, bus or desktop hints reach the programs.
SESSION_ENV=(
    -u DBUS_SESSION_BUS_ADDRESS -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION -u SESSION_MANAGER
    -u QT_QPA_PLATFORMTHEME -u QT_STYLE_OVERRIDE -u QT_SCALE_FACTOR -u BROWSER
    HOME="$TMP/home" XDG_CONFIG_HOME="$TMP/home/.config" XDG_DATA_HOME="$TMP/home/.local/share"
    XDG_CACHE_HOME="$TMP/home/.cache" XDG_RUNTIME_DIR="$TMP/runtime" PATH="$TMP/bin:$PATH"
    QT_QPA_PLATFORM=xcb
)
mkdir -p "$TMP/bin" "$TMP/home" "$TMP/runtime"
chmod 700 "$TMP/runtime"

fail()
{
    echo "FAIL [$TEST_NAME]: $*" >&2
    if [[ -s $TMP/ratix.log ]]; then
        echo "--- Ratix output:" >&2
        tail -n 20 "$TMP/ratix.log" >&2
    fi
    exit 1
}

ok()
{
    echo "ok: $*"
}

# A zombie has ended too: one left to an init that does not reap stays in the process table.
process_ended()
{
    ! kill -0 "$1" 2>/dev/null || [[ $(ps -o stat= -p "$1" 2>/dev/null) == Z* ]]
}

# Every other process a test starts in the background (window manager, clipboard owners), stopped by its own
# PID when the test ends.
BACKGROUND_PIDS=()

started()
{
    BACKGROUND_PIDS+=("$1")
}

# stop_process PID: asks the process to end, forces it after a few seconds, and reaps it; never fails.
stop_process()
{
    local _
    kill "$1" 2>/dev/null || return 0
    for _ in {1..60}; do
        process_ended "$1" && break
        sleep 0.05
    done
    process_ended "$1" || kill -9 "$1" 2>/dev/null
    wait "$1" 2>/dev/null
    return 0
}

cleanup()
{
    local status=$? _ pid session=()
    # Runs to its end whatever fails on the way: nothing the test started may outlive it, nor its folder.
    set +e
    # Below dbus-run-session run Ratix and its bus. dbus-run-session does not wait for the bus it ends, so
    # both are stopped by their own PIDs.
    [[ -n $RATIX_PID ]] && mapfile -t session < <(ps -o pid= --ppid "$RATIX_PID")
    # Ratix ends with its display; only one that no longer reads its connection needs forcing.
    [[ -n $XVFB_PID ]] && stop_process "$XVFB_PID"
    if [[ -n $RATIX_PID ]]; then
        for _ in {1..100}; do
            process_ended "$RATIX_PID" && break
            sleep 0.05
        done
        if ! process_ended "$RATIX_PID"; then
            for pid in "${session[@]}"; do
                kill -9 "$pid" 2>/dev/null
            done
        fi
        stop_process "$RATIX_PID"
    fi
    for pid in "${session[@]}" "${BACKGROUND_PIDS[@]}"; do
        stop_process "$pid"
    done
    rm -rf "$TMP"
    exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# wait_until DESCRIPTION COMMAND...: polls COMMAND until it succeeds, for at most WAIT_SECONDS.
wait_until()
{
    local what=$1
    shift
    local deadline=$((SECONDS + WAIT_SECONDS))
    until "$@"; do
        ((SECONDS < deadline)) || fail "timed out after ${WAIT_SECONDS}s waiting for $what"
        sleep 0.05
    done
}

# --- X server, window manager -------------------------------------------------------------------------

# A private Xvfb on a free display, reachable only with a fresh cookie. -noreset: a Ratix started right
# after another one ended must not meet a server that is resetting because its last client left.
start_display()
{
    export XAUTHORITY=$TMP/Xauthority
    local cookie
    cookie=$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')
    # Family "wild" with no display number: the one entry serves whichever display Xvfb picks.
    echo "ffff 0000  0000  0012 4d49542d4d414749432d434f4f4b49452d31 0010 $cookie" |
        xauth -q -f "$XAUTHORITY" nmerge - 2>/dev/null
    Xvfb -displayfd 3 -auth "$XAUTHORITY" -nolisten tcp -noreset -screen 0 1280x1024x24 \
        3>"$TMP/display" >"$TMP/xvfb.log" 2>&1 &
    XVFB_PID=$!
    wait_until "Xvfb to report its display" test -s "$TMP/display"
    DISPLAY=:$(head -n 1 "$TMP/display")
    export DISPLAY
}

# Starts openbox (its stock configuration) and waits until it manages the screen.
start_wm()
{
    command -v openbox >/dev/null || fail "openbox is not installed (apt-get install openbox)"
    env "${SESSION_ENV[@]}" openbox --sm-disable >"$TMP/wm.log" 2>&1 &
    WM_PID=$!
    started "$WM_PID"
    wait_until "openbox to manage the screen" wm_running
}

wm_running()
{
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'
}

# --- the program ---------------------------------------------------------------------------------------

# A fresh copy of Ratix and its pictures (no settings file yet): the tests never touch the settings of a
# real installation. On PATH first: a stand-in xdg-open that records what it is asked to open.
prepare_app()
{
    rm -rf "$APP"
    mkdir -p "$APP"
    cp "$RATIX_BUILT" "$(dirname "$RATIX_BUILT")"/{002.png,Icon-48.png} "$APP/"
    cat >"$TMP/bin/xdg-open" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$OPENED"
EOF
    chmod +x "$TMP/bin/xdg-open"
}

# start_ratix [ARGS...]: starts Ratix from the copy on a private session bus and waits for its window
# (MAIN). MENU_H is the client height above the 149-pixel content area.
start_ratix()
{
    (cd "$APP" && exec env "${SESSION_ENV[@]}" dbus-run-session -- ./Ratix "$@") >"$TMP/ratix.log" 2>&1 &
    RATIX_PID=$!
    MAIN=$(wait_window Fractilo)
    MENU_H=$(($(window_height "$MAIN") - 149))
    focus "$MAIN"
}

# The Ratix process itself (below dbus-run-session), from its window's _NET_WM_PID.
ratix_process()
{
    xdotool getwindowpid "$MAIN"
}

# Waits for Ratix to end; its exit status lands in RATIX_STATUS.
wait_exit()
{
    wait_until "Ratix to exit" process_ended "$RATIX_PID"
    local status=0
    wait "$RATIX_PID" || status=$?
    # shellcheck disable=SC2034 # read by the tests
    RATIX_STATUS=$status
    RATIX_PID=
}

# File > Exit by keyboard; Ratix must end with status 0.
exit_by_menu()
{
    keys alt+f x
    wait_exit
    [[ $RATIX_STATUS == 0 ]] || fail "Ratix ended with status $RATIX_STATUS after File > Exit, expected 0"
}

# --- windows -------------------------------------------------------------------------------------------

visible_windows()
{
    xdotool search --onlyvisible --name "^$1\$" 2>/dev/null || true
}

# wait_window TITLE [OTHER_THAN]: echoes the id of a visible window with that title, other than the window
# OTHER_THAN (the calculator, when waiting for a notification with the same title).
wait_window()
{
    local deadline=$((SECONDS + WAIT_SECONDS)) id
    while ((SECONDS < deadline)); do
        for id in $(visible_windows "$1"); do
            [[ $id == "${2:-}" ]] || {
                echo "$id"
                return
            }
        done
        sleep 0.05
    done
    fail "timed out after ${WAIT_SECONDS}s waiting for a window titled '$1'"
}

window_gone()
{
    ! xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# wait_closed ID WHAT: waits until the dialog is gone and gives the keyboard back to the calculator
# (without a window manager nobody else would).
wait_closed()
{
    wait_until "the $2 window to close" window_gone "$1"
    focus "$MAIN"
}

window_width()
{
    xwininfo -id "$1" | awk '/^  Width:/ {print $2}'
}

window_height()
{
    xwininfo -id "$1" | awk '/^  Height:/ {print $2}'
}

# The client area's top-left corner on the screen: "X Y".
client_origin()
{
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ {x = $4} /Absolute upper-left Y:/ {y = $4} END {print x, y}'
}

# The window's outer top-left corner, its frame included when a window manager draws one: "X Y".
frame_origin()
{
    local x y left=0 top=0
    read -r x y < <(client_origin "$1")
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ' ')
    [[ -z $extents ]] || IFS=, read -r left _ top _ <<<"$extents"
    echo $((x - left)) $((y - top))
}

focus()
{
    if [[ -n $WM_PID ]]; then
        xdotool windowactivate --sync "$1"
    else
        xdotool windowfocus --sync "$1"
    fi
}

# expect_near WHAT ACTUAL EXPECTED: integers equal within one pixel.
expect_near()
{
    local diff=$(($2 - $3))
    ((diff >= -1 && diff <= 1)) || fail "$1 is $2, expected $3 (±1)"
    ok "$1 is $2 (expected $3 ±1)"
}

# --- measuring the screen ----------------------------------------------------------------------------

# Sets PROBE to contrast_probe, which grabs the screen and measures texts on it (see probe/contrast_probe.cpp):
# the one built beside Ratix, or the one CONTRAST_PROBE names.
need_probe()
{
    PROBE=${CONTRAST_PROBE:-$(dirname "$RATIX_BUILT")/../tests/contrast_probe}
    [[ -x $PROBE ]] || fail "no contrast probe at $PROBE (build the target contrast_probe, or set CONTRAST_PROBE)"
}

# --- input ---------------------------------------------------------------------------------------------

keys()
{
    xdotool key --delay 30 "$@"
}

# click_in WINDOW X Y: a left click at window coordinates. The pointer first rests far away inside the
# window, so two clicks on one control never make a double click.
click_in()
{
    xdotool mousemove --window "$1" 2 2 mousemove --window "$1" "$2" "$3" click 1
}

# click_content X Y: a click in the calculator's content area, below its menu bar.
click_content()
{
    click_in "$MAIN" "$1" $(($2 + MENU_H))
}

# click_result share|sum|difference: result labels are right-aligned, so the click goes near their right end.
click_result()
{
    case $1 in
    share) click_content 350 54 ;;
    sum) click_content 350 86 ;;
    difference) click_content 350 118 ;;
    *) fail "no result label '$1'" ;;
    esac
}

click_field()
{
    case $1 in
    rate) click_content 96 24 ;;
    amount) click_content 206 24 ;;
    *) fail "no field '$1'" ;;
    esac
}

# type_field rate|amount TEXT: replaces a field's text by typing, as a user would.
type_field()
{
    click_field "$1"
    keys ctrl+a
    if [[ -z $2 ]]; then
        keys BackSpace
    else
        xdotool type --delay 30 -- "$2"
    fi
}

# Everything sent before this has been handled by Ratix: the notification that Ctrl+L opens is queued
# behind it. Used before checking that something did NOT happen.
drain_events()
{
    keys ctrl+l
    local note
    note=$(wait_window Fractilo "$MAIN")
    focus "$note"
    keys Return
    wait_closed "$note" notification
}

# --- clipboard -----------------------------------------------------------------------------------------

clipboard()
{
    xclip -o -selection clipboard 2>/dev/null || true
}

clipboard_is()
{
    [[ $(clipboard) == "$1" ]]
}

# Puts a sentinel on the clipboard; xclip keeps serving it until another program takes the clipboard. It
# stays in the foreground of its background job (-quiet), so its PID is known.
set_clipboard()
{
    printf '%s' "$1" | xclip -quiet -i -selection clipboard >/dev/null 2>&1 &
    started $!
    wait_until "the clipboard to hold '$1'" clipboard_is "$1"
}

# expect_clipboard TEXT WHAT: waits for the clipboard to hold TEXT.
expect_clipboard()
{
    local deadline=$((SECONDS + WAIT_SECONDS))
    until clipboard_is "$1"; do
        ((SECONDS < deadline)) || fail "$2: clipboard holds '$(clipboard)', expected '$1'"
        sleep 0.05
    done
    ok "$2: clipboard holds '$1'"
}

# expect_copy LABEL TEXT: a click on the result label puts TEXT on the clipboard (read by xclip).
expect_copy()
{
    set_clipboard "$SENTINEL"
    click_result "$1"
    expect_clipboard "$2" "click on $1"
}

# expect_no_copy LABEL...: clicks on the result labels leave the clipboard alone.
expect_no_copy()
{
    set_clipboard "$SENTINEL"
    local label
    for label in "$@"; do
        click_result "$label"
    done
    drain_events
    clipboard_is "$SENTINEL" || fail "clicks on $* put '$(clipboard)' on the clipboard, expected nothing"
    ok "clicks on $* copied nothing"
}

# --- settings ------------------------------------------------------------------------------------------

# expect_prefs WHAT LINE...: the settings file holds exactly these lines, in this order.
expect_prefs()
{
    [[ -f $PREFS ]] || fail "$1: there is no settings file $PREFS"
    local want
    want=$(printf '%s\n' "${@:2}")
    [[ $(<"$PREFS") == "$want" ]] || fail "$1: the settings file holds
$(<"$PREFS")
expected
$want"
    ok "$1: settings file holds ${*:2}"
}

# pref KEY: the value stored for KEY.
pref()
{
    sed -n "s/^$1=//p" "$PREFS" | head -n 1
}

# --- the URL opener ------------------------------------------------------------------------------------

# expect_opened WHAT ADDRESS...: the stand-in xdg-open has been asked for exactly these addresses, in order.
expect_opened()
{
    local want
    want=$(printf '%s\n' "${@:2}")
    local deadline=$((SECONDS + WAIT_SECONDS))
    until [[ -f $OPENED && $(<"$OPENED") == "$want" ]]; do
        ((SECONDS < deadline)) || fail "$1: xdg-open was asked for
$(cat "$OPENED" 2>/dev/null)
expected
$want"
        sleep 0.05
    done
    ok "$1: xdg-open got '${*: -1}'"
}
