#!/usr/bin/env bash
# Saves a preset in a real LV2 host the way a person does it: in jalv.gtk3 on a private Xvfb
# display (gui_host.sh, with a home folder of its own), it clicks the preset name at the top right
# of the plug-in's editor, picks "Save" in the presets menu, types a name and presses Return.
#
# The test passes when
#   - the presets menu opens below the name with "Save" enabled and "Delete" disabled (no preset
#     is loaded yet),
#   - the preset file appears in the user's preset folder under the typed name, as well-formed
#     XML with a "State" root that holds the parameters,
#   - the name shown in the editor changed: the label's pixels differ from those of "Default" and
#     from those of the open name field, and the new name ends where "Default" ended (the label is
#     right-aligned),
#   - the presets menu, opened again, shows the saved preset as the current one: "Delete" is now
#     enabled (it is only for presets in the user folder), and the "User" sub-menu holds one item,
#     ticked,
#   - and jalv quits cleanly with that menu still open.
# It saves a screenshot of the editor with the new name, one of the menus opened again beside it
# (<name>-menu.png), and on failure one of the whole screen (<name>-failure.png).
#
# usage: jalv_gui_save_preset_test.sh [options] <directory holding the .lv2 bundle> <plug-in URI>
#   --name NAME         the preset name to type (default "Night Tape 7"); letters, digits, spaces
#   --screenshot FILE   where to save the screenshot of the editor (PNG)

set -u

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
name="Night Tape 7"
screenshot=

usage() {
    sed -n '/^# usage:/,/^#   --screenshot/p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --name) name=${2:?}; shift 2 ;;
        --screenshot) screenshot=${2:?}; shift 2 ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || usage
lv2_dir=$1
plugin_uri=$2
# The name is saved as typed only when the product's name filter keeps every character of it.
[[ $name =~ ^[A-Za-z0-9][A-Za-z0-9\ _-]*[A-Za-z0-9]$ ]] || { echo "--name takes letters, digits, spaces, - and _" >&2; exit 2; }

# shellcheck source=tests/lv2/gui_host.sh
source "$script_dir/gui_host.sh"

command -v xmllint >/dev/null || gui_fail "xmllint is not installed"

if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    menu_shot=${screenshot%.png}-menu.png
    GUI_FAILURE_SHOT=${screenshot%.png}-failure.png
    rm -f "$screenshot" "$menu_shot" "$GUI_FAILURE_SHOT"
fi

# --- The editor's layout, in its own pixels (500 x 400, scale 1).
editor_w=500 editor_h=400
# The preset name: right-aligned in a label that ends left of the three icon buttons, in a top bar
# 40 pixels high. The region is wide enough for the names this test types.
label_x=130 label_y=5 label_w=275 label_h=30
label=("$label_x" "$label_y" "$label_w" "$label_h")
# The left part of the label, where the names this test shows are never drawn, so the hover fade
# of the name leaves it alone: the open name field's outline, which spans the whole label, crosses it.
field=("$label_x" "$label_y" 100 "$label_h")
top_bar_h=40
# Menu items are 28 pixels high inside a 2-pixel border; separators are 2 pixels high.
menu_border=2 menu_item=28

gui_host_start "$lv2_dir" "$plugin_uri"
echo "jalv.gtk3 embeds the plug-in's window $GUI_WINDOW: ${GUI_W}x$GUI_H at ($GUI_X, $GUI_Y)"
if [ "$GUI_W" -ne "$editor_w" ] || [ "$GUI_H" -ne "$editor_h" ]; then
    gui_fail "the editor window is ${GUI_W}x$GUI_H, expected ${editor_w}x$editor_h"
fi

# JUCE takes the user folder below ~/.config (its application data location on Linux); gui_host.sh
# points HOME at a folder of its own.
user_folder=$HOME/.config/Audio/Presets/LanternAcoustic/Orvane
preset_file=$user_folder/$name.preset
[ -z "$(find "$HOME" -name '*.preset' 2>/dev/null)" ] || gui_fail "the fresh home folder already holds presets"

