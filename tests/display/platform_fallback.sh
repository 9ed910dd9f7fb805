# Which platform Ratix runs on in a Wayland session (Weston nested in the private Xvfb, with XWayland) whose
# X display and Wayland socket are each live or gone, with or without a platform chosen by the user. Each
# row names where Ratix runs: an X client of XWayland (xcb), a native Wayland client (wayland), or nowhere,
# and then a bare Qt program started in the same environment must fail too. Ratix never fails where bare
# Qt starts.
source "$(dirname "$0")/lib.sh" "$@"
source "$(dirname "$0")/weston.sh"

PLATFORM_PROBE=${PLATFORM_PROBE:?the platform probe is not built}
GONE_SOCKET='wayland-gone'

# A display number no X server holds: a stale DISPLAY left over from an ended session.
gone_display()
{
    local number=700
    while [[ -e /tmp/.X$number-lock || -e /tmp/.X11-unix/X$number ]]; do
        number=$((number + 1))
    done
    echo ":$number"
}

# row_env X WAYLAND CHOICE: the session's variables for one row, one per line.
row_env()
{
    case $1 in
    live) echo "DISPLAY=$XWAYLAND_DISPLAY" ;;
    gone) echo "DISPLAY=$GONE_DISPLAY" ;;
    *) fail "no X state '$1'" ;;
    esac
    case $2 in
    live) echo "WAYLAND_DISPLAY=$WAYLAND_SOCKET" ;;
    gone) echo "WAYLAND_DISPLAY=$GONE_SOCKET" ;;
    *) fail "no Wayland state '$2'" ;;
    esac
    [[ $3 != QT_QPA_PLATFORM=* ]] || echo "${3//\'/}"
}

# row_args CHOICE: the command line for one row, one argument per line.
row_args()
{
    [[ $1 != -* ]] || tr ' ' '\n' <<<"$1"
}

# The bare Qt program's platform in the row's environment, or "fails".
probe_platform()
{
    local -a settings args
    mapfile -t settings < <(row_env "$@")
    mapfile -t args < <(row_args "$3")
    env "${WAYLAND_SESSION_ENV[@]}" XDG_SESSION_TYPE=wayland "${settings[@]}" \
        timeout "$WAIT_SECONDS" "$PLATFORM_PROBE" "${args[@]}" 2>"$TMP/probe.log" || echo fails
}

start_row()
{
    local -a settings args
    mapfile -t settings < <(row_env "$@")
    mapfile -t args < <(row_args "$3")
    prepare_app
    (cd "$APP" && exec env "${WAYLAND_SESSION_ENV[@]}" XDG_SESSION_TYPE=wayland WAYLAND_DEBUG=1 \
        "${settings[@]}" dbus-run-session -- ./Ratix "${args[@]}") >"$TMP/ratix.log" 2>&1 &
    RATIX_PID=$!
}

x_window()
{
    DISPLAY=$XWAYLAND_DISPLAY visible_windows Fractilo | head -n 1
}

# Where Ratix went: its window on XWayland's display, its Wayland window with the keyboard, or its end.
ratix_platform()
{
    [[ -z $(x_window) ]] || {
        echo xcb
        return
    }
    if wayland_window_has_keyboard; then
        echo wayland
    elif process_ended "$RATIX_PID"; then
        echo fails
    else
        return 1
    fi
}

wait_platform()
{
    local deadline=$((SECONDS + WAIT_SECONDS)) platform
    until platform=$(ratix_platform); do
        ((SECONDS < deadline)) || fail "$1: after ${WAIT_SECONDS}s Ratix has neither a window nor ended"
        sleep 0.05
    done
    echo "$platform"
}

# Ends Ratix by File > Exit, with keys sent where its window takes them.
exit_ratix()
{
    if [[ $1 == xcb ]]; then
        export DISPLAY=$XWAYLAND_DISPLAY
        WM_PID=$WESTON_PID
        MAIN=$(x_window)
        focus "$MAIN"
        exit_by_menu
    else
        export DISPLAY=$XVFB_DISPLAY
        WM_PID=
        focus "$WESTON_WINDOW"
        wayland_exit_by_menu
    fi
}

start_display
start_weston
GONE_DISPLAY=$(gone_display)

# Qt alone prefers Wayland here (XDG_SESSION_TYPE=wayland); Ratix prefers X11 and falls back to Wayland.
# The user's choice is the rest of the row: a command-line choice is given as written there.
#   X     Wayland  Ratix runs on  user's choice
ROWS=(
    "live  live     xcb            none"
    "gone  live     wayland        none"
    "live  gone     xcb            none"
    "gone  gone     fails          none"
    "gone  live     wayland        QT_QPA_PLATFORM=''"
    "live  live     xcb            QT_QPA_PLATFORM=''"
    "live  live     wayland        QT_QPA_PLATFORM=wayland"
    "gone  live     fails          QT_QPA_PLATFORM=xcb"
    "live  live     wayland        -platform wayland"
    "live  live     wayland        --platform wayland"
    "gone  live     fails          -platform xcb"
)

for row in "${ROWS[@]}"; do
    read -r x wayland expected choice <<<"$row"
    name="X $x, Wayland $wayland, $choice"
    bare=$(probe_platform "$x" "$wayland" "$choice")
    start_row "$x" "$wayland" "$choice"
    platform=$(wait_platform "$name")
    [[ $platform == "$expected" ]] || fail "$name: Ratix runs on '$platform', expected '$expected' (bare Qt: $bare)"
    if [[ $platform == fails ]]; then
        [[ $bare == fails ]] || fail "$name: Ratix failed to start where bare Qt runs on '$bare'"
        wait_exit
        [[ $RATIX_STATUS != 0 ]] || fail "$name: Ratix started no window yet ended with status 0"
        ok "$name: Ratix fails to start, as bare Qt does"
        continue
    fi
    exit_ratix "$platform"
    ok "$name: Ratix runs on $platform (bare Qt: $bare)"
done
