#!/usr/bin/env bash
# Opens the plug-in's own editor in a real LV2 host and checks what a person would see: jalv.gtk3
# embeds the plug-in's X11 window (through suil) on a private Xvfb display, with a sine from
# jack_simple_client playing into the plug-in on a private dummy JACK server (gui_host.sh).
#
# The test fails when jalv shows its generic controls instead of the plug-in's editor, when the
# editor window is not the size the plug-in asked for or lies partly outside the host's window,
# when the picture does not match the checks table within 20 s of the window being mapped (the
# first paint is waited for that way), when a keyboard probe of the table sees no change, or when
# jalv does not quit cleanly. It saves the checked screenshot of the plug-in's window, and on
# failure a screenshot of the whole screen next to it (<name>-failure.png).
#
# usage: jalv_gui_test.sh [options] <directory holding the .lv2 bundle> <plug-in URI>
#   --checks FILE       checks table (default: editor-product.checks beside this script)
#   --style A|B|C|D     tape style that jalv sets when it starts; `accent` in the table means its
#                       colour (default A)
#   --screenshot FILE   where to save the screenshot (PNG)
#   --require-motion    fail unless the picture moves while audio plays
#   --motion-wait SECS  how long to wait for the picture to move (default 10)
#
# Checks table: one check a line, `#` starts a comment; coordinates are editor pixels.
#   accent STYLE RRGGBB      the accent colour of a tape style
#   size W H                 the editor window must be exactly W x H
#   colours N                the window shows at least N distinct colours (it was painted)
#   pixel X Y COLOUR [TOL]   the pixel is COLOUR (RRGGBB, or `accent`) within TOL per channel
#                            (default 2); choose points that no text or hover effect touches
#   motion X Y W H           the region watched for movement (default: the whole window)
#   probe CX CY X Y W H KEY...   click at (CX, CY), wait until the picture is still, press the
#                            keys (X keysym names) and expect the region X Y W H to change: proves
#                            that keyboard input reaches the embedded window
#
# tests/lv2/CMakeLists.txt runs it with editor-product.checks (500 x 400, black window, accent
# band ends and rims, panel outline) once per tape style listed there, with --require-motion so
# the spectrum display must animate.

set -u

script_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
checks=$script_dir/editor-product.checks
style=A
screenshot=
require_motion=0
motion_wait=10

usage() {
    sed -n '/^# usage:/,/^#   --motion-wait/p' "$0" | sed 's/^# \{0,1\}//' >&2
    exit 2
}

while [ $# -gt 0 ]; do
    case "$1" in
        --checks) checks=${2:?}; shift 2 ;;
        --style) style=${2:?}; shift 2 ;;
        --screenshot) screenshot=${2:?}; shift 2 ;;
        --require-motion) require_motion=1; shift ;;
        --motion-wait) motion_wait=${2:?}; shift 2 ;;
        --) shift; break ;;
        -*) usage ;;
        *) break ;;
    esac
done
[ $# -eq 2 ] || usage
lv2_dir=$1
plugin_uri=$2

case "$style" in
    A) style_index=0 ;; B) style_index=1 ;; C) style_index=2 ;; D) style_index=3 ;;
    *) echo "unknown tape style '$style' (A, B, C or D)" >&2; exit 2 ;;
esac
[ -f "$checks" ] || { echo "no checks table $checks" >&2; exit 2; }
[[ $motion_wait =~ ^[0-9]+$ ]] || { echo "--motion-wait takes whole seconds" >&2; exit 2; }

# shellcheck source=tests/lv2/gui_host.sh
source "$script_dir/gui_host.sh"

if [ -n "$screenshot" ]; then
    mkdir -p "$(dirname "$screenshot")"
    GUI_FAILURE_SHOT=${screenshot%.png}-failure.png
    rm -f "$screenshot" "$GUI_FAILURE_SHOT"
fi

# Rows of the checks table of one kind, comments and blank lines dropped.
table_rows() { sed 's/#.*//' "$checks" | awk -v k="$1" '$1 == k { $1 = ""; sub(/^ /, ""); print }'; }

# jalv names a parameter's control after the last path segment of its property URI.
style_control=$(printf '%s' "${plugin_uri##*/}:TapeStyle" | tr -c 'A-Za-z0-9_' '_')
gui_host_start "$lv2_dir" "$plugin_uri" -c "$style_control=$style_index"
echo "jalv.gtk3 embeds the plug-in's window $GUI_WINDOW: ${GUI_W}x$GUI_H at ($GUI_X, $GUI_Y)"