# Points the pointer at an empty part of the screen, so that no hover fade colours what is checked.
pointer_away() { gui_pointer_to_screen $((GUI_X + editor_w + 200)) $((GUI_Y + editor_h + 200)); }

# name_box IMAGE: prints "x w" of the bright pixels (the drawn name) in a capture of the label
# region, in editor pixels; nothing when there are none.
name_box() {
    local box
    box=$(_gui_x convert "$1" -colorspace gray -threshold 50% -format '%@' info: 2>/dev/null) || return 1
    [[ $box =~ ^([0-9]+)x[0-9]+\+([0-9]+)\+[0-9]+$ ]] || return 1
    [ "${BASH_REMATCH[1]}" -gt 0 ] || return 1
    echo "$((label_x + BASH_REMATCH[2])) ${BASH_REMATCH[1]}"
}

# whiteness IMAGE: the whitest pixel's smallest channel, 0 to 100. Enabled menu items are drawn
# white, disabled ones in a dim accent colour whose smallest channel is far lower.
whiteness() {
    _gui_x convert "$1" -alpha off -fx 'min(r,min(g,b))' -format '%[fx:round(100*maxima)]' info: 2>/dev/null
}

# menu_row IMAGE TOP OUT: the item row whose top is TOP pixels into a menu capture, without the
# border columns.
menu_row() {
    _gui_x convert "$1" -crop "$(($(_gui_x identify -format '%w' "$1") - 2 * menu_border))x$menu_item+$menu_border+$2" \
        +repage "$3" 2>/dev/null
}

menu_drawn() {
    gui_capture_screen "$GUI_WORK/menu-now.png" "$menu_x" "$menu_y" "$menu_w" "$menu_h" &&
        [ "$(whiteness "$GUI_WORK/menu-now.png")" -ge 90 ]
}

# open_presets_menu: clicks the middle of the drawn name, as a person aims at a word, and waits
# until the presets menu shows and has been drawn. Sets menu_x/y/w/h (screen pixels).
open_presets_menu() {
    local shot=$GUI_WORK/label-now.png box x w
    gui_capture "$shot" "${label[@]}" || gui_fail "cannot capture the preset name"
    box=$(name_box "$shot") || gui_fail "the editor shows no preset name"
    read -r x w <<<"$box"
    gui_click $((x + w / 2)) $((label_y + label_h / 2)) || gui_fail "cannot click the preset name"
    local popup
    popup=$(gui_wait_popups 1 100) || gui_fail "no presets menu opened within 10 s of a click on the name"
    read -r menu_id menu_x menu_y menu_w menu_h <<<"$popup"
    # Drawn: an enabled item ("Save" at least) shows white, and the picture has settled.
    gui_wait_for 100 menu_drawn || gui_fail "the presets menu is not drawn within 10 s"
    gui_wait_screen_still 100 "$menu_x" "$menu_y" "$menu_w" "$menu_h" || gui_fail "the presets menu does not settle"
    [ "$menu_y" -eq $((GUI_Y + top_bar_h)) ] ||
        gui_fail "the presets menu opens at y $menu_y, not below the top bar (y $((GUI_Y + top_bar_h)))"
    echo "presets menu $menu_id: ${menu_w}x$menu_h at ($menu_x, $menu_y)"
}

# --- The first paint: "Default" is drawn and settles.
name_drawn() { gui_capture "$GUI_WORK/default.png" "${label[@]}" && name_box "$GUI_WORK/default.png" >/dev/null; }
pointer_away
gui_wait_for 200 name_drawn ||
    gui_fail "the editor shows no preset name within 20 s"
gui_wait_still 50 "${label[@]}" || gui_fail "the preset name does not settle"
gui_capture "$GUI_WORK/default.png" "${label[@]}" || gui_fail "cannot capture the preset name"
default_hash=$(gui_region_hash "${label[@]}")
read -r default_x default_w < <(name_box "$GUI_WORK/default.png")
echo "\"Default\" is drawn at x $default_x, $default_w pixels wide"

