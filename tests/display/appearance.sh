# The calculator's texts as they show on screen under three desktops: Qt's own default look, GNOME in dark
# mode (Qt's GTK 3 platform theme with dark Adwaita) and GNOME's interface font. contrast_probe grabs the
# screen and measures each text: its ink against what is behind it (WCAG contrast) and where its ink ends.
# Needs qt6-gtk-platformtheme and fonts-cantarell. DISPLAY_TEST_SHOTS=FOLDER keeps each screenshot there.
source "$(dirname "$0")/lib.sh" "$@"

need_probe
compgen -G '/usr/lib/*/qt6/plugins/platformthemes/libqgtk3.so' >/dev/null ||
    fail "Qt's GTK 3 platform theme is not installed (apt-get install qt6-gtk-platformtheme)"
[[ $(fc-match -f '%{family}' Cantarell) == Cantarell* ]] ||
    fail "the Cantarell font is not installed (apt-get install fonts-cantarell)"
SHOTS=${DISPLAY_TEST_SHOTS:-}

# Where each text is drawn in the content area, "X Y W H": a label whole, but "% of" without its last column,
# which edValue covers; a field's and a button's inside, 3 pixels within the outline (frame and bevel).
declare -A REGION=(
    [StaticText2]="20 13 47 20" [StaticText1]="127 14 35 20"
    [edRatix]="74 16 44 16" [edValue]="165 16 83 16"
    [btnCalc]="266 17 84 14" [btnClear]="23 111 53 14"
    [stAmount]="234 44 119 20" [stPlus]="234 76 119 20" [stMinus]="234 108 119 20"
    [stClick]="20 44 208 17" [content]="0 0 373 149"
)
TEXTS=(StaticText2 StaticText1 edRatix edValue btnCalc btnClear stAmount stPlus stMinus stClick)
CAPTIONS=(StaticText2 StaticText1 btnCalc btnClear)
declare -A BG INK RATIO FIRST LAST
PROBLEMS=()
RUN=
RUN_PROBLEMS=0

# One screenshot; fills BG, INK, RATIO (the contrast times 100), FIRST and LAST (the first and the last column
# with ink, -1 for none) for every region. Succeeds once every text shows ink.
measure()
{
    local left top name x y w h bg ink ratio first last out
    local args=()
    read -r left top < <(client_origin "$MAIN")
    for name in "${!REGION[@]}"; do
        read -r x y w h <<<"${REGION[$name]}"
        args+=("$name=$((left + x)),$((top + MENU_H + y)),$w,$h")
    done
    [[ -z $SHOTS ]] || args=(--save "$SHOTS/$TEST_NAME-$RUN.png" "${args[@]}")
    out=$(env "${SESSION_ENV[@]}" "$PROBE" "${args[@]}") || fail "contrast_probe failed"
    while read -r name bg ink ratio first last _; do
        BG[$name]=$bg INK[$name]=$ink RATIO[$name]=${ratio/./} FIRST[$name]=$first LAST[$name]=$last
    done <<<"$out"
    for name in "${TEXTS[@]}"; do
        ((FIRST[$name] >= 0)) || return 1
    done
}

# problem TEXT: a measurement that fails; the runs go on, so one test shows every shortfall.
problem()
{
    PROBLEMS+=("$RUN: $*")
    echo "not ok: $RUN: $*" >&2
}

seen()
{
    echo "ink ${INK[$1]} on ${BG[$1]}, $((RATIO[$1] / 100)).$(printf '%02d' $((RATIO[$1] % 100))):1"
}