# --- The window: the size the plug-in asked for, all of it inside the host's window and on screen.
[ -n "$GUI_HINT_W" ] || gui_fail "the plug-in's window carries no size hint"
if [ "$GUI_W" != "$GUI_HINT_W" ] || [ "$GUI_H" != "$GUI_HINT_H" ]; then
    gui_fail "the plug-in asked for ${GUI_HINT_W}x$GUI_HINT_H but its window is ${GUI_W}x$GUI_H"
fi
read -r want_w want_h < <(table_rows size | tail -n 1)
if [ -n "${want_w:-}" ] && { [ "$GUI_W" != "$want_w" ] || [ "$GUI_H" != "$want_h" ]; }; then
    gui_fail "the editor window is ${GUI_W}x$GUI_H, expected ${want_w}x$want_h"
fi
window=$GUI_WINDOW
while :; do
    parent=$(timeout 10 xwininfo -children -id "$window" 2>/dev/null | sed -n 's/^ *Parent window id: \(0x[0-9a-f]*\).*/\1/p')
    [ -n "$parent" ] || gui_fail "cannot read the parent of window $window"
    info=$(timeout 10 xwininfo -id "$parent" 2>/dev/null) || gui_fail "cannot read window $parent"
    px=$(sed -n 's/^ *Absolute upper-left X: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
    py=$(sed -n 's/^ *Absolute upper-left Y: *\(-\?[0-9]*\)$/\1/p' <<<"$info")
    pw=$(sed -n 's/^ *Width: *\([0-9]*\)$/\1/p' <<<"$info")
    ph=$(sed -n 's/^ *Height: *\([0-9]*\)$/\1/p' <<<"$info")
    if [ "$GUI_X" -lt "$px" ] || [ "$GUI_Y" -lt "$py" ] ||
        [ $((GUI_X + GUI_W)) -gt $((px + pw)) ] || [ $((GUI_Y + GUI_H)) -gt $((py + ph)) ]; then
        gui_fail "the host shows only part of the editor: window $parent (${pw}x$ph at ($px, $py)) clips it"
    fi
    grep -q '(the root window)' <<<"$info" && break
    window=$parent
done

# --- The first paint: poll until the picture passes the table, then keep that picture.
shot=$GUI_WORK/editor.png
passed=0
for _ in $(seq 80); do
    if gui_capture "$shot" && gui_check_pixels "$shot" "$checks" "$style" >"$GUI_WORK/pixels.txt"; then
        passed=1
        break
    fi
    sleep 0.25
done
if [ "$passed" -ne 1 ]; then
    [ -z "$screenshot" ] || cp "$shot" "$screenshot" 2>/dev/null
    gui_fail "the editor's picture does not match $(basename "$checks") (style $style):
$(cat "$GUI_WORK/pixels.txt")"
fi
if [ -n "$screenshot" ]; then
    cp "$shot" "$screenshot" || gui_fail "cannot write $screenshot"
    echo "screenshot: $screenshot"
fi
echo "the editor's picture matches $(basename "$checks") (style $style)"

# --- Motion: the spectrum display animates while audio plays.
read -r mx my mw mh < <(table_rows motion | tail -n 1)
region=()
[ -z "${mh:-}" ] || region=("$mx" "$my" "$mw" "$mh")
still=$(gui_region_hash "${region[@]}")
if gui_wait_changed "$still" $((motion_wait * 10)) "${region[@]}"; then
    echo "the picture moves"
elif [ "$require_motion" -eq 1 ]; then
    gui_fail "the picture did not move within $motion_wait s while audio played"
else
    echo "the picture did not move within $motion_wait s (not required)"
fi

# --- Keyboard probes: keys typed after a click reach the plug-in's window.
probe=0
while read -r cx cy rx ry rw rh keys; do
    probe=$((probe + 1))
    # shellcheck disable=SC2086 # the keys are separate words
    set -- $keys
    gui_click "$cx" "$cy" || gui_fail "probe $probe: cannot click at ($cx, $cy)"
    gui_wait_still 50 "$rx" "$ry" "$rw" "$rh" || gui_fail "probe $probe: the picture does not settle after the click"
    before=$(gui_region_hash "$rx" "$ry" "$rw" "$rh")
    gui_keys "$@" || gui_fail "probe $probe: cannot send keys $keys"
    gui_wait_changed "$before" 50 "$rx" "$ry" "$rw" "$rh" ||
        gui_fail "probe $probe: keys '$keys' after a click at ($cx, $cy) changed nothing in ($rx, $ry, $rw, $rh)"
    echo "probe $probe: keys '$keys' reached the plug-in's window"
done < <(table_rows probe)

# --- Closing: jalv quits cleanly, which also tears the editor down.
status=0
gui_jalv_stop || status=$?
[ "$status" -eq 0 ] || gui_fail "jalv exited with status $status when closed"

echo "jalv.gtk3 showed the plug-in's editor"