# --- The presets menu: on a fresh home "User" (empty, so disabled), a separator, "Save", "Delete"
# (disabled: no preset is loaded). "Save" and "Delete" are the last two items whatever lies above.
open_presets_menu
gui_capture_screen "$GUI_WORK/menu-before.png" "$menu_x" "$menu_y" "$menu_w" "$menu_h" || gui_fail "cannot capture the menu"
expected_h=$((2 * menu_border + 3 * menu_item + 2))
[ "$menu_h" -eq "$expected_h" ] ||
    gui_fail "the presets menu is $menu_h pixels high, expected $expected_h (User, separator, Save, Delete)"
save_top=$((menu_h - menu_border - 2 * menu_item))
delete_top=$((menu_h - menu_border - menu_item))
menu_row "$GUI_WORK/menu-before.png" "$save_top" "$GUI_WORK/save-row.png"
menu_row "$GUI_WORK/menu-before.png" "$delete_top" "$GUI_WORK/delete-row.png"
save_white=$(whiteness "$GUI_WORK/save-row.png")
delete_white=$(whiteness "$GUI_WORK/delete-row.png")
[ "${save_white:-0}" -ge 90 ] || gui_fail "\"Save\" is not drawn as an enabled item (whiteness ${save_white:-?})"
[ "${delete_white:-100}" -le 60 ] || gui_fail "\"Delete\" is drawn enabled with no preset loaded (whiteness ${delete_white:-?})"

# --- "Save" opens the name field over the label; the name is typed and Return pressed. The click
# point is given in the editor's pixels, which extend beyond its window.
save_x=$((menu_x + menu_w / 2 - GUI_X))
save_y=$((menu_y + save_top + menu_item / 2 - GUI_Y))
if ! gui_click_and_type "$save_x" "$save_y" "$name" "${field[@]}"; then
    if [ -n "$(gui_popups)" ]; then
        gui_fail "the presets menu did not take the click on \"Save\""
    fi
    gui_fail "no name field opened over the label after \"Save\" was chosen"
fi
echo "typed \"$name\" and pressed Return"

# --- The file: under the typed name in the user folder, XML with a "State" root.
if ! gui_wait_for 200 test -f "$preset_file"; then
    gui_capture "$GUI_WORK/label-failed.png" "${label[@]}"
    focus=$(_gui_x xdotool getwindowfocus 2>/dev/null)
    found=$(cd "$HOME" && find . -type f -name '*.preset' 2>/dev/null | sed 's/^/  /')
    gui_fail "no preset file \"$preset_file\" within 20 s of Return
