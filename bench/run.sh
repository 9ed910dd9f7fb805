#!/usr/bin/env bash
# Start-up and shutdown benchmark of Ratix against the baseline window, side by side on one Xvfb.
#
#   bash bench/run.sh [ROUNDS] [BUILD_DIR]        (defaults: 15 rounds, ./build-bench)
#
# Three programs: the baseline, Ratix on its first run (no Ratix.prefs) and Ratix with a settings file.
# Each is started once as a warm-up that is not counted, then once per round, the first program of a round
# rotating. Every start gets an empty HOME (also its working folder), its own XDG folders and a private
# D-Bus session bus. The probe times exec to a viewable window, reads the resident memory then, and times a
# close request to the exit. Prints the median, minimum and maximum of each figure per program and Ratix's
# medians as ratios of the baseline's. Exits non-zero when a start fails to map, to exit, to exit cleanly or
# (Ratix) to write its settings file.
set -euo pipefail

rounds=${1:-15}
build_dir=${2:-build-bench}
timeout_ms=20000

die() {
    echo "run.sh: $*" >&2
    exit 1
}

[[ $rounds =~ ^[1-9][0-9]*$ ]] || die "ROUNDS must be a positive whole number, not '$rounds'"
bin=$(cd "$build_dir" 2>/dev/null && pwd)/bin || die "no build folder '$build_dir'"
for file in Ratix 002.png Icon-48.png RatixBaseline RatixStartProbe; do
    [[ -f $bin/$file ]] ||
        die "missing $bin/$file (build with -DFRACTILO_BENCH=ON first, as bench/README.md shows)"
done
for tool in Xvfb xauth mcookie dbus-run-session timeout; do
    command -v "$tool" >/dev/null || die "missing the command '$tool'"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/ratix-bench.XXXXXX")
xvfb_pid=
cleanup() {
    if [[ -n $xvfb_pid ]]; then
        kill "$xvfb_pid" 2>/dev/null || true
        wait "$xvfb_pid" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# Ratix keeps its settings beside itself, so it runs from a copy; the baseline runs from the same folder.
app=$work/app
mkdir "$app"
cp "$bin/Ratix" "$bin/002.png" "$bin/Icon-48.png" "$bin/RatixBaseline" "$app/"
prefs=$app/Ratix.prefs
probe=$bin/RatixStartProbe
program_log=$work/programs.log
: >"$program_log"

# One X server for the whole run. It picks a free display itself (-displayfd) and says so once it is ready;
# the cookie is a wildcard entry because the display number is not known before the server starts.
auth=$work/Xauthority
cookie_name=$(printf MIT-MAGIC-COOKIE-1 | od -An -tx1 | tr -d ' \n')
: >"$auth"
printf 'ffff 0000  0000  0012 %s 0010 %s\n' "$cookie_name" "$(mcookie)" | xauth -q -f "$auth" nmerge -
coproc XVFB { exec Xvfb -displayfd 1 -auth "$auth" -screen 0 1280x1024x24 -nolisten tcp 2>"$work/xvfb.log"; }
# shellcheck disable=SC2153 # XVFB_PID is set by coproc
xvfb_pid=$XVFB_PID
read -r -t 20 -u "${XVFB[0]}" display_number || die "Xvfb did not start: $(cat "$work/xvfb.log")"
display=:$display_number

programs=(baseline ratix-first ratix-prefs)
declare -A label=([baseline]="baseline" [ratix-first]="Ratix, first run" [ratix-prefs]="Ratix, settings file")

# Runs one start and close of a program and appends "program startup_ms rss_kib hwm_kib close_ms" to a file.
run_once() {
    local program=$1 results_file=$2 home exe probe_args=() line
    home=$(mktemp -d "$work/home.XXXXXX")
    mkdir -p "$home/.config" "$home/.cache" "$home/.local/share" "$home/.local/state" "$home/runtime"
    chmod 700 "$home/runtime"
    case $program in
    baseline)
        exe=$app/RatixBaseline
        ;;
    ratix-first)
        exe=$app/Ratix
        rm -f "$prefs"
        probe_args=(--expect-written "$prefs")
        ;;
    ratix-prefs)
        exe=$app/Ratix
        printf 'X=120\nY=90\nWhat=12.5\nValue=80\n' >"$prefs"
        probe_args=(--expect-written "$prefs")
        ;;
    esac
    echo "--- $program" >>"$program_log"
    if ! line=$(env -i -C "$home" PATH=/usr/bin:/bin LANG=C.UTF-8 HOME="$home" \
        XDG_CONFIG_HOME="$home/.config" XDG_CACHE_HOME="$home/.cache" XDG_DATA_HOME="$home/.local/share" \
        XDG_STATE_HOME="$home/.local/state" XDG_RUNTIME_DIR="$home/runtime" \
        DISPLAY="$display" XAUTHORITY="$auth" QT_QPA_PLATFORM=xcb \
        timeout 120 dbus-run-session -- "$probe" --timeout-ms "$timeout_ms" "${probe_args[@]}" "$exe" \
        2>>"$program_log"); then
        tail -n 20 "$program_log" >&2
        die "${label[$program]}: the start or the close failed (see above)"
    fi
    if [[ $program != baseline ]]; then
        local key
        for key in X Y What Value; do
            grep -q "^$key=" "$prefs" ||
                die "${label[$program]}: Ratix.prefs has no line for $key after the close"
        done
    fi
    rm -rf "$home"
    echo "$program $line" >>"$results_file"
}

