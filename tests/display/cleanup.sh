# The display tests' own cleanup: a test that fails with its X server, window manager, clipboard owner,
# Ratix with its session bus and a process of its own still running leaves none of them behind, nor its
# temporary folder, and still ends with its failure.
source "$(dirname "$0")/lib.sh" "$@"

REPORT=$TMP/child-report
cat >"$TMP/child.sh" <<'CHILD'
source "$LIB" "$RATIX"
start_display
start_wm
prepare_app
start_ratix
set_clipboard "$SENTINEL"
sleep 300 &
started $!
{
    echo "$TMP"
    echo "$XVFB_PID" "$WM_PID" "$RATIX_PID" "${BACKGROUND_PIDS[@]}" $(ps -o pid= --ppid "$RATIX_PID")
} >"$REPORT"
fail "a deliberate failure, with everything still running"
CHILD

status=0
LIB=$(dirname "$0")/lib.sh RATIX=$RATIX_BUILT REPORT=$REPORT bash "$TMP/child.sh" >"$TMP/child.log" 2>&1 ||
    status=$?
[[ -s $REPORT ]] || fail "the failing test did not get as far as its report: $(tail -n 5 "$TMP/child.log")"
((status == 1)) || fail "the failing test ended with status $status, expected its failure's 1"
ok "a failing test ends with status 1"

{
    read -r child_tmp
    read -ra pids
} <"$REPORT"
((${#pids[@]} >= 7)) || fail "the report names ${#pids[@]} processes, expected at least 7: ${pids[*]}"
for pid in "${pids[@]}"; do
    process_ended "$pid" || fail "process $pid ($(ps -o comm= -p "$pid")) outlived its test"
done
ok "none of its ${#pids[@]} processes outlived it: Xvfb, openbox, Ratix, its bus, xclip, its own"
[[ ! -e $child_tmp ]] || fail "its temporary folder $child_tmp is still there"
ok "its temporary folder is gone"