the X input focus is on window $(printf '0x%x' "${focus:-0}") (the plug-in's window is $GUI_WINDOW)
preset files in the home folder: ${found:-none}
the label shows what was typed only if the keys reached the name field: see the screenshot"
fi
xmllint --noout "$preset_file" 2>"$GUI_WORK/xmllint.log" ||
    gui_fail "the preset file is not well-formed XML: $(cat "$GUI_WORK/xmllint.log")"
root=$(xmllint --xpath 'name(/*)' "$preset_file" 2>/dev/null)
[ "$root" = State ] || gui_fail "the preset file's root element is \"$root\", not \"State\""
params=$(xmllint --xpath 'count(/State/Parameters/*)' "$preset_file" 2>/dev/null)
[ "${params:-0}" -gt 0 ] || gui_fail "the preset file holds no parameters"
others=$(find "$user_folder" -mindepth 1 ! -name "$name.preset" -printf '%f ' 2>/dev/null)
[ -z "$others" ] || gui_fail "the user folder holds more than the saved preset: $others"
echo "saved $preset_file: State with $params parameters"

# --- The label shows the saved name: the field, whose outline spans the whole label, has closed,
# and the new name is drawn right-aligned like "Default" was.
pointer_away
gui_wait_still 50 "${label[@]}" || gui_fail "the preset name does not settle after the save"
gui_capture "$GUI_WORK/saved.png" "${label[@]}" || gui_fail "cannot capture the preset name"
[ "$(gui_region_hash "${label[@]}")" != "$default_hash" ] || gui_fail "the label still shows \"Default\" after the save"
box=$(name_box "$GUI_WORK/saved.png") || gui_fail "the label shows no name after the save"
read -r saved_x saved_w <<<"$box"
[ "$saved_x" -gt "$label_x" ] || gui_fail "the name field is still open after Return"
right_edge_shift=$((saved_x + saved_w - default_x - default_w))
[ "${right_edge_shift#-}" -le 3 ] ||
    gui_fail "the saved name ends at x $((saved_x + saved_w)), \"Default\" ended at $((default_x + default_w)): the name field may still be open"
[ "$saved_w" -ne "$default_w" ] || gui_fail "the saved name is as wide as \"Default\""
echo "the label shows the new name at x $saved_x, $saved_w pixels wide"
if [ -n "$screenshot" ]; then
    gui_capture "$screenshot" || gui_fail "cannot write $screenshot"
    echo "screenshot: $screenshot"
fi

# --- Read back through the menu: the saved preset is the current one.
open_presets_menu
[ "$menu_h" -eq "$expected_h" ] || gui_fail "the presets menu opened again is $menu_h pixels high, expected $expected_h"
gui_capture_screen "$GUI_WORK/menu-after.png" "$menu_x" "$menu_y" "$menu_w" "$menu_h" || gui_fail "cannot capture the menu"
menu_row "$GUI_WORK/menu-after.png" "$delete_top" "$GUI_WORK/delete-row.png"
delete_white=$(whiteness "$GUI_WORK/delete-row.png")
[ "${delete_white:-0}" -ge 90 ] ||
    gui_fail "\"Delete\" is still disabled: the saved preset did not become the current one (whiteness ${delete_white:-?})"

# The pointer rests on "User" until its sub-menu opens beside the menu.
gui_pointer_to_screen $((menu_x + menu_w / 2)) $((menu_y + menu_border + menu_item / 2))
popups=$(gui_wait_popups 2 100) || gui_fail "the \"User\" sub-menu did not open within 10 s"
read -r sub_id sub_x sub_y sub_w sub_h < <(tail -n 1 <<<"$popups")
[ "$sub_id" != "$menu_id" ] || read -r sub_id sub_x sub_y sub_w sub_h < <(head -n 1 <<<"$popups")
[ "$sub_h" -eq $((2 * menu_border + menu_item)) ] || gui_fail "the \"User\" sub-menu is $sub_h pixels high, not one item"
sleep 0.5
gui_capture_screen "$GUI_WORK/sub-menu.png" "$sub_x" "$sub_y" "$sub_w" "$sub_h" || gui_fail "cannot capture the sub-menu"
# The tick is a dot in the middle of the item's icon column, 20 pixels wide after a 6-pixel inset.
tick=$(_gui_x convert "$GUI_WORK/sub-menu.png" -format '%[hex:p{16,16}]' info: 2>/dev/null)
if [ -z "$tick" ] || [ "${tick:0:6}" = 000000 ]; then
    gui_fail "the item of the \"User\" sub-menu is not ticked"
fi
item_white=$(whiteness "$GUI_WORK/sub-menu.png")
[ "${item_white:-0}" -ge 90 ] || gui_fail "the item of the \"User\" sub-menu is not drawn enabled"
echo "the presets menu shows the saved preset as the current one"
if [ -n "$screenshot" ]; then
    left=$((GUI_X < menu_x ? GUI_X : menu_x))
    right=$((sub_x + sub_w > GUI_X + GUI_W ? sub_x + sub_w : GUI_X + GUI_W))
    gui_capture_screen "$menu_shot" "$left" "$GUI_Y" $((right - left)) "$GUI_H" || gui_fail "cannot write $menu_shot"
    echo "screenshot: $menu_shot"
fi

# --- Closing: jalv quits cleanly with the menus open, which also tears the editor down.
status=0
quit_start=$(date +%s%N)
gui_jalv_stop || status=$?
echo "jalv quit in $((($(date +%s%N) - quit_start) / 1000000)) ms"
[ "$status" -eq 0 ] || gui_fail "jalv exited with status $status when closed with the presets menu open"

echo "a preset was saved in jalv.gtk3 under the name typed into the editor"
