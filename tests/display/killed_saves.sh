# Ratix killed (SIGKILL) again and again while File > Exit saves its settings: the settings file is whole
# after every kill, and the next run that ends normally leaves nothing beside it, not even what a killed save
# of an older build left under its temporary name.
source "$(dirname "$0")/lib.sh" "$@"

KILLS=${KILLED_SAVES:-25}

# The settings file holds the four keys in their order, each with a value a run could have stored.
expect_whole()
{
    local text
    text=$(<"$PREFS")
    [[ $text =~ ^X=-?[0-9]+$'\n'Y=-?[0-9]+$'\n'What=[0-9.]+$'\n'Value=[0-9.]+$ ]] ||
        fail "$1: the settings file is not whole:
$text"
}

# What stands beside the program in its folder, by name.
folder_entries()
{
    find "$APP" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' '
}

start_display
prepare_app
start_ratix
exit_by_menu
expect_whole "first run"

saved=0
for ((run = 1; run <= KILLS; run++)); do
    start_ratix
    pid=$(ratix_process)
    type_field rate "$run"
    # The close request on its way, and a kill at a random moment around the four saves it makes: some runs
    # die before them, some within, some after.
    keys alt+f x &
    sleep "0.$(printf '%03d' $((40 + RANDOM % 60)))"
    kill -9 "$pid" 2>/dev/null || true
    wait $! || true
    wait_exit
    expect_whole "after kill $run"
    [[ $(pref What) != "$run" ]] || saved=$((saved + 1))
done
ok "the settings file was whole after each of $KILLS kills while saving ($saved of them after the rate was saved)"

# A killed save of an older build: a named, half-written temporary file that no running save holds.
printf 'X=1\nY=' >"$APP/Ratix.prefs.0badf00d.tmp"
leftovers=$(folder_entries)

start_ratix
type_field rate 99
exit_by_menu
expect_whole "after a normal run"
[[ $(pref What) == 99 ]] || fail "the normal run stored the rate '$(pref What)', expected 99"
[[ $(folder_entries) == "002.png Icon-48.png Ratix Ratix.prefs " ]] ||
    fail "after the kills and one normal run the program's folder holds '$(folder_entries)', expected only
the program, its pictures and Ratix.prefs (before the run: '$leftovers')"
ok "one normal run left nothing beside Ratix.prefs (before it: $leftovers)"
