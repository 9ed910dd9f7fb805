# The Edit menu's keys with real key presses: Ctrl+Z, Ctrl+X, Ctrl+V and Ctrl+A edit the focused text field
# only, so on the Calculate button they change nothing; opened by keyboard (Alt+E), the menu still edits the
# field that had the focus. The fields are read back from the settings file File > Exit writes.
source "$(dirname "$0")/lib.sh" "$@"

start_display
prepare_app
start_ratix

# Typed, so each field has something to undo.
type_field rate 12
type_field amount 250
keys Tab
set_clipboard "$SENTINEL"
keys ctrl+v ctrl+a ctrl+x ctrl+z
drain_events
clipboard_is "$SENTINEL" || fail "Ctrl+V, Ctrl+A, Ctrl+X, Ctrl+Z on Calculate put '$(clipboard)' on the clipboard"
ok "Ctrl+V, Ctrl+A, Ctrl+X, Ctrl+Z on Calculate leave the clipboard alone"
# Space presses the button that has the focus: 12 % of 250.
keys space
expect_copy share 30.00
keys alt+f x
wait_exit
[[ $(pref What) == 12 && $(pref Value) == 250 ]] ||
    fail "after Ctrl+V, Ctrl+A, Ctrl+X, Ctrl+Z on Calculate the fields hold '$(pref What)' and '$(pref Value)'"
ok "Ctrl+V, Ctrl+A, Ctrl+X, Ctrl+Z on Calculate leave both fields as typed"

# Alt+E, Select All (a); Alt+E, Cut (t): the amount field's text goes to the clipboard, the field is emptied.
start_ratix
click_field amount
set_clipboard "$SENTINEL"
keys alt+e a
keys alt+e t
expect_clipboard 250 "Edit > Select All, then Edit > Cut in the amount field"
keys alt+f x
wait_exit
if ! grep -qx 'Value=' "$PREFS" || [[ $(pref What) != 12 ]]; then
    fail "after Edit > Cut the fields hold '$(pref What)' and '$(pref Value)', expected '12' and ''"
fi
ok "Edit > Cut by keyboard empties the amount field; the rate field keeps 12"