results=$work/results
: >"$results"
echo "warm-up on display $display ..." >&2
for program in "${programs[@]}"; do
    run_once "$program" /dev/null
done
for ((round = 0; round < rounds; ++round)); do
    echo "round $((round + 1))/$rounds" >&2
    for ((i = 0; i < ${#programs[@]}; ++i)); do
        run_once "${programs[(round + i) % ${#programs[@]}]}" "$results"
    done
done

echo
echo "Ratix start-up and shutdown: $rounds rounds on Xvfb $display (1280x1024x24, no window manager)," \
    "$(nproc) CPUs"
echo "start = exec to viewable window; VmRSS, VmHWM at that moment; close = WM_DELETE_WINDOW to exit"
echo
awk -v order="${programs[*]}" -v labels="${label[baseline]}|${label[ratix-first]}|${label[ratix-prefs]}" '
# Sorts values[1..n] and sets the globals mid, lo and hi.
function summarise(values, n,    i, j, t) {
    for (i = 2; i <= n; ++i) {
        for (j = i; j > 1 && values[j - 1] > values[j]; --j) {
            t = values[j]; values[j] = values[j - 1]; values[j - 1] = t
        }
    }
    lo = values[1]; hi = values[n]
    mid = n % 2 ? values[(n + 1) / 2] : (values[n / 2] + values[n / 2 + 1]) / 2
}
{
    count[$1]++
    for (f = 1; f <= 4; ++f) value[$1, f, count[$1]] = $(f + 1)
}
END {
    split(order, programs, " ")
    split(labels, names, "|")
    split("start (ms)|VmRSS (KiB)|VmHWM (KiB)|close (ms)", figures, "|")
    split("%.1f|%.0f|%.0f|%.1f", formats, "|")
    printf "%-21s %-12s %9s %9s %9s %7s  %s\n", "program", "figure", "median", "min", "max", "ratio", "target"
    for (p = 1; p <= 3; ++p) {
        name = programs[p]
        for (f = 1; f <= 4; ++f) {
            delete v
            for (i = 1; i <= count[name]; ++i) v[i] = value[name, f, i]
            summarise(v, count[name])
            median[name, f] = mid
            line = sprintf("%-21s %-12s %9s %9s %9s", (f == 1 ? names[p] : ""), figures[f],
                           sprintf(formats[f], mid), sprintf(formats[f], lo), sprintf(formats[f], hi))
            if (name == "baseline") {
                print line
                continue
            }
            base = median["baseline", f]
            if (f == 4) {
                limit = 1.10 * base + 5
                target = sprintf("<= %.1f ms (1.10 x + 5) %s", limit, mid <= limit ? "met" : "MISSED")
            } else {
                limit = f == 1 ? 1.05 : 1.10
                target = sprintf("<= %.2f %s", limit, mid / base <= limit ? "met" : "MISSED")
            }
            printf "%s %7.2f  %s\n", line, mid / base, target
        }
    }
}' "$results"
