# A named pipe as the settings file: Ratix shows its window at once instead of waiting in open() for a
# writer, File > Exit ends it with status 0, and the pipe is left a pipe with nothing created beside it.
source "$(dirname "$0")/lib.sh" "$@"

start_display
prepare_app
mkfifo "$PREFS"

# start_ratix gives up after a bounded wait for the window: a Ratix blocked on the pipe never shows one.
start_ratix
ok "the window shows with a pipe as Ratix.prefs"

exit_by_menu
ok "File > Exit (Alt+F, x) ends Ratix with status 0"

[[ -p $PREFS ]] || fail "Ratix.prefs is no longer a named pipe: $(ls -l "$PREFS" 2>&1)"
entries=$(find "$APP" -mindepth 1 -printf '%f\n' | LC_ALL=C sort | tr '\n' ' ')
[[ $entries == "002.png Icon-48.png Ratix Ratix.prefs " ]] ||
    fail "the program's folder holds '$entries', expected '002.png Icon-48.png Ratix Ratix.prefs '"
ok "Ratix.prefs is still a pipe and nothing was created beside it"
