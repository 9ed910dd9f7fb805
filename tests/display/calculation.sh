# Calculating from typed inputs and copying the results: each result label puts its number on the X11
# clipboard, read back by another program (xclip) while Ratix owns it.
source "$(dirname "$0")/lib.sh" "$@"

start_display
prepare_app
start_ratix

# expect_results SHARE SUM DIFFERENCE: what a click on each result label copies.
expect_results()
{
    expect_copy share "$1"
    expect_copy sum "$2"
    expect_copy difference "$3"
}

# Return in the amount field calculates; the first case differs from the stored inputs Ratix starts with.
type_field rate 10
type_field amount -100
keys Return
expect_results -10.00 -110.00 -90.00

# Return in the rate field moves on to the amount field.
type_field rate 17.5
keys Return ctrl+a
xdotool type --delay 30 119.99
keys Return
expect_results 21.00 140.99 98.99

# File > Calculate by keyboard: Exit, About, Calculate.
type_field rate 3
type_field amount 7
keys alt+f Down Down Return
expect_results 0.21 7.21 6.79

# File > Clear by keyboard (the fourth item) empties the results: clicks on them copy nothing.
keys alt+f Down Down Down Return
expect_no_copy share sum difference

# With both fields empty Calculate cannot be chosen: the keyboard skips it (and the disabled Clear) and
# lands on the next enabled item, Launch Calculator app, whose notification shows instead.
keys alt+f Down Down Return
note=$(wait_window Fractilo "$MAIN")
focus "$note"
keys Return
wait_closed "$note" notification
ok "with both fields empty the keyboard passes over File > Calculate"
expect_no_copy share

# The Edit menu acts on the focused field and keeps its selection when opened by keyboard: Select All, then
# Cut, both from the menu, cut the whole text.
type_field rate 12345
keys Home
set_clipboard "$SENTINEL"
keys alt+e a
keys alt+e t
expect_clipboard 12345 "Edit > Select All, then Edit > Cut"
keys ctrl+z ctrl+a
set_clipboard "$SENTINEL"
keys alt+e c
expect_clipboard 12345 "Edit > Copy after Undo by its shortcut"