# start_in RUN VAR=VALUE...: a fresh Ratix with these settings on top of the bare session, its results shown.
start_in()
{
    RUN=$1
    RUN_PROBLEMS=${#PROBLEMS[@]}
    local bare=("${SESSION_ENV[@]}")
    SESSION_ENV+=("${@:2}")
    prepare_app
    start_ratix
    SESSION_ENV=("${bare[@]}")
    click_field amount
    keys Return
    # The pointer away from the window: no hover look on a button.
    xdotool mousemove 0 0
    # Polled: the results and the hint appear once Ratix has handled Return. A text that never stands out
    # from its background is a finding too.
    local deadline=$((SECONDS + WAIT_SECONDS)) name
    until measure; do
        if ((SECONDS >= deadline)); then
            for name in "${TEXTS[@]}"; do
                ((FIRST[$name] >= 0)) || problem "$name shows no ink, at best $(seen "$name")"
            done
            break
        fi
        sleep 0.05
    done
}

# rgb COLOUR: "#rrggbb" as "R G B".
rgb()
{
    echo $((16#${1:1:2})) $((16#${1:3:2})) $((16#${1:5:2}))
}

# near COLOUR R G B: each channel within 4 levels (anti-aliasing may leave no pixel fully covered).
near()
{
    local r g b
    read -r r g b < <(rgb "$1")
    ((r - $2 <= 4 && $2 - r <= 4 && g - $3 <= 4 && $3 - g <= 4 && b - $4 <= 4 && $4 - b <= 4))
}

# hue COLOUR: its hue in degrees, or "grey".
hue()
{
    local r g b max min
    read -r r g b < <(rgb "$1")
    max=$((r > g ? (r > b ? r : b) : (g > b ? g : b)))
    min=$((r < g ? (r < b ? r : b) : (g < b ? g : b)))
    if ((max - min <= 2)); then
        echo grey
    elif ((max == r)); then
        echo $(((360 + 60 * (g - b) / (max - min)) % 360))
    elif ((max == g)); then
        echo $((120 + 60 * (b - r) / (max - min)))
    else
        echo $((240 + 60 * (r - g) / (max - min)))
    fi
}

# expect_hue NAME DEGREES|grey: the text keeps its designed hue, within 3 degrees.
expect_hue()
{
    local h
    h=$(hue "${INK[$1]}")
    if [[ $2 == grey || $h == grey ]]; then
        [[ $h == "$2" ]] || problem "$1: hue $h, expected $2 ($(seen "$1"))"
    else
        ((h - $2 <= 3 && $2 - h <= 3)) || problem "$1: hue $h°, expected $2° ($(seen "$1"))"
    fi
}

# What holds under every desktop: every text readable, the fields white with black text, every caption whole.
expect_common()
{
    local name w
    # The colours are chosen for 4.5:1. A thin stroke of a small font may cover no pixel whole, so its
    # brightest pixel can fall a level short of the colour drawn (a grey just at 4.5:1 measured 4.44:1).
    for name in "${TEXTS[@]}"; do
        ((FIRST[$name] < 0 || RATIO[$name] >= 440)) || problem "$name below 4.5:1: $(seen "$name")"
    done
    for name in edRatix edValue; do
        if [[ ${BG[$name]} != "#ffffff" ]] || ! near "${INK[$name]}" 0 0 0; then
            problem "$name is not black on white: $(seen "$name")"
        fi
    done
    # A caption cut at its control's edge leaves ink in the edge column; a whole one ends before it.
    for name in "${CAPTIONS[@]}"; do
        read -r _ _ w _ <<<"${REGION[$name]}"
        ((LAST[$name] < w - 1)) || problem "$name's caption is cut: ink up to column ${LAST[$name]} of $w"
        [[ $name != btn* ]] || ((FIRST[$name] > 0)) ||
            problem "$name's centred caption is cut: ink from column 0 of $w"
    done
    # Shrunk no more than needed: "What is" still fills most of its 47 columns.
    ((LAST[StaticText2] >= 40)) ||
        problem "'What is' shrank too far: its ink ends at column ${LAST[StaticText2]} of 47"
}

finish_run()
{
    ((${#PROBLEMS[@]} > RUN_PROBLEMS)) ||
        ok "$RUN: every text at 4.5:1 or more, fields black on white, captions whole"
    keys alt+f x
    wait_exit
}

start_display

# --- Qt's default look: the design colours as they stand
start_in default
expect_common
for name in stAmount stPlus stMinus; do
    near "${INK[$name]}" 0 64 128 || problem "$name is not dark blue (0,64,128): $(seen "$name")"
done
for name in StaticText2 StaticText1; do
    near "${INK[$name]}" 0 0 0 || problem "$name is not black: $(seen "$name")"
done
# Pure green (0,128,0) reaches only 4.47:1 on the light grey window (239,239,239): the hint may be drawn a
# couple of levels darker, still green.
read -r r g b < <(rgb "${INK[stClick]}")
((r <= 4 && b <= 4 && g >= 122 && g <= 128)) ||
    problem "stClick is not green (0,122..128,0): $(seen stClick)"
finish_run

# --- GNOME in dark mode: a dark grey window. The black captions take the theme's near-white text colour, like
# the menu bar and the buttons (a grey just readable would look disabled); the coloured texts keep their hue,
# lightened only as needed.
start_in dark QT_QPA_PLATFORMTHEME=gtk3 GTK_THEME=Adwaita:dark
read -r r g b < <(rgb "${BG[content]}")
((r == g && g == b && r < 96)) || fail "under dark Adwaita the window is ${BG[content]}, not dark grey"
ok "dark: the window is ${BG[content]}"
expect_common
for name in StaticText2 StaticText1; do
    ((RATIO[$name] >= 700)) || problem "$name is not in the theme's text colour (7:1 or more): $(seen "$name")"
done
for name in stAmount stPlus stMinus stClick; do
    ((RATIO[$name] < 500)) || problem "$name is lighter than it needs: $(seen "$name")"
done
expect_hue stAmount 210
expect_hue stPlus 210
expect_hue stMinus 210
expect_hue stClick 120
finish_run

# --- GNOME's interface font, Cantarell 11, which the GTK 3 platform theme hands to the program: "What is"
# would need more than its 47 pixels
mkdir -p "$TMP/home/.config/gtk-3.0"
printf '[Settings]\ngtk-font-name = Cantarell 11\n' >"$TMP/home/.config/gtk-3.0/settings.ini"
start_in cantarell QT_QPA_PLATFORMTHEME=gtk3
expect_common
finish_run

((${#PROBLEMS[@]} == 0)) || fail "$(printf '%s\n' "${PROBLEMS[@]}")"
